// Placeholder of the drag pane of a wall window, with what a drag carries
// (DragInfo) and the layer that shows the dragged image: a drag can be begun
// and cancelled, and its events are announced; nothing follows the mouse yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_
#define VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_

#include <any>
#include <map>
#include <memory>
#include <string>

#include "core/foundation/sigslot.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"

namespace tesselo {

class UIController;

// What is being dragged: payloads by type key ("com.tesselo.contentitem"
// holds a ContentItemPtr, "com.tesselo.image" a BitmapPtr).
struct DragInfo {
  std::map<std::string, std::any> payloads;
};

// Shows the dragged image. Owned by whoever made it.
class DragImageLayer : public Layer2D {
 public:
  explicit DragImageLayer(BitmapPtr image) : image_(std::move(image)) {}
  const BitmapPtr& image() const { return image_; }

 private:
  BitmapPtr image_;
};

// Carries dragged images over the window; a member of the main layer. Main
// thread only.
class DragPane : public Layer2D {
 public:
  enum Event { kEventBegin = 0, kEventCancel = 1, kEventDrop = 2 };

  explicit DragPane(UIController* controller) : controller_(controller) {}
  ~DragPane() override;

  // Starts a drag of `image` (taken over; null allowed) with `info`;
  // an earlier drag is cancelled first.
  void Begin(std::unique_ptr<DragImageLayer> image, const DragInfo& info);
  // Ends the drag without a drop; nothing without one.
  void Cancel();
  bool IsDragging() const { return dragging_; }
  DragImageLayer* drag_image() const { return image_.get(); }
  const DragInfo& drag_info() const { return info_; }

  sigslot::signal2<const DragInfo&, Event> dragEvent_;

 private:
  UIController* controller_;
  std::unique_ptr<DragImageLayer> image_;
  DragInfo info_;
  bool dragging_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DRAG_PANE_H_
