/*
 * Swaps the button's picture as mouse events move it between states, and passes a completed click
 * to the owner. Input handlers and image setters meet in SetState, which picks the picture and
 * starts or cancels the fade. Update keeps frames coming while the fade runs, and Draw blends the
 * two pictures. Whether the mouse is over the button or holds it is read from the window's hit and
 * active layers, not stored here.
 */
#include "core/layout/layer/vs_layout_button.h"

#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/quad.h"
#include "core/render/window.h"

namespace tesselo {

VsLayoutButton::VsLayoutButton() = default;

VsLayoutButton::~VsLayoutButton() = default;

void VsLayoutButton::SetImage(const string16& url) { SetStateImage(kNormal, url); }
void VsLayoutButton::SetHoverImage(const string16& url) { SetStateImage(kHover, url); }
void VsLayoutButton::SetPressedImage(const string16& url) { SetStateImage(kPressed, url); }
void VsLayoutButton::SetClickedImage(const string16& url) { SetStateImage(kClicked, url); }

void VsLayoutButton::SetStateImage(int state, const string16& url) {
  images_[state] = Bitmap::Load(url, Bitmap::kBitmapMipmaps);
  if (state_ == state) SetState(state);
}

void VsLayoutButton::SetState(int state) {
  // The range test must come first, because state also indexes images_.
  if (state < 0 || state >= kStateCount || !images_[state]) {
    state_ = state;
    return;
  }
  state_ = state;
  const BitmapPtr& image = images_[state];
  if (image != currentImage_) {
    // Only a change to the normal picture fades. If animateMouseOut_ is set before the first
    // normal image arrives, there is no old picture and the new one fades in from nothing.
    if (state == kNormal && animateMouseOut_) {
      previousImage_ = currentImage_;
      fade_.from = 0.0f;
      fade_.to = 1.0f;
      fade_.startTime = Window::GetFrameTime();
      fade_.duration = kMouseOutFade;
    } else {
      previousImage_ = nullptr;
      fade_.SetTarget(1.0f, false, 0.0f);
    }
  }
  currentImage_ = image;
  RequestFrame();
}

VsLayoutElement::Type VsLayoutButton::GetKind() { return kElementButton; }

std::string VsLayoutButton::GetClassName() { return "VsLayoutButton"; }

bool VsLayoutButton::IgnoresMouse() { return false; }

void VsLayoutButton::Update(Window* window) {
  VsLayoutElement::Update(window);
  if (fade_.IsRunning() && window != nullptr) window->SetNeedsRedraw();
}

void VsLayoutButton::Draw(Window* window) {
  const float a = fade_.GetCurrent();
  const Quad quad = Quad::FromRect(GetBounds());
  window->SetAlpha(a);
  window->DrawBitmap(quad, currentImage_.get());
  // At a fade of 0.25 the new picture is drawn at alpha 0.25, then the old one over it at 0.75.
  // previousImage_ stays set after the fade, so this limit is what stops it being drawn.
  if (previousImage_ && a < 0.99f) {
    window->SetAlpha(1.0f - a);
    window->DrawBitmap(quad, previousImage_.get());
  }
}

bool VsLayoutButton::IsHitLayer() const {
  return GetWindow() != nullptr && GetWindow()->GetState().hit == this;
}

bool VsLayoutButton::IsActiveLayer() const {
  return GetWindow() != nullptr && GetWindow()->GetState().active == this;
}

void VsLayoutButton::OnMouseEnter() {
  // While the button is active, OnMouseDrag chooses between pressed and normal, so entering must
  // not turn a press into hover.
  if (!IsActiveLayer() && state_ != kClicked) SetState(kHover);
  SetWindowCursor(kCursorPointingHand);
}

void VsLayoutButton::OnMouseLeave() {
  if (!IsActiveLayer() && state_ != kClicked) SetState(kNormal);
  SetWindowCursor(kCursorArrow);
}

bool VsLayoutButton::OnMouseDown(const WindowEvent&) {
  if (state_ == kClicked) return false;
  SetState(kPressed);
  return true;
}

void VsLayoutButton::OnMouseDrag(const WindowEvent&) {
  SetState(IsHitLayer() ? kPressed : kNormal);
}

void VsLayoutButton::OnMouseUp(const WindowEvent&) {
  if (!IsHitLayer()) return;
  if (owner_ != nullptr && actions_ != nullptr) {
    owner_->OnElementClicked(id_, kElementButton, *actions_);
  }
  SetState(kNormal);
}

}  // namespace tesselo
