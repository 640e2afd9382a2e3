/*
 * Carries the change from one media cell to the next. SetMediaCell keeps the outgoing cell as a
 * second child and stamps the start time; Update then turns frame time into an eased progress from
 * 0 to 1, raises the incoming cell's opacity with it and, in cross-fade mode, lowers the outgoing
 * one's. When the progress reaches 1 the outgoing cell is dropped, and FinishAnimation jumps
 * straight to that state.
 */
#include "core/layout/layer/vs_layout_media_cell.h"

#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/window.h"
#include "core/ui/media_cell.h"
#include "core/ui/part_drawing.h"

namespace tesselo {

VsLayoutMediaCell::VsLayoutMediaCell() = default;

VsLayoutMediaCell::~VsLayoutMediaCell() {
  // The cells are shared, so either may outlive this layer and must not stay attached to it.
  DropPreviousCell();
  if (cell_) cell_->RemoveFromParent();
}

void VsLayoutMediaCell::DropPreviousCell() {
  if (!previousCell_) return;
  previousCell_->RemoveFromParent();
  previousCell_.reset();
}

void VsLayoutMediaCell::SetMediaCell(const std::shared_ptr<MediaCell>& cell) {
  if (cell == cell_) return;
  DropPreviousCell();
  // In cut mode Update leaves the outgoing cell's opacity alone, so one caught half-way through
  // its own fade-in is made opaque first.
  if (transitionMode_ == kCut && cell_) cell_->SetOpacity(1.0f);
  previousCell_ = cell_;
  cell_ = cell;
  if (cell_) {
    AddChild(cell_.get());
    SetNeedsLayout();
  }
  RequestFrame();
  if (previousCell_) {
    transitionStart_ = Window::GetFrameTime();
    // The fade starts from these values: a cell caught at opacity 0.6 is at 0.3 when the eased
    // progress is 0.5.
    previousLevel_ = previousCell_->GetFadeLevel();
    previousOpacity_ = previousCell_->GetOpacity();
  } else {
    transitionStart_ = 0.0;
    previousLevel_ = 0.0f;
    previousOpacity_ = 0.0f;
  }
  if (cell_ && owner_ != nullptr && owner_->media_activated()) cell_->Activate();
  loadFailed_ = false;
}

void VsLayoutMediaCell::SetLoadFailed(bool) {
  if (cell_ && cell_->GetMediaType() != MediaCell::kMediaPicture) SetMediaCell(nullptr);
  // Set after SetMediaCell, which clears the flag.
  loadFailed_ = true;
  RequestFrame();
}

void VsLayoutMediaCell::SetCrossfade() { transitionMode_ = kCrossfade; }

void VsLayoutMediaCell::SetInteractiveHtml(bool) {}

void VsLayoutMediaCell::FinishAnimation() {
  VsLayoutElement::FinishAnimation();
  transitionStart_ = 0.0;
  DropPreviousCell();
  // With the previous cell gone Update returns early, so a half-faded cell would otherwise stay
  // that way.
  if (cell_) cell_->SetOpacity(1.0f);
}

bool VsLayoutMediaCell::IsOpaque() { return !transparent_; }

VsLayoutElement::Type VsLayoutMediaCell::GetKind() { return kElementMediaCell; }

std::string VsLayoutMediaCell::GetClassName() {
  return "VsLayoutMediaCell: " + (cell_ ? Utf16ToUtf8(cell_->GetUrl()) : std::string("(no cell)"));
}

TSSize VsLayoutMediaCell::GetSize() { return cell_ ? cell_->GetMediaSize() : TSSize{}; }

void VsLayoutMediaCell::Update(Window* window) {
  VsLayoutElement::Update(window);
  if (!previousCell_) return;
  const float duration = TransitionDuration();
  // A zero duration counts as finished, which also avoids the division.
  const float t = duration > 0.0f
                      ? static_cast<float>((Window::GetFrameTime() - transitionStart_) / duration)
                      : 1.0f;
  float eased = 1.0f;
  if (t < 1.0f) {
    // Half-cosine ease, slow at both ends: t = 0.25 gives about 0.15, t = 0.5 gives 0.5.
    eased = 0.5f - 0.5f * FastCos(kPiFloat * t);
    const float out = 1.0f - eased;
    previousCell_->OnFadeStep(out * previousLevel_, out, eased);
    if (transitionMode_ == kCrossfade) previousCell_->SetOpacity(out * previousOpacity_);
  } else {
    transitionStart_ = 0.0;
    DropPreviousCell();
  }
  if (cell_) cell_->SetOpacity(eased);
  if (window != nullptr) window->SetNeedsRedraw();
}

void VsLayoutMediaCell::Layout() {
  const TSRect& bounds = GetBounds();
  if (cell_) cell_->SetFrame(bounds);
  if (previousCell_) previousCell_->SetFrame(bounds);
}

void VsLayoutMediaCell::DrawAfterChildren(Window* window) {
  if (loadFailed_) DrawNotFoundMark(window, GetBounds());
}

}  // namespace tesselo
