/*
 * Carries a dragged item and its picture between layers, and draws the picture that stands for the
 * drag. OfItem stores both under type keys, and GetContentItem and GetImage look them up under the
 * same keys.
 */
#include "core/ui/drag_destination.h"

#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/quad.h"
#include "core/render/window.h"
#include "core/ui/cell_frames.h"

namespace tesselo {

DragInfo DragInfo::OfItem(const ContentItemPtr& item, const BitmapPtr& image) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DragInfo info;
  info.payloads[kDragTypeContentItem] = item;
  info.payloads[kDragTypeImage] = image;
  return info;
}

ContentItemPtr DragInfo::GetContentItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr* item = Find<ContentItemPtr>(kDragTypeContentItem);
  // A missing payload and a stored null look the same to the caller.
  return item != nullptr ? *item : nullptr;
}

BitmapPtr DragInfo::GetImage() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const BitmapPtr* image = Find<BitmapPtr>(kDragTypeImage);
  return image != nullptr ? *image : nullptr;
}

// The derived part is already gone when this runs, so receivers can use the pointer only to
// recognise and forget the destination.
DragDestination::~DragDestination() { destroyed_.emit(this); }

int DragDestination::OnDragEnter(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Entering gets the same answer as hovering.
  return OnDragOver(info);
}

void DragDestination::OnDragNotify(const DragInfo&) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

std::unique_ptr<DragImageLayer> DragImageLayer::Create(BitmapPtr image) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto layer = std::make_unique<DragImageLayer>(std::move(image));
  // The anchor is the centre of the 120 by 120 layer, so positioning it places the middle of the
  // picture.
  layer->SetAnchorPoint(TSPoint{0.5f, 0.5f});
  layer->SetBounds(TSRect{{0, 0}, {120, 120}});
  return layer;
}

// Never a hit, so the layer cannot hide what lies under the dragged picture.
Layer* DragImageLayer::HitTest(const TSPoint&, const Transform3D&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return nullptr;
}

void DragImageLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The drag may start before the thumbnail has loaded; nothing is drawn then.
  if (image_ == nullptr || image_->state() != Bitmap::kStateLoaded) return;
  const TSRect frame = CenterFitRect(GetBounds(), image_->size());
  TSRect shadow = frame;
  window->SetAlpha(1.0f);
  DrawCellShadow(GetCellShadowImage(), window, &shadow);
  window->DrawBitmap(Quad::FromRect(frame), image_.get());
}

}  // namespace tesselo
