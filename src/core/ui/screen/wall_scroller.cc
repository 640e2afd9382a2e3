/*
 * Turns mouse presses and drags into a sideways displacement of the nub, and that displacement
 * into wall scrolling. The mouse handlers go through SetNubOffset, which places the nub at once or
 * starts a spring that WallScroller::Update plays frame by frame. Nub::Update reads back where the
 * nub stands, so the nub's position sets the scroll speed. Displacement is measured from
 * restFrame_, which Layout sets along with the wall pointer, so a layout has to come before input.
 */
#include "core/ui/screen/wall_scroller.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/localized_strings.h"
#include "core/render/draw_helpers.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// Where a press counts from: this much inside the strip, less half the nub.
constexpr float kPressReach = 10.0f;

UIPart Flipped(UIPart part) {
  part.tex.FlipHorizontal();
  return part;
}

UIPart StripPart(const char* name, bool left) {
  UIPart part{std::string(name)};
  return left ? part : Flipped(part);
}

}  // namespace

WallScroller::ScrollButton::ScrollButton(WallScroller* scroller, bool left)
    : ImageLayer(StripPart("ln.scroll.left", left)),
      scroller_(scroller),
      normal_(StripPart("ln.scroll.left", left)),
      pressedPart_(StripPart("ln.scroll.left.dn", left)),
      left_(left) {
  SetTooltip(Localize(left ? "tooltip.scroll-left" : "tooltip.scroll-right"));
}

bool WallScroller::ScrollButton::OnMouseDown(const WindowEvent& event) {
  const float direction = left_ ? -1.0f : 1.0f;
  const float local_x = WindowToLocal(event.location).x;
  // From the strip's edge next to the nub.
  const float x = left_ ? GetBounds().size.w - local_x : local_x;
  // Up to kMaxOffset the nub goes to the press; beyond it the press pages. With a nub 40 wide, x =
  // 50 gives 50 + 10 - 20 = 40, which the left strip turns into -40, while x = 70 gives 60 and
  // pages.
  const float offset = std::round(x + kPressReach - 0.5f * scroller_->rest_frame().size.w);
  if (offset > kMaxOffset) {
    SetImage(pressedPart_);
    pressed_ = true;
    if (WallLayer* wall = scroller_->wall()) wall->ScrollBy(direction * kPageUnits);
    // The nudge exceeds kDeadZone, so holding the press goes on scrolling after the page.
    scroller_->SetNubOffset(true, direction * kPageNudge);
  } else {
    scroller_->SetNubOffset(true, offset * direction);
  }
  return true;
}

void WallScroller::ScrollButton::OnMouseUp(const WindowEvent&) {
  SetImage(normal_);
  scroller_->SetNubOffset(true, 0.0f);
  pressed_ = false;
  scroller_->LogBackground(
      UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundClickDotsScrollbar);
}

WallScroller::Nub::Nub(WallScroller* scroller)
    : ImageLayer(UIPart(std::string("ln.scroll.nub"))), scroller_(scroller) {
  SetTooltip(Localize("tooltip.scroll-nub"));
}

void WallScroller::Nub::Update(Window*) {
  const float d = scroller_->GetNubOffset();
  if (!(std::fabs(d) > kDeadZone)) return;
  WallLayer* wall = scroller_->wall();
  if (wall == nullptr) return;
  // A displacement of 10 at viscosity 2 scrolls 10 / 2 * 2.2 = 11 units this frame.
  wall->ScrollBy(std::round(d / SafeViscosity(wall->viscosity()) * kRateFactor));
}

void WallScroller::Nub::OnMouseDrag(const WindowEvent& event) {
  Window* window = GetWindow();
  const float pixels_per_unit = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  // The drag distance replaces the displacement rather than adding to it. A drag of 20 at a pixel
  // ratio of 2 puts the nub 40 from rest.
  scroller_->SetNubOffset(false, std::round(pixels_per_unit * event.dragDelta.x));
}

void WallScroller::Nub::OnMouseUp(const WindowEvent&) {
  scroller_->SetNubOffset(true, 0.0f);
  scroller_->LogBackground(
      UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundDragDotsScrollbar);
}

WallScroller::WallScroller(UIController* controller)
    : uiController_(controller), leftStrip_(this, true), rightStrip_(this, false), nub_(this) {
  const TSRect left = leftStrip_.GetBounds();
  SetBounds(TSRect{left.origin, {left.size.w + rightStrip_.GetBounds().size.w, left.size.h}});
  AddChild(&leftStrip_);
  AddChild(&rightStrip_);
  AddChild(&nub_);
}

WallScroller::~WallScroller() = default;

float WallScroller::SafeViscosity(float viscosity) {
  // Infinity and positive values below FLT_EPSILON also become 1, which keeps the division in
  // Nub::Update finite.
  return std::isfinite(viscosity) && viscosity >= FLT_EPSILON ? viscosity : 1.0f;
}

void WallScroller::SetNubOffset(bool animate, float offset) {
  // std::clamp would let NaN through into the nub's frame. Infinity goes to rest too, not to the
  // limit.
  if (!std::isfinite(offset)) offset = 0.0f;
  const TSPoint target{restFrame_.origin.x + std::clamp(offset, -kMaxOffset, kMaxOffset),
                       restFrame_.origin.y};
  if (animate) {
    // Starts the motion at the nub's present place, so a release after a drag or in mid-spring
    // does not jump.
    nubMotion_.SetTarget(nub_.GetFrame().origin, false, 0.0f);
    nubMotion_.SetTarget(target, true, kSpringSeconds);
  } else {
    // The zero duration makes Update leave the nub alone, so an earlier spring cannot pull it off
    // the mouse.
    nubMotion_.SetTarget(target, false, 0.0f);
    TSRect frame = nub_.GetFrame();
    frame.origin = target;
    nub_.SetFrame(frame);
  }
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

float WallScroller::GetNubOffset() const { return nub_.GetPosition().x - restFrame_.origin.x; }

void WallScroller::Update(Window* window) {
  if (nubMotion_.duration == 0.0f) return;
  TSRect frame = nub_.GetFrame();
  frame.origin = nubMotion_.GetCurrent();
  nub_.SetFrame(frame);
  window->SetNeedsRedraw();
}

void WallScroller::Layout() {
  if (wall_ == nullptr) {
    // While there is no main layer the wall stays null, and the next layout tries again.
    if (MainLayer* main = uiController_->GetMainLayer()) wall_ = main->content().GetWallLayer();
  }
  const TSRect left = leftStrip_.GetFrame();
  rightStrip_.SetPosition(TSPoint{left.origin.x + left.size.w, 0.0f});
  const TSRect bounds = GetBounds();
  const TSSize nub = nub_.GetBounds().size;
  const TSRect centred{{bounds.origin.x + (bounds.size.w - nub.w) * 0.5f,
                        bounds.origin.y + (bounds.size.h - nub.h) * 0.5f},
                       nub};
  restFrame_ = RoundRect(centred);
  restFrame_.origin.y -= 1.0f;
  nub_.SetFrame(restFrame_);
}

void WallScroller::LogBackground(int type) {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogBackgroundEvent(static_cast<BackgroundEventType>(type));
  }
}

}  // namespace tesselo
