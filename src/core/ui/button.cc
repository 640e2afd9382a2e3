// States: released (the up part at the fade's alpha) and pressed (the down
// part). Pressing jumps the fade to 0; releasing runs it back to 1 from where
// it stands. With equal parts neither starts a fade.
//
// Invariants: a pending bitmap is still loading when it is set and is
// released once it has been installed; the down part never changes the
// bounds.
#include "core/ui/button.h"

#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/window.h"
#include "core/ui/part_drawing.h"

namespace tesselo {

Button::Button() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  fade_.to = 1.0f;
}

Button::~Button() = default;

void Button::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void Button::SetImages(const UIPart& up, const UIPart& down) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (up.bitmap && up.bitmap->state() == Bitmap::kStateLoading) {
    pendingUp_ = up.bitmap;
    ObserveBitmap(up.bitmap);
  } else {
    upPart_ = up;
    SetBounds(TSRect{{0.0f, 0.0f}, up.size});
    RequestRedraw();
  }
  if (down.bitmap && down.bitmap->state() == Bitmap::kStateLoading) {
    pendingDown_ = down.bitmap;
    ObserveBitmap(down.bitmap);
  } else {
    downPart_ = down;
    RequestRedraw();
  }
  partsEqual_ = upPart_ == downPart_;
  fade_.SetTarget(1.0f, false, 0.0f);
}

void Button::OnBitmapLoaded(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Copies: SetImages assigns the members these are read from.
  UIPart up = upPart_;
  UIPart down = downPart_;
  bool relayout = false;
  if (pendingUp_ && pendingUp_->state() != Bitmap::kStateLoading) {
    up = UIPart::FromBitmap(pendingUp_);
    pendingUp_.reset();
    relayout = true;
  }
  if (pendingDown_ && pendingDown_->state() != Bitmap::kStateLoading) {
    down = UIPart::FromBitmap(pendingDown_);
    pendingDown_.reset();
    relayout = true;
  }
  if (relayout && GetParent() != nullptr) GetParent()->SetNeedsLayout();
  SetImages(up, down);
}

void Button::OnBitmapFailed(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OnBitmapLoaded(bitmap);
}

void Button::SetPressed(bool pressed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  if (!partsEqual_) {
    if (pressed) {
      fade_.SetTarget(0.0f, false, 0.0f);
    } else {
      fade_.from = fade_.GetCurrent();
      fade_.to = 1.0f;
      fade_.startTime = Window::GetFrameTime();
      fade_.duration = kReleaseFadeSeconds;
    }
  }
  RequestRedraw();
}

void Button::ClearImages() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  upPart_ = UIPart();
  downPart_ = UIPart();
  SetBounds(TSRect{});
  enabled_ = false;
}

void Button::Click(bool notify) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetPressed(true);
  SetPressed(false);
  if (!notify || !onClick_) return;
  // A copy: the function may replace itself or delete the button.
  const std::function<void()> on_click = onClick_;
  on_click();
}

void Button::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSRect target = GetBounds();
  if (!stretch_ && upPart_.bitmap) {
    const TSSize part = upPart_.size;
    target = RoundRect(TSRect{{target.origin.x + (target.size.w - part.w) * 0.5f,
                               target.origin.y + (target.size.h - part.h) * 0.5f},
                              part});
  }
  if (!enabled_) {
    window->SetAlpha(kDisabledAlpha);
    DrawUIPartIn(window, target, upPart_);
    return;
  }
  const float fade = fade_.GetCurrent();
  if (pressed_) {
    DrawUIPartIn(window, target, downPart_);
  } else {
    window->SetAlpha(fade);
    DrawUIPartIn(window, target, upPart_);
  }
  if (fade_.IsRunning()) window->SetNeedsRedraw();
}

bool Button::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (enabled_) SetPressed(true);
  return enabled_;
}

void Button::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  SetPressed(window != nullptr && window->GetState().hit == this);
}

void Button::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!pressed_) return;
  SetPressed(false);
  if (!onClick_) return;
  const std::function<void()> on_click = onClick_;
  on_click();
}

}  // namespace tesselo
