// Visibility: hidden (flag set, target 0, opacity 0) -> Show -> fading in
// (flag clear, target 1) -> shown (OnDidShow) -> Hide -> fading out (flag
// clear, target 0) -> hidden (OnDidHide). A fade runs exactly while its
// duration is not 0. Show during a fade-out, or Hide during a fade-in,
// reverses from the current opacity.
//
// Drag: none -> mouse-down -> move or resize (or unchanged) -> mouse-up ->
// none. A moved or resized panel is at least 200 by 120.
#include "core/ui/panel_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/button.h"
#include "core/ui/part_drawing.h"
#include "core/ui/working_indicator.h"

namespace tesselo {

namespace {

constexpr float kGripAlpha = 0.4f;

}  // namespace

PanelLayer::PanelLayer()
    : background_(UIPart(), 0.0f, 0.0f, 0.0f, 0.0f),
      dividerPart_(std::string("panel.divider")),
      resizePart_(std::string("panel.resize")) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetHidden(true);
  Layer::SetOpacity(0.0f);
  fade_.to = 0.0f;
  AddChild(&grip_);
}

PanelLayer::~PanelLayer() = default;

void PanelLayer::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void PanelLayer::SetOpacity(float opacity) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Layer::SetOpacity(opacity);
}

// Runs from Show, from Hide and from Update while a fade is running. The opacity is written before
// the end is tested, so a hook finds the final value in place. This class sets the target only to
// 0 or 1, so the threshold merely tells the two apart.
void PanelLayer::UpdateFade() {
  SetOpacity(fade_.GetCurrent());
  RequestRedraw();
  if (fade_.IsRunning()) return;
  if (fade_.to > 0.9999999f) {
    OnDidShow(fade_.to);
  } else {
    SetHidden(true);
    OnDidHide(fade_.to);
  }
}

void PanelLayer::Show() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetHidden(false);
  OnWillShow();
  fade_.SetTarget(1.0f, true, kFadeSeconds);
  // Applies the starting value at once instead of at the next Update. If SetTarget left nothing
  // running, OnDidShow is called from here.
  UpdateFade();
}

void PanelLayer::Hide() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Keeps the hide hooks from being called for a panel that is already hidden. The flag stays
  // clear until a fade-out ends, so a second Hide before then gets past this test.
  if (IsHidden()) return;
  OnWillHide();
  fade_.SetTarget(0.0f, true, kFadeSeconds);
  UpdateFade();
}

void PanelLayer::ToggleShown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fade_.to != 1.0f) {
    Show();
  } else {
    Hide();
  }
}

bool PanelLayer::IsShown() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return fade_.to == 1.0f;
}

Button* PanelLayer::AddButton(const UIPart& up, const UIPart& down, const string16& tooltip,
                              const std::function<void()>& on_click) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto button = std::make_unique<Button>();
  button->SetImages(up, down);
  button->set_on_click(on_click);
  button->SetTooltip(tooltip);
  // The child list gets a plain pointer while buttons_ owns the button. Moving the unique_ptr
  // leaves the object where it is, so this pointer and the returned one still hold when the vector
  // grows.
  AddChild(button.get());
  buttons_.push_back(std::move(button));
  SetNeedsLayout();
  return buttons_.back().get();
}

void PanelLayer::SetStyle(int style) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (style == kPanelStyleWindow) {
    background_ = NinePartImage(UIPart(std::string("panel.bg.window")), 41, 106, 41, 41);
  } else if (style == kPanelStylePopup) {
    background_ = NinePartImage(UIPart(std::string("panel.bg.popup")), 50, 59, 50, 55);
  }
  style_ = style;
}

void PanelLayer::SetResizable(bool resizable) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  resizable_ = resizable;
  grip_.SetHidden(!resizable);
  RequestRedraw();
}

void PanelLayer::ShowWorkingIndicator(const TSPoint& where) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  busy_ = true;
  if (!workingIndicator_) {
    workingIndicator_ = std::make_unique<WorkingIndicator>(where);
  } else {
    workingIndicator_->set_position(where);
  }
}

void PanelLayer::HideWorkingIndicator() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  busy_ = false;
  RequestRedraw();
}

void PanelLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without this test a finished fade would call OnDidShow or OnDidHide again at each update.
  if (fade_.IsRunning()) UpdateFade();
}

TSRect PanelLayer::GetGripRect() const {
  const TSSize size = GetBounds().size;
  // In a panel of 300 by 200 the grip starts at (288, 188); art larger than 12 reaches past the
  // corner.
  return TSRect{{size.w - kGripInset, size.h - kGripInset}, resizePart_.size};
}

void PanelLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float width = GetBounds().size.w;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // At a width of 300 the first button starts at 274 and the second at 248, which leaves 2 units
    // at the right edge and between the two.
    const float x = width - kTitleButtonPitch * static_cast<float>(i + 1);
    buttons_[i]->SetFrame(TSRect{{x, 0.0f}, {kTitleButtonSize, kTitleButtonSize}});
  }
  // Children added since the last layout stand behind the grip in the list, so it is taken out and
  // appended again.
  if (GetChildren().empty() || GetChildren().back() != &grip_) {
    grip_.RemoveFromParent();
    AddChild(&grip_);
  }
  grip_.SetFrame(GetGripRect());
}

void PanelLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const float x = bounds.origin.x, y = bounds.origin.y, w = bounds.size.w, h = bounds.size.h;
  if (style_ == kPanelStyleWindow) {
    // The art is larger than the panel: it reaches 20 past the left and right edges, 18 above and
    // 24 below.
    window->DrawNinePartImage(TSRect{{x - 20, y - 18}, {w + 40, h + 42}}, background_);
    DrawUIPartIn(window, TSRect{{0, 24}, {w, 1}}, dividerPart_);
  } else if (style_ == kPanelStylePopup) {
    window->DrawNinePartImage(TSRect{{x - 27, y - 23}, {w + 54, h + 54}}, background_);
  } else {
    // Leaves out the spinner and the grip too: both need a framed style.
    return;
  }
  if (busy_ && workingIndicator_) workingIndicator_->Draw(window);
  if (resizable_) {
    window->SetAlpha(kGripAlpha);
    DrawUIPartIn(window, TSRect{{w - kGripInset, h - kGripInset}, resizePart_.size}, resizePart_);
  }
}

bool PanelLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // OnMouseDrag adds its delta to this frame, not to the current one, so rounding and the minimum
  // size do not build up over a drag.
  dragStartFrame_ = GetFrame();
  const TSPoint p = WindowToLocal(event.location);
  const TSRect grip = GetGripRect();
  const bool on_grip = p.x >= grip.origin.x && p.x < grip.origin.x + grip.size.w &&
                       p.y >= grip.origin.y && p.y < grip.origin.y + grip.size.h;
  if (on_grip) {
    // A press on the corner of a panel that cannot be resized starts no drag, not even a move.
    if (resizable_) dragMode_ = kDragResize;
  } else if (movable_) {
    dragMode_ = kDragMove;
  }
  return true;
}

void PanelLayer::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dragMode_ == kDragNone) return;
  Window* window = GetWindow();
  const float pixels_per_unit = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  // Scaled to pixels, then rounded to whole ones: 10.3 at a ratio of 2 gives 21.
  const float dx = std::round(event.dragDelta.x * pixels_per_unit);
  const float dy = std::round(event.dragDelta.y * pixels_per_unit);
  TSRect frame = dragStartFrame_;
  if (dragMode_ == kDragMove) {
    frame.origin.x += dx;
    frame.origin.y += dy;
  } else {
    frame.size.w += dx;
    frame.size.h += dy;
  }
  // A width of 300 resized by -150 would be 150 and becomes 200; the origin is not touched, so the
  // left edge stays put.
  frame.size.w = std::max(frame.size.w, kMinWidth);
  frame.size.h = std::max(frame.size.h, kMinHeight);
  SetFrame(frame);
  RequestRedraw();
}

void PanelLayer::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  dragMode_ = kDragNone;
}

bool PanelLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (event.character != kKeyEscape) return false;
  if (fade_.IsRunning() && fade_.to < FLT_EPSILON) return true;
  OnDismiss();
  Hide();
  return true;
}

}  // namespace tesselo
