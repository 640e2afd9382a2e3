// What a drag inside a wall window carries (DragInfo), the layer that shows
// the dragged picture under the mouse (DragImageLayer) and the interface of
// layers that take drops (DragDestination). The drag itself is run by the
// main screen's drag pane. Main thread only.
#ifndef VISTRAMA_CORE_UI_DRAG_DESTINATION_H_
#define VISTRAMA_CORE_UI_DRAG_DESTINATION_H_

#include <any>
#include <map>
#include <memory>
#include <string>

#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"

namespace tesselo {

// Payload keys: a ContentItemPtr and a BitmapPtr.
inline constexpr char kDragTypeContentItem[] = "com.tesselo.contentitem";
inline constexpr char kDragTypeImage[] = "com.tesselo.image";

// What is being dragged: typed payloads by key.
struct DragInfo {
  // An item with its picture, under both keys.
  static DragInfo OfItem(const ContentItemPtr& item, const BitmapPtr& image);

  // The payload of `key` when it is a T; null when absent or of another type.
  template <typename T>
  const T* Find(const std::string& key) const {
    auto it = payloads.find(key);
    return it != payloads.end() ? std::any_cast<T>(&it->second) : nullptr;
  }
  // The payloads of the two engine keys; null when missing or mistyped.
  ContentItemPtr GetContentItem() const;
  BitmapPtr GetImage() const;

  std::map<std::string, std::any> payloads;
};

// A layer that takes drops derives from this next to its layer base; the drag
// pane finds it by walking up from the layer under the mouse. Drop targets
// answer 3 from OnDragOver when they accept the payload, else 0, and 1 from
// OnDrop when they took it (the pane does not read the answers).
class DragDestination {
 public:
  DragDestination() = default;
  // Tells the pane that targets it, so that a destination destroyed during a
  // drag (a panel closing) is never called again.
  virtual ~DragDestination();
  DragDestination(const DragDestination&) = delete;
  DragDestination& operator=(const DragDestination&) = delete;

  // The drag moved onto this destination. Default: OnDragOver.
  virtual int OnDragEnter(const DragInfo& info);
  // Every frame while the drag stays over it.
  virtual int OnDragOver(const DragInfo& info) = 0;
  // The drag moved away from it.
  virtual void OnDragLeave(const DragInfo& info) = 0;
  // Never called by the pane; kept for destinations that override it.
  virtual void OnDragNotify(const DragInfo& info);
  // The mouse was released over it.
  virtual int OnDrop(const DragInfo& info) = 0;

  // Emitted from the destructor.
  sigslot::signal1<DragDestination*> destroyed_;
};

// The dragged picture: the bitmap fitted into the bounds with the cell
// shadow around it, drawn only once loaded. Never hit, so the layer under it
// stays the drop target.
class DragImageLayer : public Layer2D {
 public:
  explicit DragImageLayer(BitmapPtr image) : image_(std::move(image)) {}
  // Centred on its position (anchor 0.5, 0.5), 120 by 120: how every maker
  // sets it up.
  static std::unique_ptr<DragImageLayer> Create(BitmapPtr image);

  Layer* HitTest(const TSPoint& point, const Transform3D& parent_matrix) override;
  void Draw(Window* window) override;

  const BitmapPtr& image() const { return image_; }

 private:
  BitmapPtr image_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_DRAG_DESTINATION_H_
