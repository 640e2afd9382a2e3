// The topmost layer of a wall window: it owns the drag in progress, moves
// the dragged picture with the mouse, tells the drop destinations under the
// mouse and delivers the drop on release. Hidden while no drag runs. Main
// thread only.
#ifndef VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_
#define VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_

#include <memory>

#include "core/foundation/sigslot.h"
#include "core/render/animated_value.h"
#include "core/render/layer.h"
#include "core/render/layer_2d.h"
#include "core/ui/drag_destination.h"

namespace tesselo {

class DragPane : public Layer, public sigslot::has_slots<> {
 public:
  enum Event { kDragStarted = 0, kDragDropped = 1 };

  DragPane();
  // Cancels a drag in progress.
  ~DragPane() override;

  // Takes both over and starts a drag; a drag in progress is cancelled
  // first, silently. The image may be null.
  void Begin(std::unique_ptr<Layer2D> image, DragInfo info);
  // Ends a drag without telling anyone; nothing without one.
  void Cancel();
  bool IsDragging() const { return info_ != nullptr; }
  Layer2D* drag_image() const { return image_.get(); }
  // Valid only while dragging.
  const DragInfo& drag_info() const { return *info_; }
  DragDestination* drop_target() const { return target_; }

  // Window pixels, origin top-left.
  void ApplyTransform(Transform3D& m) override;
  // Moves the picture, fades it in, and tells the destinations.
  void Update(Window* window) override;
  // Delivers the drop.
  void OnMouseUp(const WindowEvent& event) override;

  sigslot::signal2<const DragInfo&, Event> dragEvent_;

 private:
  // Ends the drag: the picture and the info go, the pane hides.
  void Clear();
  // Links to the destination so that its destruction clears the target.
  void SetTarget(DragDestination* target);
  void OnTargetDestroyed(DragDestination* target);

  std::unique_ptr<Layer2D> image_;
  // Shared so that a destination's call may end the drag while the info it
  // was handed stays alive.
  std::shared_ptr<const DragInfo> info_;
  AnimatedValue<float> fadeIn_;
  DragDestination* target_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_
