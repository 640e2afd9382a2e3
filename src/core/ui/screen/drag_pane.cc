#include "core/ui/screen/drag_pane.h"

#include <utility>

namespace tesselo {

DragPane::~DragPane() {
  if (image_ != nullptr) image_->RemoveFromParent();
}

void DragPane::Begin(std::unique_ptr<DragImageLayer> image, const DragInfo& info) {
  Cancel();
  image_ = std::move(image);
  info_ = info;
  dragging_ = true;
  if (image_ != nullptr) AddChild(image_.get());
  dragEvent_.emit(info_, kEventBegin);
}

void DragPane::Cancel() {
  if (!dragging_) return;
  dragging_ = false;
  if (image_ != nullptr) image_->RemoveFromParent();
  image_.reset();
  const DragInfo info = std::move(info_);
  info_ = DragInfo();
  dragEvent_.emit(info, kEventCancel);
}

}  // namespace tesselo
