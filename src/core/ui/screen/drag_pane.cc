/*
 * Runs one drag at a time, with a non-null info_ marking that a drag is running. Begin stores the
 * picture and the info and shows the pane; Update then moves the picture and tells the nearest
 * DragDestination above the hit layer about enter, over and leave; OnMouseUp delivers the drop and
 * clears. Destinations and signal handlers may end or replace the drag from inside a call, so
 * Update and OnMouseUp hold their own reference to the info and compare it with info_ afterwards.
 */
#include "core/ui/screen/drag_pane.h"

#include <utility>

#include "core/render/window.h"
#include "core/ui/screen/hud_layer.h"

namespace tesselo {

namespace {

constexpr float kImageOpacity = 0.75f;
constexpr float kFadeInSeconds = 0.5f;

// The nearest layer from `layer` upwards that takes drops.
DragDestination* FindDestination(Layer* layer) {
  for (; layer != nullptr; layer = layer->GetParent()) {
    if (auto* destination = dynamic_cast<DragDestination*>(layer)) return destination;
  }
  return nullptr;
}

}  // namespace

DragPane::DragPane() { SetHidden(true); }

DragPane::~DragPane() { Cancel(); }

void DragPane::Begin(std::unique_ptr<Layer2D> image, DragInfo info) {
  Cancel();
  image_ = std::move(image);
  info_ = std::make_shared<const DragInfo>(std::move(info));
  // Put back to 0 first, so that a second drag does not start from where the previous fade ended.
  fadeIn_.SetTarget(0.0f, false, 0.0f);
  fadeIn_.SetTarget(1.0f, true, kFadeInSeconds);
  if (image_ != nullptr) {
    image_->SetOpacity(0.0f);
    AddChild(image_.get());
  }
  SetHidden(false);
  // A handler may call Cancel, which resets info_; this reference keeps the emitted info alive
  // until all handlers have run.
  const std::shared_ptr<const DragInfo> held = info_;
  dragEvent_.emit(*held, kDragStarted);
}

void DragPane::Cancel() {
  if (info_ == nullptr) return;
  Clear();
}

void DragPane::Clear() {
  SetTarget(nullptr);
  image_.reset();
  info_.reset();
  SetHidden(true);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void DragPane::SetTarget(DragDestination* target) {
  if (target == target_) return;
  if (target_ != nullptr) target_->destroyed_.disconnect(this);
  target_ = target;
  if (target_ != nullptr) target_->destroyed_.connect(this, &DragPane::OnTargetDestroyed);
}

void DragPane::OnTargetDestroyed(DragDestination* target) {
  if (target == target_) target_ = nullptr;
}

void DragPane::ApplyTransform(Transform3D& m) { ApplyWindowPixelSpace(GetWindow(), m); }

void DragPane::Update(Window* window) {
  if (info_ == nullptr) return;
  const std::shared_ptr<const DragInfo> info = info_;
  if (image_ != nullptr) {
    if (fadeIn_.IsRunning()) {
      // Halfway through the fade, at 0.5, the picture's opacity is 0.375.
      image_->SetOpacity(kImageOpacity * fadeIn_.GetCurrent());
      window->SetNeedsRedraw();
    }
    const TSPoint location = WindowToLocal(window->GetState().mouseLoc);
    if (!(location == image_->GetPosition())) {
      image_->SetPosition(location);
      window->SetNeedsRedraw();
    }
  }

  DragDestination* found = FindDestination(window->GetState().hit);
  if (found == target_) {
    if (target_ != nullptr) target_->OnDragOver(*info);
    return;
  }
  DragDestination* old = target_;
  // Linked before the calls: either side may be destroyed inside them.
  SetTarget(found);
  if (old != nullptr) old->OnDragLeave(*info);
  // OnDragLeave may have ended the drag, begun another or destroyed the new destination, so all
  // three are ruled out before it is entered.
  if (info_ == info && target_ != nullptr && target_ == found) target_->OnDragEnter(*info);
}

void DragPane::OnMouseUp(const WindowEvent&) {
  if (info_ == nullptr) return;
  const std::shared_ptr<const DragInfo> info = info_;
  if (target_ != nullptr) target_->OnDrop(*info);
  // The destination may have ended the drag or begun another.
  if (info_ != info) return;
  dragEvent_.emit(*info, kDragDropped);
  if (info_ == info) Clear();
}

}  // namespace tesselo
