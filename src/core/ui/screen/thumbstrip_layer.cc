/*
 * Shows the items of a feed as a row of thumbnails that can be clicked, dragged out, paged and
 * stepped through with the wheel. SetFeed rebuilds the cells, keeping those whose item is still
 * there, and PlaceCells gives them fixed centres along the strip. Scrolling leaves the centres
 * alone: Draw shifts the strip by the scroll position and OnMouseDown adds that position to the
 * pointer. Update works out the visible range from where the scroll will end, asks the feed for
 * the items around it and stops image loads far from it. A cell starts its own load when it is
 * drawn with an idle loader.
 */
#include "core/ui/screen/thumbstrip_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <unordered_map>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/localized_strings.h"
#include "core/render/image_size.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/transform3d.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/cell_frames.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

// Sideways drag, in pixels, that starts dragging an item out.
constexpr float kDragPixels = 9.0f;
// Wheel units to selection steps.
constexpr float kWheelStepFactor = 0.2f;
// Drawn beyond the view on either side, past half a cell.
constexpr float kDrawMargin = 5.0f;
// The clip grows by this many pixels on every side (shadows and glow).
constexpr float kClipGrowth = 12.0f;

float Nearest(float x) { return std::round(x); }

// SetSize uses this to recognise a cell that has not been given a size yet.
bool HasSize(const TSSize& size) { return size.w >= FLT_EPSILON && size.h >= FLT_EPSILON; }

// Must run before the selection changes, because it logs the item that is selected at the time of
// the call.
void LogDeselect(UIController* controller, SlideChangeMode mode) {
  StatsLog* log = controller->GetStatsLog();
  if (log == nullptr) return;
  log->SetSlideChangeMode(mode);
  log->LogItemEvent(controller->GetFirstSelectedItem(),
                    UserActivityLog_ItemEvent_ItemEventType_kItemDeselectFullScreen);
}

}  // namespace

// ---- ThumbstripCell ----

ThumbstripCell::ThumbstripCell(const ContentItemPtr& item) : item_(item) {
  loader_.SignalDone.connect(this, &ThumbstripCell::OnImageDone);
}

// Disconnected first, so that a signal sent while the members are being destroyed cannot reach
// this cell.
ThumbstripCell::~ThumbstripCell() { loader_.SignalDone.disconnect(this); }

bool ThumbstripCell::IsLoaded() const {
  // Callers dereference the bitmap once this is true, so the loader's state alone is not enough.
  return loader_.state() == ImageLoaderBase::kLoaderLoaded && loader_.bitmap() != nullptr;
}

void ThumbstripCell::SetSize(const TSSize& size) {
  if (size == size_) return;
  const bool was_empty = !HasSize(size_);
  TSSize target;
  if (IsLoaded()) {
    size_ = ScaleToFit(loader_.bitmap()->size(), size, false, FLT_MAX);
    target = size_;
  } else {
    size_ = size;
    // The placeholder takes 80 percent of the cell, 80 by 48 in one of 100 by 60. size_ keeps the
    // full size, to which OnImageDone later fits the picture.
    target = TSSize{size.w * 0.8f, size.h * 0.8f};
  }
  if (was_empty) {
    // The first size applies at once; animated, a new cell would grow out of nothing.
    displayed_.SetTarget(target, false, 0.0f);
  } else {
    displayed_.SetTarget(target, true, kAnimationSeconds);
  }
}

void ThumbstripCell::OnImageDone(ImageLoaderBase*) {
  // A load that ended without a bitmap leaves the placeholder as it is, with the opacity
  // unchanged.
  if (!IsLoaded()) return;
  displayed_.SetTarget(ScaleToFit(loader_.bitmap()->size(), size_, false, FLT_MAX), true,
                       kAnimationSeconds);
  opacity_.SetTarget(1.0f, true, kAnimationSeconds);
}

void ThumbstripCell::StopLoading() {
  loader_.Stop();
  // Drops to 0 without a fade, so that a picture loaded again later fades in over the placeholder.
  opacity_.SetTarget(0.0f, false, 0.0f);
}

TSRect ThumbstripCell::GetFrame() {
  const TSSize shown = displayed_.GetCurrent();
  // Built around the centre, so a change of size spreads evenly to both sides and the neighbours
  // stay where they are.
  return TSRect{{center_.x - shown.w / 2.0f, center_.y - shown.h / 2.0f}, shown};
}

void ThumbstripCell::Draw(Window* window, FeedController* feeds) {
  // Loading waits for the first draw, so cells that are never scrolled near the view fetch
  // nothing. The idle test keeps later draws from asking again.
  if (loader_.state() == ImageLoaderBase::kLoaderIdle && feeds != nullptr &&
      feeds->GetFeed() != nullptr) {
    loader_.set_max_size(GetMaxThumbnailSize());
    // A cached image answers at once, through OnImageDone.
    loader_.Load(item_->GetThumbnailUrls(), feeds->GetFeed()->GetUrl());
  }
  const TSRect frame = GetFrame();
  const float o = opacity_.GetCurrent();
  // Placeholder and picture cross-fade: at an opacity of 0.25 the gradient is drawn at 0.75 and
  // the picture at 0.25. At full opacity the gradient is skipped.
  if (o < 1.0f) {
    window->DrawGradientRect(frame, TSColor{0.15f, 0.15f, 0.15f, 1.0f - o},
                             TSColor{0.05f, 0.05f, 0.05f, 1.0f - o});
    window->SetAlpha(o);
  }
  if (IsLoaded()) window->DrawBitmap(Quad::FromRect(frame), loader_.bitmap().get());
  // Restored so that a half-faded cell does not dim what is drawn next.
  window->SetAlpha(1.0f);
}

// ---- ThumbstripLayer ----

ThumbstripLayer::ThumbstripLayer(UIController* controller) : uiController_(controller) {
  const UIPart up(std::string("ln.pageskip"));
  const UIPart down(std::string("ln.pageskip.dn"));
  nextPage_.SetImages(up, down);
  nextPage_.SetTooltip(Localize("tooltip.next-page"));
  nextPage_.set_on_click([this] { NextPage(); });
  UIPart mirrored_up = up;
  UIPart mirrored_down = down;
  // The previous-page button uses flipped copies of the next-page art; up and down themselves stay
  // unflipped.
  mirrored_up.tex.FlipHorizontal();
  mirrored_down.tex.FlipHorizontal();
  previousPage_.SetImages(mirrored_up, mirrored_down);
  previousPage_.SetTooltip(Localize("tooltip.previous-page"));
  previousPage_.set_on_click([this] { PreviousPage(); });
  AddChild(&nextPage_);
  AddChild(&previousPage_);
  UpdateButtons(0.0f);
}

ThumbstripLayer::~ThumbstripLayer() {
  // The buttons are members and are destroyed before the base class, so they leave the list of
  // children first.
  nextPage_.RemoveFromParent();
  previousPage_.RemoveFromParent();
  currentCell_ = nullptr;
  cells_.clear();
}

void ThumbstripLayer::Layout() {
  const TSRect bounds = GetBounds();
  visibleWidth_ = bounds.size.w - 2.0f * kLeft;
  // Picks how many cells fit and then spreads the left-over width between them. If kCellWidth were
  // 100 and kMinGap 10, a visible width of 600 would give n = round(600 / 110) = 5, a gap of (600
  // - 500) / 4 = 25 and a pitch of 125.
  const float n = Nearest(visibleWidth_ / (kCellWidth + kMinGap));
  // Fewer than two cells leave no gap to share out (n - 1 would be 0 or
  // below): one cell with the plain gap.
  gap_ = n < 2.0f ? kMinGap : Nearest((visibleWidth_ - kCellWidth * n) / (n - 1.0f));
  pitch_ = kCellWidth + gap_;
  const float y_prev = Nearest(kLeft - previousPage_.GetBounds().size.h / 2.0f);
  previousPage_.SetPosition(TSPoint{0.0f, y_prev});
  nextPage_.SetPosition(TSPoint{bounds.size.w - 41.0f, y_prev});
  for (auto& cell : cells_) cell->SetSize(TSSize{kCellWidth, kCellHeight});
  PlaceCells();
}

void ThumbstripLayer::PlaceCells() {
  // Places count from feed index 0 and not from the first loaded item: with firstIndex_ at 20 the
  // first cell sits 20 pitches in. Scroll positions use the same scale.
  const float x0 = Nearest(kCellWidth / 2.0f) + kLeft + static_cast<float>(firstIndex_) * pitch_;
  const float y = Nearest(kCellHeight / 2.0f) + kTop;
  for (size_t i = 0; i < cells_.size(); ++i) {
    cells_[i]->set_center(TSPoint{x0 + static_cast<float>(i) * pitch_, y});
    cells_[i]->set_feed_index(firstIndex_ + static_cast<int>(i));
  }
  // There is one gap fewer than there are cells: 5 cells at a pitch of 125 with a gap of 25 are
  // 600 wide.
  contentWidth_ = cells_.empty() ? 0.0f : static_cast<float>(cells_.size()) * pitch_ - gap_;
  UpdateButtons(scroll_.to);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ThumbstripLayer::UpdateButtons(float target) {
  // The distance scrolled past the first loaded cell. The half pixel of tolerance below keeps
  // rounding errors from enabling a button that has nowhere to go: content 1000 wide in a view of
  // 600 allows the next page while the offset is under 399.5.
  const float offset = target - static_cast<float>(firstIndex_) * pitch_;
  previousPage_.set_enabled(offset > 0.5f);
  nextPage_.set_enabled(offset < contentWidth_ - visibleWidth_ - 0.5f);
}

void ThumbstripLayer::ScrollTo(float x, bool animate) {
  scroll_.SetTarget(x, animate, kScrollSeconds);
  // The buttons follow the target and not the moving position, so they change state as the scroll
  // starts.
  UpdateButtons(x);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ThumbstripLayer::NextPage() {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogButtonClick(StatsLog::kButtonDetailPageForward);
  }
  // Guards the division below; pitch_ gets its value in Layout.
  if (pitch_ <= 0.0f) return;
  // The cell whose slot holds the right edge of the view becomes the leftmost. With a pitch of 125
  // and a view of 600, scroll 0 gives trunc(4.8) * 125 = 500, and the next page trunc(8.8) * 125 =
  // 1000.
  float target = std::trunc((visibleWidth_ + scroll_.to) / pitch_) * pitch_;
  target =
      std::min(target, static_cast<float>(firstIndex_) * pitch_ + contentWidth_ - visibleWidth_);
  // Content narrower than the view puts the limit left of the current position; this test then
  // keeps the strip from moving backwards.
  if (target > scroll_.to + FLT_EPSILON) ScrollTo(target, true);
}

void ThumbstripLayer::PreviousPage() {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogButtonClick(StatsLog::kButtonDetailPageBack);
  }
  if (pitch_ <= 0.0f) return;
  // With the same numbers, 1000 goes back to trunc(3.2) * 125 = 375. Near the start the result
  // turns negative and is raised to the first loaded cell's place.
  float target = std::trunc((scroll_.to - visibleWidth_) / pitch_) * pitch_;
  target = std::max(target, static_cast<float>(firstIndex_) * pitch_);
  if (target < scroll_.to - FLT_EPSILON) ScrollTo(target, true);
}

ThumbstripCell* ThumbstripLayer::FindCell(const ContentItemPtr& item) const {
  if (item == nullptr) return nullptr;
  for (const auto& cell : cells_) {
    if (cell->item() == item) return cell.get();
  }
  return nullptr;
}

void ThumbstripLayer::ScrollToItem(const ContentItemPtr& item) {
  ThumbstripCell* cell = FindCell(item);
  if (cell != nullptr) {
    // With no current cell before, the strip jumps to the item instead of sliding to it.
    const bool animate = currentCell_ != nullptr;
    const float x = static_cast<float>(cell->feed_index()) * pitch_;
    const float first = static_cast<float>(firstIndex_) * pitch_;
    // A cell left of the view is brought to its right edge and one right of the view to its left
    // edge, so the strip turns by about a page. With cells 100 wide, a pitch of 125 and a view of
    // 600, index 7 (x = 875) seen from scroll 1000 gives 875 + 100 - 600 = 375.
    if (x < scroll_.to) {
      ScrollTo(std::max(x + kCellWidth - visibleWidth_, first), animate);
    } else if (x > scroll_.to + visibleWidth_) {
      ScrollTo(std::min(x, first + contentWidth_ - visibleWidth_), animate);
    }
  }
  // An item without a cell clears the current cell, and Update then selects the first one.
  currentCell_ = cell;
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void ThumbstripLayer::SetFeed(const ContentFeedPtr& feed) {
  // The old cells are parked by item, so that a cell whose item is in the new feed keeps its
  // loaded image and running animations.
  std::unordered_map<const ContentItem*, std::unique_ptr<ThumbstripCell>> old;
  old.reserve(cells_.size());
  for (auto& cell : cells_) {
    const ContentItem* key = cell->item().get();
    old.emplace(key, std::move(cell));
  }
  cells_.clear();
  feed_ = feed;
  bool current_kept = false;
  if (feed == nullptr) {
    firstIndex_ = 0;
    ScrollTo(0.0f, false);
    visibleRange_ = IndexRange{};
    contentWidth_ = 0.0f;
  } else {
    const std::vector<ContentItemPtr>& items = feed->items();
    cells_.reserve(items.size());
    for (const ContentItemPtr& item : items) {
      if (item == nullptr || item->kind_ == 1) continue;
      auto found = old.find(item.get());
      // The entry is null once its cell has been taken, so an item listed twice gets a new cell
      // the second time.
      if (found != old.end() && found->second != nullptr) {
        if (found->second.get() == currentCell_) current_kept = true;
        cells_.push_back(std::move(found->second));
      } else {
        cells_.push_back(std::make_unique<ThumbstripCell>(item));
        cells_.back()->SetSize(TSSize{kCellWidth, kCellHeight});
      }
    }
    firstIndex_ = feed->loadedRange().begin;
  }
  // Cells left behind are destroyed with `old`; the current one may be
  // among them.
  if (!current_kept) currentCell_ = nullptr;
  old.clear();
  PlaceCells();
  // Has to follow PlaceCells, since ScrollToItem reads the feed indexes and content width set
  // there. When the current cell was kept, the scroll position is left alone.
  if (currentCell_ == nullptr && feed != nullptr) {
    ScrollToItem(uiController_->GetFirstSelectedItem());
  }
}

// Shared by Draw and OnMouseDown, so that cells skipped in drawing are skipped in hit testing too.
bool ThumbstripLayer::IsNearView(float center_x, float s) const {
  const float reach = kCellWidth / 2.0f + kDrawMargin;
  return center_x > s - reach && center_x < s + visibleWidth_ + reach;
}

void ThumbstripLayer::Update(Window* window) {
  if (feed_ == nullptr || !uiController_->IsDetailShown()) return;
  FeedController* feeds = uiController_->GetFeedController();
  if (currentCell_ == nullptr && !feed_->items().empty() && !cells_.empty() && feeds != nullptr) {
    if (StatsLog* log = uiController_->GetStatsLog()) {
      log->SetSlideChangeMode(
          UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeViewModeChange);
    }
    // This changes the selection alone; currentCell_ is set by ScrollToItem.
    feeds->SetSelectedItem(cells_.front()->item());
  }

  // Measured at the scroll's target, so loading starts for the place where the strip will stop and
  // not for cells it merely passes.
  const float target = scroll_.to;
  const float half = kCellWidth / 2.0f;
  int first = -1;
  int last = -1;
  for (size_t i = 0; i < cells_.size(); ++i) {
    const float x = cells_[i]->center().x;
    // Centres rise with i, so the first cell whose right edge passes the target is the leftmost
    // one, and the last one that starts before the view's end is the rightmost.
    if (first < 0 && x + half > target) first = static_cast<int>(i);
    if (!(x - half > target + visibleWidth_)) last = static_cast<int>(i);
  }
  if (first < 0 || last < first) {
    visibleRange_ = IndexRange{};
  } else {
    // Turns cell positions into feed indexes with an exclusive end: cells 4 to 9 with firstIndex_
    // at 20 give 24 to 30.
    visibleRange_ = IndexRange{first + firstIndex_, last + 1 + firstIndex_};
  }
  const IndexRange wanted{visibleRange_.begin - kLoadMargin, visibleRange_.end + kLoadMargin};
  // Compared first, so that an unchanged range is not requested again on each update.
  if (!(feed_->requestedRange() == wanted)) feed_->LoadRange(wanted);

  bool animating = scroll_.IsRunning();
  for (auto& cell : cells_) {
    const int index = cell->feed_index();
    const bool far = visibleRange_.IsEmpty() || index < visibleRange_.begin - kLoadMargin ||
                     index > visibleRange_.end - 1 + kLoadMargin;
    if (far) {
      if (cell->loader().state() != ImageLoaderBase::kLoaderIdle) cell->StopLoading();
    } else if (cell->opacity().IsRunning() || cell->displayed_size().IsRunning()) {
      animating = true;
    }
  }
  if (animating && window != nullptr) window->SetNeedsRedraw();
}

void ThumbstripLayer::Draw(Window* window) {
  if (cells_.empty()) return;
  const TSPoint a = window->CameraToPixel(LocalToWindow(TSPoint{kLeft, kTop}));
  const TSPoint b =
      window->CameraToPixel(LocalToWindow(TSPoint{kLeft + visibleWidth_, kTop + kStripHeight}));
  // The conversion to pixels may swap which corner is smaller, hence the minimum here and the
  // absolute differences below.
  const float x0 = std::min(a.x, b.x) - kClipGrowth;
  const float y0 = std::min(a.y, b.y) - kClipGrowth;
  window->PushClipRect(TSRect{
      {x0, y0},
      {std::fabs(b.x - a.x) + 2.0f * kClipGrowth, std::fabs(b.y - a.y) + 2.0f * kClipGrowth}});
  // Rounded so that the strip moves by whole pixels while it scrolls.
  const float s = Nearest(scroll_.GetCurrent());
  Transform3D shift = window->GetTopTransform();
  shift.Translate(-s, 0.0f, 0.0f);
  window->PushTransform(shift);
  FeedController* feeds = uiController_->GetFeedController();
  for (auto& cell : cells_) {
    if (!IsNearView(cell->center().x, s)) continue;
    TSRect frame = cell->GetFrame();
    if (cell.get() == currentCell_) {
      window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
      DrawCellGlow(GetCellGlowImage(), window, frame);
    } else {
      window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
      DrawCellShadow(GetCellShadowImage(), window, &frame);
    }
    window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    cell->Draw(window, feeds);
  }
  window->PopTransform();
  window->PopClipRect();
}

bool ThumbstripLayer::OnMouseDown(const WindowEvent& event) {
  // Uses the current position and not the target, so that a click during a scroll hits what is on
  // screen.
  const float s = scroll_.GetCurrent();
  TSPoint point = WindowToLocal(event.location);
  point.x += s;
  const TSRect visible{{kLeft + s, kTop}, {visibleWidth_, kStripHeight}};
  ThumbstripCell* hit = nullptr;
  for (auto& cell : cells_) {
    if (!IsNearView(cell->center().x, s)) continue;
    // Cut to the strip's visible area, so the part of a cell scrolled out of it does not react.
    const TSRect frame = IntersectRects(cell->GetFrame(), visible);
    if (point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.w &&
        point.y >= frame.origin.y && point.y < frame.origin.y + frame.size.h) {
      hit = cell.get();
      break;
    }
  }
  FeedController* feeds = uiController_->GetFeedController();
  // A click on the item already selected changes and logs nothing.
  if (hit != nullptr && feeds != nullptr && hit->item() != feeds->GetSelectedItem()) {
    LogDeselect(uiController_,
                UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseClick);
    feeds->SetSelectedItem(hit->item());
  }
  return true;
}

void ThumbstripLayer::OnMouseDrag(const WindowEvent& event) {
  if (currentCell_ == nullptr) return;
  Window* window = GetWindow();
  const float scale = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  // Only sideways movement counts, in device pixels: a delta of 5 at a ratio of 2 makes 10 and
  // starts the drag, while at a ratio of 1 it does not. The current cell's item is dragged,
  // wherever the pointer is.
  if (std::fabs(event.dragDelta.x * scale) > kDragPixels) {
    uiController_->BeginItemDrag(currentCell_->item(), currentCell_->loader().bitmap());
  }
}

void ThumbstripLayer::SelectStep(FeedController* feeds, int step) {
  LogDeselect(uiController_,
              UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeMouseWheel);
  if (step < 0) {
    feeds->SelectNextItem(false);
  } else {
    feeds->SelectPreviousItem(false);
  }
}

bool ThumbstripLayer::OnScrollWheel(const WindowEvent& event) {
  // A non-finite part is dropped, as adding it would spoil the running sum for later events.
  if (std::isfinite(event.delta.x)) wheelX_ += event.delta.x;
  if (std::isfinite(event.delta.y)) wheelY_ += event.delta.y;
  const float total = (wheelX_ + wheelY_) * kWheelStepFactor;
  // Finite parts can still overflow when added up; the sum then starts over.
  if (!std::isfinite(total)) {
    wheelX_ = 0.0f;
    wheelY_ = 0.0f;
    return true;
  }
  const float steps = std::trunc(total);
  // Less than a whole step stays in the sums for the next event. Deltas of 3 and then 4 give 0.6
  // and then 1.4, so the second one makes one step.
  if (steps == 0.0f) return true;
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds != nullptr) {
    // A huge delta steps at most once per cell: the selection cannot move
    // further without wrapping.
    const float limit = static_cast<float>(cells_.size());
    // Limited while still a float, because converting a value too large for int is undefined.
    const int count = static_cast<int>(std::min(std::fabs(steps), limit));
    const int direction = steps < 0.0f ? -1 : 1;
    for (int i = 0; i < count; ++i) SelectStep(feeds, direction);
  }
  // The remainder is dropped too: after 1.4 steps the 0.4 does not count towards the next one.
  wheelX_ = 0.0f;
  wheelY_ = 0.0f;
  return true;
}

}  // namespace tesselo
