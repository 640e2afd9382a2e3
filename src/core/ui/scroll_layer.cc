// The bar's position and the content's offset follow each other: the bar
// moves the content through its listener (ScrollTo with the glide), and
// ScrollTo and SyncFromContent set the bar's position without notice.
//
// Invariants: the target offset lies in [0, content height - view height]
// after every layout and ScrollTo; the bar is shown exactly while the
// content is taller than the view; the clip pushed in Draw is popped after
// the children. A track or free track of no length moves nothing, so the
// position never becomes infinite or not a number.
#include "core/ui/scroll_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/window.h"
#include "core/render/window_event.h"

namespace tesselo {

namespace {

constexpr float kTrackInset = 4.0f;
constexpr float kThumbX = 3.0f;
constexpr float kThumbWidth = 7.0f;
// Presses left of this hit the thumb (the bar is narrower, so all of it).
constexpr float kThumbHitWidth = 15.0f;

// Lets the down button reuse the up button's two images.
UIPart FlippedVertically(UIPart part) {
  part.tex.FlipVertical();
  return part;
}

}  // namespace

ScrollBar::ScrollBar() : thumbImage_(UIPart(std::string("panel.scroll.bar")), true, 4.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const UIPart up(std::string("panel.scroll.up"));
  const UIPart up_down(std::string("panel.scroll.up.dn"));
  upButton_.SetImages(up, up_down);
  downButton_.SetImages(FlippedVertically(up), FlippedVertically(up_down));
  upButton_.set_on_click([this] { Step(false); });
  downButton_.set_on_click([this] { Step(true); });
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::SetPosition(float position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // std::clamp does not stop NaN, which would then reach the thumb's geometry and the listener.
  if (std::isnan(position)) return;
  position_ = std::clamp(position, 0.0f, 1.0f);
  // The listener may rewrite position_ during this call: ScrollLayer rounds the offset down to a
  // whole number and sets the matching fraction quietly, which is also what keeps the two from
  // calling each other without end.
  if (listener_ != nullptr) listener_->OnScrollBarChanged(this);
}

// A bar 200 high has a track of 192. Below a height of 8 the result is negative, so the mouse
// handlers test for a positive length before they divide.
float ScrollBar::GetTrackLength() { return GetBounds().size.h - 2 * kTrackInset; }

float ScrollBar::GetThumbLength() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The thumb takes the same share of the track as the view does of the content, but never gets
  // shorter than kMinThumbLength, however long the content.
  return std::max(GetTrackLength() * visibleFraction_, kMinThumbLength);
}

float ScrollBar::GetThumbTop() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Position 0 to 1 spans the track left over by the thumb. With a track of 192 and a thumb of 96,
  // position 0.5 gives 96 * 0.5 + 4 = 52, and position 1 gives 100, where the thumb ends 4 short
  // of the bar's end.
  return (GetTrackLength() - GetThumbLength()) * position_ + kTrackInset;
}

TSSize ScrollBar::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The height is left at 0 because ScrollLayer::Layout sets it from the view.
  return TSSize{kWidth, 0.0f};
}

void ScrollBar::Update(Window* window) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

void ScrollBar::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float height = GetBounds().size.h;
  upButton_.SetFrame(TSRect{{0.0f, 2.0f}, {12.0f, 12.0f}});
  downButton_.SetFrame(TSRect{{0.0f, height - 14.0f}, {12.0f, 12.0f}});
}

void ScrollBar::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect thumb{{kThumbX, GetThumbTop()}, {kThumbWidth, GetThumbLength()}};
  window->DrawThreePartImage(thumb, thumbImage_);
}

bool ScrollBar::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (event.button != 0) return false;
  const TSPoint local = WindowToLocal(event.location);
  const float top = GetThumbTop();
  if (local.x >= 0.0f && local.x < kThumbHitWidth && local.y >= top &&
      local.y < top + GetThumbLength()) {
    thumbDragging_ = true;
    // A press on the thumb moves nothing; it records the position that OnMouseDrag measures from.
    dragStartPosition_ = position_;
    return true;
  }
  thumbDragging_ = false;
  const float track = GetTrackLength();
  if (track > 0.0f) {
    // A press off the thumb jumps straight to that share of the track: y = 100 in a bar 200 high
    // gives 96 / 192 = 0.5.
    position_ = std::clamp((local.y - kTrackInset) / track, 0.0f, 1.0f);
    if (listener_ != nullptr) listener_->OnScrollBarChanged(this);
  }
  // Read after the listener has run, so a drag that follows this press starts from the position
  // the listener settled on.
  dragStartPosition_ = position_;
  return true;
}

void ScrollBar::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The part of the track the thumb can travel: dragging that far moves the
  // position from one end to the other.
  const float free_track = GetTrackLength() * (1.0f - visibleFraction_);
  // Also covers content that fits the view, where the free track is 0 and the division below would
  // fail.
  if (!(free_track > 0.0f)) return;
  Window* window = GetWindow();
  const float pixels_per_unit = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  const float d = event.dragDelta.y * pixels_per_unit;
  // Counts from the position at the press, not the current one, so successive drag events do not
  // add up. With a free track of 96, a drag of 24 pixels adds 0.25.
  position_ = std::clamp(dragStartPosition_ + d / free_track, 0.0f, 1.0f);
  if (listener_ != nullptr) listener_->OnScrollBarChanged(this);
}

void ScrollBar::OnMouseUp(const WindowEvent& event) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

ScrollLayer::ScrollLayer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  scrollBar_.SetHidden(true);
  scrollBar_.set_listener(this);
  AddChild(&scrollBar_);
}

ScrollLayer::~ScrollLayer() = default;

void ScrollLayer::SetContent(Layer2D* content) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content == content_) return;
  if (content_ != nullptr) content_->RemoveFromParent();
  content_ = content;
  if (content_ != nullptr) AddChild(content_);
  // Taking the bar out and adding it again keeps it after the content in the child order.
  scrollBar_.RemoveFromParent();
  AddChild(&scrollBar_);
  SetNeedsLayout();
}

float ScrollLayer::GetScrollRange() const {
  if (content_ == nullptr) return 0.0f;
  return std::max(content_->GetBounds().size.h - GetBounds().size.h, 0.0f);
}

void ScrollLayer::ScrollTo(bool animated, float offset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content_ == nullptr || !std::isfinite(offset)) return;
  // Content 1000 high in a view of 600 has a range of 400, so an offset of 250.7 becomes 250 and
  // the bar goes to 250 / 400 = 0.625.
  const float y = std::clamp(std::floor(offset), 0.0f, GetScrollRange());
  scrollBar_.set_position_quietly(OffsetToFraction(y));
  // The content's bounds origin is its scroll offset. An animated call leaves it where it is and
  // sets just the target, which Update then moves towards; the bar shows the target at once.
  if (!animated) {
    TSRect bounds = content_->GetBounds();
    bounds.origin.y = y;
    content_->SetBounds(bounds);
    if (Window* window = GetWindow()) window->SetNeedsRedraw();
  }
  targetOffset_ = y;
}

void ScrollLayer::SyncFromContent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content_ == nullptr) return;
  // Adopts the offset the content already has. With the old target left in place, the next Update
  // would move the content back to it.
  targetOffset_ = content_->GetBounds().origin.y;
  scrollBar_.set_position_quietly(OffsetToFraction(targetOffset_));
  SetNeedsLayout();
}

float ScrollLayer::OffsetToFraction(float offset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content_ == nullptr) return 0.0f;
  const float range = content_->GetBounds().size.h - GetBounds().size.h;
  // Content no taller than the view has no range to divide by, and a negative range would give
  // std::clamp bounds in the wrong order.
  if (range <= FLT_EPSILON || std::isnan(offset)) return 0.0f;
  return std::clamp(std::floor(offset), 0.0f, range) / range;
}

bool ScrollLayer::ClipsChildHits() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return true;
}

void ScrollLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content_ == nullptr) return;
  TSRect bounds = content_->GetBounds();
  if (bounds.origin.y == targetOffset_) return;
  if (smooth_) {
    // Scaling by the frame time keeps the glide's pace from depending on the frame rate; the cap
    // at 1 holds after a long frame.
    const float rate = std::min(kGlideRate * window->GetState().dt, 1.0f);
    ApproachValue(&bounds.origin.y, rate, targetOffset_, kGlideMinStep);
  } else {
    bounds.origin.y = targetOffset_;
  }
  content_->SetBounds(bounds);
  window->SetNeedsRedraw();
}

void ScrollLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize view = GetBounds().size;
  if (content_ == nullptr) {
    scrollBar_.SetHidden(true);
    return;
  }
  TSRect bounds = content_->GetBounds();
  const float range = std::max(bounds.size.h - view.h, 0.0f);
  const bool fits = view.h >= bounds.size.h;
  scrollBar_.SetHidden(fits);
  const float width = fits ? view.w : view.w - ScrollBar::kWidth;
  const float y = std::clamp(bounds.origin.y, 0.0f, range);
  // When the content shrinks or the view grows, the offset may no longer fit: 250 becomes 100 if
  // the range drops to 100. The target follows, or Update would move the content out of range
  // again. An offset that still fits leaves a running glide its target.
  if (y != bounds.origin.y) targetOffset_ = y;
  content_->SetBounds(TSRect{{bounds.origin.x, y}, {width, bounds.size.h}});
  scrollBar_.SetFrame(
      TSRect{{view.w - ScrollBar::kWidth, 0.0f},
             {ScrollBar::kWidth, view.h - (reserveBottom_ ? kReservedBottom : 0.0f)}});
  // Content of no height shows whole.
  scrollBar_.set_visible_fraction(bounds.size.h > 0.0f ? view.h / bounds.size.h : 1.0f);
}

void ScrollLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!scrollBar_.IsHidden()) {
    window->SetAlpha(0.02f);
    window->FillQuad(Quad::FromRect(scrollBar_.GetFrame()));
    // Restores full opacity, so that what is drawn next does not come out as faint as the bar's
    // backdrop.
    window->SetAlpha(1.0f);
  }
  if (content_ != nullptr) {
    const TSPoint origin = window->CameraToPixel(LocalToWindow(TSPoint{0.0f, 0.0f}));
    window->PushClipRect(TSRect{origin, GetBounds().size});
    // DrawAfterChildren goes by this flag rather than by content_, so the pop matches the push
    // even if the content is changed in between.
    clipPushed_ = true;
  }
}

void ScrollLayer::DrawAfterChildren(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!clipPushed_) return;
  window->PopClipRect();
  clipPushed_ = false;
}

bool ScrollLayer::OnScrollWheel(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (content_ == nullptr) return true;
  const float height = content_->GetBounds().size.h;
  if (height > FLT_EPSILON) {
    // A positive delta.y moves towards the top. The step is added to the bar's position, which
    // already stands at the target, so quick turns of the wheel build on each other while the
    // content is still gliding.
    scrollBar_.SetPosition(scrollBar_.position() - kWheelStep * event.delta.y / height);
  }
  return true;
}

void ScrollLayer::OnScrollBarChanged(ScrollBar* bar) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ScrollTo(true, GetScrollRange() * bar->position());
}

}  // namespace tesselo
