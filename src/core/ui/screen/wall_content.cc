// The wall's cells from its feed: the covered range and the ad columns, the
// cells a feed update keeps, makes and drops (planned by PlanWallCells),
// visibility each frame, the load window and unloading far from view.
//
// Invariants: cells_ holds one cell per placed item in wall order and each
// cell's index() is its position; cellsByItem_ holds the same cells sorted
// by item object, then position; active_ holds exactly the cells whose
// active() flag is set, and every cell that is shown or holds a layout
// layer, a thumbnail or a loader slot is in it; a slot's cell is one of
// cells_. The covered range lies within the feed's item range once the
// cells are made.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/fade_layer.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_cell_plan.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// Columns the feed is asked for, and thumbnails loaded, on each side of the
// visible range.
constexpr int kColumnsAround = 9;
// The band of the visibility pass is widened by this share of the cell
// spread on each side.
constexpr float kBandMarginPerSpread = 0.000005f;

// Range arithmetic is done in 64 bits and brought back through here, so a sum past either end of
// int32 stays at that end instead of wrapping.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

StatsLog* WallLayer::GetStatsLog() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return uiController_->GetStatsLog();
}

// Does nothing when the controller has no log, so callers need not check for one.
void WallLayer::LogItem(WallCell* cell, ItemEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (StatsLog* log = GetStatsLog()) log->LogItemEvent(cell->item(), type);
}

// ---- Ads ----

int WallLayer::GetAdPeriod() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  if (config == nullptr || rows_ <= 0) return 0;
  // The period is the number of feed items in one group of columns that ends in an ad column. With
  // a spacing of 4, 3 rows and 2 ad rows it is 4 * 3 - 2 = 10.
  const int64_t period =
      int64_t{config->GetAdColumnSpacing()} * rows_ - config->GetAdRowCount(rows_);
  // A group with more ad rows than cells gives -1; callers take 0 and below as no ad columns.
  return static_cast<int>(std::clamp<int64_t>(period, -1, INT32_MAX));
}

// Must hold before the configuration is passed to ArrangeWallItems, which takes a remainder by the
// column spacing.
bool WallLayer::AdsEnabled() const {
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  return config != nullptr && config->HasAds() && config->GetAdColumnSpacing() > 0 &&
         GetAdPeriod() > 0;
}

// Counts whole periods of loaded feed items lying outside the covered range on each side. With a
// period of 10, items 0 to 47 loaded and 0 to 20 covered, 27 items are left over, which gives 2
// columns after; the last 7 wait until more items load.
void WallLayer::GetMissingAdColumns(int* before, int* after) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *before = 0;
  *after = 0;
  const int period = GetAdPeriod();
  if (feed_ == nullptr || period <= 0) return;
  const IndexRange& range = feed_->loadedRange();
  *before = static_cast<int>(std::max<int64_t>(0, int64_t{coveredFirst_} - range.begin) / period);
  *after = static_cast<int>(std::max<int64_t>(0, int64_t{range.end} - coveredEnd_) / period);
}

// Pays for each widening of the covered range with one column of ads: a column taken adds its ads
// to ads_ and one period of feed items to the range. The end is served first, then the beginning.
// It stops when the request has no more columns or nothing is missing.
void WallLayer::TakeAdColumns() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (adRequest_ == nullptr) return;
  int before = 0;
  int after = 0;
  GetMissingAdColumns(&before, &after);
  const int period = GetAdPeriod();
  int n = std::min(adRequest_->GetAvailableColumns(), before + after);
  std::vector<ContentItemPtr> column;
  while (n > 0 && period > 0) {
    column.clear();
    if (!adRequest_->TakeColumn(&column)) break;
    --n;
    if (after > 0) {
      for (const ContentItemPtr& ad : column) {
        if (ad != nullptr) ads_.push_back(ad);
      }
      coveredEnd_ = ClampToInt32(int64_t{coveredEnd_} + period);
      --after;
    } else if (before > 0) {
      // Pushing to the front in reverse keeps the column's own order: [a, b] put before [c] gives
      // [a, b, c]. ArrangeWallItems hands ads out from the front, so the order here decides which
      // ad goes where.
      for (auto it = column.rbegin(); it != column.rend(); ++it) {
        if (*it != nullptr) ads_.push_front(*it);
      }
      coveredFirst_ = ClampToInt32(int64_t{coveredFirst_} - period);
      --before;
    }
  }
}

// The ads and the covered range belong together: keeping one without the other would pair ads with
// the wrong stretch of the feed.
void WallLayer::ResetAds() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  adFeed_.reset();
  if (adRequest_ != nullptr) {
    AdRequest* request = adRequest_;
    // Cleared before Destroy, so that a notification for the old request no longer matches in
    // OnAdsAvailable.
    adRequest_ = nullptr;
    request->Destroy();
  }
  ads_.clear();
  coveredFirst_ = 0;
  coveredEnd_ = 0;
}

void WallLayer::OnAdsAvailable(AdRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request != adRequest_) return;
  const ContentFeedPtr feed = feed_;
  // With the feed unchanged SetFeed skips the teardown and tries the coverage again, now that
  // there may be columns to take.
  SetFeed(feed);
  FeedController* feeds = uiController_->GetFeedController();
  const ContentItemPtr selected = feeds != nullptr ? feeds->GetSelectedItem() : nullptr;
  // While the wall waited for ads the selected item may have had no cell, so it is shown now
  // unless its cell is already the selected one.
  if (selected != nullptr && (selectedCell_ == nullptr || selectedCell_->item() != selected)) {
    ShowItem(selected);
  }
}

// ---- Cells ----

namespace {

bool ItemBefore(const WallCell* cell, const ContentItem* item) {
  return std::less<const ContentItem*>()(cell->item().get(), item);
}

}  // namespace

// A binary search by item address. For an item placed more than once it gives the copy that comes
// first on the wall, because equal items are sorted by position.
WallCell* WallLayer::GetCellForItem(const ContentItemPtr& item) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (item == nullptr) return nullptr;
  const auto it =
      std::lower_bound(cellsByItem_.begin(), cellsByItem_.end(), item.get(), ItemBefore);
  return it != cellsByItem_.end() && (*it)->item() == item ? *it : nullptr;
}

// Needs feed_ to be set. Returns false when ads had to be requested first; SetFeed then leaves the
// cells as they are, and OnAdsAvailable starts it again.
bool WallLayer::CoverFeedRange() {
  const IndexRange range = feed_->loadedRange();
  if (adRequest_ != nullptr) {
    int before = 0;
    int after = 0;
    GetMissingAdColumns(&before, &after);
    // Waits only if at least one whole ad column is missing, none is ready and more can still
    // come. An exhausted request never holds the wall back.
    if (before + after != 0 && adRequest_->GetAvailableColumns() == 0 &&
        !adRequest_->IsExhausted()) {
      adRequest_->RequestAds(before + after);
      return false;
    }
    if (coveredFirst_ != range.begin || coveredEnd_ != range.end) TakeAdColumns();
    // Covers everything loaded once no more ads will come, or when the range would be empty. For
    // example, 8 loaded items with a period of 10 miss no whole column, yet they are still shown,
    // without ads.
    if (adRequest_->IsExhausted() || coveredEnd_ <= coveredFirst_) {
      coveredFirst_ = range.begin;
      coveredEnd_ = range.end;
    }
  } else {
    coveredFirst_ = range.begin;
    coveredEnd_ = range.end;
  }
  // A feed that shrank leaves nothing outside its items.
  coveredFirst_ = std::clamp(coveredFirst_, range.begin, std::max(range.begin, range.end));
  // Uses the beginning just clamped, so the end cannot fall before it. A covered range of 0 to 40
  // over loaded items 10 to 25 becomes 10 to 25.
  coveredEnd_ = std::clamp(coveredEnd_, coveredFirst_, std::max(coveredFirst_, range.end));
  return true;
}

// Called for a new feed and again when the same feed has more items or ads. A new feed tears all
// cells down first; the same feed goes through the cell plan, so cells of items that stay are
// kept. A null feed ends with no cells.
void WallLayer::SetFeed(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  const ContentFeedPtr current = feeds != nullptr ? feeds->GetFeed() : nullptr;
  // Ads follow the controller's feed, not the argument: they outlive a teardown of the wall as
  // long as the controller stays on the same feed.
  if (current != adFeed_) {
    ResetAds();
    adFeed_ = current;
  }
  if (rows_ <= 0) rows_ = GetRows();

  const bool changed = feed != feed_;
  if (changed) {
    TearDownCells();
    // Set after the teardown, which clears feed_.
    feed_ = feed;
    if (layoutRows_ > 0) rows_ = layoutRows_;
    if (feed_ != nullptr && AdsEnabled()) {
      // A request left from the wall's previous showing of the same feed is
      // replaced, not dropped on the floor.
      if (adRequest_ != nullptr) adRequest_->Destroy();
      adRequest_ = AdRequestMaker::Get()->Create(
          feed_, uiController_->GetFeedConfig()->ad_placement(), rows_);
      if (adRequest_ != nullptr) adRequest_->SetListener(this);
    }
    SetNeedsLayout();
  }

  if (feed_ != nullptr && !CoverFeedRange()) return;

  WallItems arranged;
  if (feed_ != nullptr && rows_ > 0) {
    // Ties cell positions to feed indices: UpdateLoading adds it to a position to tell which part
    // of the feed is in view.
    firstIndex_ = coveredFirst_;
    WallItemSource source;
    source.feedItems = feed_->items();
    source.feedFirst = feed_->loadedRange().begin;
    source.coveredFirst = coveredFirst_;
    source.coveredEnd = coveredEnd_;
    source.rows = rows_;
    source.ads = &ads_;
    source.adConfig = AdsEnabled() ? uiController_->GetFeedConfig() : nullptr;
    arranged = ArrangeWallItems(source);
    // An ad's address is made from the feed it is shown in.
    for (size_t k = 0; k < arranged.adsUsed; ++k) ads_[k]->pageUrl_ = feed_->GetUrl();
  }
  ApplyCellPlan(arranged.items);

  LayoutCells();

  // Only a new feed needs this, since its teardown cleared the selection; an update keeps the
  // selected cell unless its item left.
  if (changed && feed_ != nullptr && feeds != nullptr) {
    if (const ContentItemPtr selected = feeds->GetSelectedItem()) {
      SetSelectedCell(GetCellForItem(selected));
    }
  }
  InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr();
  fadeLayer_->set_active(mgr != nullptr && mgr->IsInteractive());
}

// Rebuilds cells_ in the new order while reusing the cells of items that stay. From [A, B, C] to
// [B, D], the cell of B moves to position 0, a cell is made for D, and those of A and C are
// dropped.
void WallLayer::ApplyCellPlan(const std::vector<ContentItemPtr>& items) {
  std::vector<ContentItemPtr> old_items;
  old_items.reserve(cells_.size());
  for (const std::unique_ptr<WallCell>& cell : cells_) old_items.push_back(cell->item());
  const WallCellPlan plan = PlanWallCells(old_items, items);

  // The cells so far, each kept at its old position until its item takes it.
  std::vector<std::unique_ptr<WallCell>> old = std::move(cells_);
  cells_.clear();
  cellsByItem_.clear();
  cells_.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const int source = plan.source[i];
    // Moving a kept cell out leaves null at its old position, so old ends up owning just the
    // dropped cells.
    std::unique_ptr<WallCell> cell = source != WallCellPlan::kMake
                                         ? std::move(old[static_cast<size_t>(source)])
                                         : std::make_unique<WallCell>(this, items[i]);
    cell->set_index(static_cast<int>(i));
    cells_.push_back(std::move(cell));
  }

  cellsByItem_.reserve(cells_.size());
  for (const std::unique_ptr<WallCell>& cell : cells_) cellsByItem_.push_back(cell.get());
  // Relies on the indices set in the loop above to order copies of the same item; GetCellForItem
  // needs exactly this order.
  std::sort(cellsByItem_.begin(), cellsByItem_.end(), [](const WallCell* a, const WallCell* b) {
    const ContentItem* x = a->item().get();
    const ContentItem* y = b->item().get();
    return x != y ? std::less<const ContentItem*>()(x, y) : a->index() < b->index();
  });

  // Cells of items that left: out of every list, then deleted.
  for (const int position : plan.dropped) {
    WallCell* cell = old[static_cast<size_t>(position)].get();
    ForgetCell(cell);
    // Index -1 marks the cell for the sweep of active_ below, which takes out all dropped cells in
    // one pass.
    cell->set_index(-1);
  }
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [](WallCell* cell) { return cell->index() < 0; }),
                active_.end());
  // Deletes the dropped cells, last, because the lists cleaned above hold plain pointers to them.
  old.clear();
}

// Clears the input's, the selection's and the thumbnail loader's hold on the cell. The active list
// is not touched here; the caller sweeps it.
void WallLayer::ForgetCell(WallCell* cell) {
  input_.ForgetCell(cell);
  if (selectedCell_ == cell) selectedCell_ = nullptr;
  thumbnails_.Forget(cell);
}

// Loads, selection, hover and both pointer lists are let go before cells_ is cleared, since that
// deletes the cells they point to. The ads and the covered range stay; ResetAds clears those.
void WallLayer::TearDownCells() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  feed_.reset();
  thumbnails_.StopAll();
  selectedCell_ = nullptr;
  input_.ForgetHover();
  active_.clear();
  cellsByItem_.clear();
  cells_.clear();
  firstIndex_ = 0;
  // At 0 this makes UpdateLoading return early, so nothing loads while the new cells have no
  // places.
  wallHeightUnits_ = 0.0f;
  const int rows = layoutRows_ > 0 ? layoutRows_ : rows_;
  camera_.Reset(static_cast<float>(rows) * 100.0f);
  firstVisible_ = endVisible_ = 0;
  cellSpread_ = 0.0f;
  input_.ResetWheel();
  settleTime_ = 0.0;
  maxHalfFrame_ = 0.0f;
  loadFirst_ = 0;
  loadLast_ = -1;
}

// The flag mirrors membership in active_, so a repeated call adds no duplicate and needs no
// search.
void WallLayer::MarkActive(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cell->active()) return;
  cell->set_active(true);
  active_.push_back(cell);
}

// Decides whether UpdateVisibility must keep visiting the cell. Any one reason is enough: shown,
// selected, hovered, holding a layout or thumbnail, having a size, or still loading.
bool WallLayer::HoldsSomething(WallCell* cell) const {
  if (!cell->IsHidden() || cell->layout_layer() != nullptr || cell->thumbnail() != nullptr ||
      cell == selectedCell_ || cell == input_.hovered_cell()) {
    return true;
  }
  const TSSize size = cell->GetBounds().size;
  if (size.w >= FLT_EPSILON && size.h >= FLT_EPSILON) return true;
  return thumbnails_.IsLoading(cell);
}

// Finds the first cell whose centre is at or right of x, or the number of cells if there is none.
// The search needs the cells' x positions to ascend in wall order.
int WallLayer::LowerBoundX(float x) const {
  const auto it = std::lower_bound(
      cells_.begin(), cells_.end(), x,
      [](const std::unique_ptr<WallCell>& cell, float v) { return cell->GetPosition().x < v; });
  return static_cast<int>(it - cells_.begin());
}

// ---- Visibility ----

void WallLayer::HideCell(WallCell* cell) {
  cell->SetHidden(true);
  LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail);
  // With the flag cleared, UpdateVisibility reloads the images once the cell is shown again and
  // its layout is idle.
  if (VsLayoutLayer* layer = cell->layout_layer()) layer->clear_tracker_images_loaded();
  if (cell == selectedCell_) SetSelectedCell(nullptr);
  cell->ResetHighlight();
}

// Reloads images at once only if the layout is past its showing phase. An earlier one is left to
// the idle branch of UpdateVisibility.
void WallLayer::ShowCell(WallCell* cell) {
  cell->SetHidden(false);
  if (StatsLog* log = GetStatsLog()) log->IntroduceItem(cell->item(), cell->row(), cell->column());
  VsLayoutLayer* layer = cell->layout_layer();
  if (layer != nullptr && cell->state() >= WallCell::kStateThumbnail &&
      layer->phase() > VsLayoutLayer::kPhaseShowing) {
    LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail);
    layer->ReloadImages();
  }
}

// Runs over the active cells alone: hides those outside the band and shows those inside, then
// updates loading, reorders raised layers and drops idle cells from the list.
void WallLayer::UpdateVisibility(Window* window) {
  const WindowState& state = window->GetState();
  // Uses the spread measured in the last pass; a spread of 2000 widens each side by 0.01.
  const float margin = kBandMarginPerSpread * cellSpread_;
  const float a = WindowToLocal(TSPoint{-state.aspect - margin, 0.0f}).x;
  const float b = WindowToLocal(TSPoint{state.aspect + margin, 0.0f}).x;
  const float band_left = std::min(a, b);
  const float band_right = std::max(a, b);

  raisedLayers_.clear();
  // Wall order keeps the statistics in the order of the cells.
  std::sort(active_.begin(), active_.end(),
            [](const WallCell* x, const WallCell* y) { return x->index() < y->index(); });
  float spread_left = 0.0f;
  float spread_right = 0.0f;
  float max_half = 0.0f;
  // Hiding may deselect and so change frames; iterate over a copy of the
  // pointers, all of which stay alive through the pass.
  const std::vector<WallCell*> cells = active_;
  for (WallCell* cell : cells) {
    const TSSize size = cell->GetBounds().size;
    // A cell without a size is neither shown nor hidden, and does not count towards the spread.
    if (size.w < FLT_EPSILON || size.h < FLT_EPSILON) continue;
    const TSRect frame = GetCellFrame(cell);
    const float left = frame.origin.x;
    const float right = frame.origin.x + frame.size.w;
    spread_left = std::min(spread_left, left);
    spread_right = std::max(spread_right, right);
    max_half = std::max(max_half, frame.size.w * 0.5f);
    bool outside = band_left > right || band_right < left;
    VsLayoutLayer* layer = cell->layout_layer();
    // A visible cell whose layout is resizing stays shown even when its frame is out of the band.
    if (outside && !cell->IsHidden() && layer != nullptr && layer->IsResizing()) outside = false;
    if (outside) {
      if (!cell->IsHidden()) HideCell(cell);
    } else if (cell->IsHidden()) {
      ShowCell(cell);
    } else if (layer != nullptr && !layer->tracker_images_loaded() &&
               layer->phase() == VsLayoutLayer::kPhaseIdle &&
               cell->state() >= WallCell::kStateThumbnail) {
      LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail);
      layer->ReloadImages();
    }
    if (cell->GetPositionZ() > 0.001f) raisedLayers_.push_back(cell);
  }
  // Stored before UpdateLoading, which uses the widest half frame to decide where its search
  // starts.
  cellSpread_ = spread_right - spread_left;
  maxHalfFrame_ = max_half;

  UpdateLoading(window);

  if (selectedCell_ != nullptr && !fadeLayer_->IsHidden()) {
    const TSPoint p = fadeLayer_->GetPosition();
    // Places the fade just below the selected cell: with the cell at 0.05 it sits at 0.048, so the
    // sort below puts it before that cell.
    fadeLayer_->SetPosition(p.x, p.y, selectedCell_->GetPositionZ() - 0.002f);
    raisedLayers_.push_back(fadeLayer_.get());
  }
  // The stable sort leaves cells of equal height in wall order.
  std::stable_sort(raisedLayers_.begin(), raisedLayers_.end(), [](Layer* x, Layer* y) {
    return static_cast<Layer2D*>(x)->GetPositionZ() < static_cast<Layer2D*>(y)->GetPositionZ();
  });
  for (Layer* layer : raisedLayers_) {
    // A layer that has left the wall must not be added back to it.
    if (layer->GetParent() != this) continue;
    layer->RemoveFromParent();
    AddChild(layer);
  }

  // Cells that hold nothing leave the active list.
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [this](WallCell* cell) {
                                 if (HoldsSomething(cell)) return false;
                                 // Flag and list change together; otherwise MarkActive would
                                 // refuse to add the cell later.
                                 cell->set_active(false);
                                 return true;
                               }),
                active_.end());
}

// ---- Loading ----

void WallLayer::UpdateLoading(Window* window) {
  // Finds the visible cells p to q, asks the feed for the range around them, makes layouts and
  // thumbnails in the load window, and unloads what is far away.
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds == nullptr || feeds->GetFeed() == nullptr) return;
  // Until the grid is laid out every cell sits at 0 and all would count as
  // visible.
  const float view_width = camera_.view_width();
  if (wallHeightUnits_ < FLT_EPSILON || view_width <= 0.0f) return;
  const int n = static_cast<int>(cells_.size());
  // The band is built from the camera's targets, so loading runs ahead to where a scroll or zoom
  // will end. A view width of 10, a target zoom of 2 and a target x of 50 give 40 to 60.
  const float half = view_width * camera_.zoom_target() * 0.5f;
  const float target_x = camera_.scroll_target().x;
  const float band_left = target_x - half;
  const float band_right = target_x + half;

  int p = 0;
  int q = -1;
  bool found = false;
  if (layoutScale_ != 0.0f && n > 0) {
    // Cells left of this cannot reach the band: no frame is wider than the
    // widest of the last frame, and cells without a layout have no width.
    const float reach = std::max(maxHalfFrame_, cellSize_.w * 0.7f) + 1.0f;
    // With a widest half frame of 60 and a cell width of 100, the reach is max(60, 70) + 1 = 71,
    // so a band starting at 500 is searched from x = 429.
    for (int i = LowerBoundX(band_left - reach); i < n; ++i) {
      const TSRect frame = GetCellFrame(cells_[i].get());
      if (frame.origin.x + frame.size.w > band_left) {
        p = i;
        found = true;
        break;
      }
    }
    if (found) {
      q = p;
      while (q + 1 < n && GetCellFrame(cells_[q + 1].get()).origin.x <= band_right) ++q;
    }
  }
  if (found) {
    // The end is exclusive: positions 4 to 9 with a first index of 20 become 24 to 30.
    firstVisible_ = firstIndex_ + p;
    endVisible_ = firstIndex_ + q + 1;
  } else {
    firstVisible_ = endVisible_ = 0;
    p = 0;
    q = -1;
  }

  // With 3 rows this is 27 cells on each side.
  const int k = rows_ * kColumnsAround;
  if (feed_ != nullptr) {
    const IndexRange wanted{ClampToInt32(int64_t{firstVisible_} - k),
                            ClampToInt32(int64_t{endVisible_} + k)};
    // Asks only when the range differs from the last request, as this runs with each visibility
    // pass.
    if (!(feed_->requestedRange() == wanted)) feed_->LoadRange(wanted);
    // The feed may have answered at once with a new item list.
    if (static_cast<int>(cells_.size()) != n) return;
  }
  if (layoutScale_ == 0.0f) return;

  // Also the case when no cell was found: with q at -1 and k at 27, the first 27 cells are loaded.
  if (p == 0) {
    loadFirst_ = 0;
    loadLast_ = std::min(q + k, n - 1);
  } else {
    loadFirst_ = std::max(0, p - k);
    loadLast_ = std::min(q + k, n - 1);
  }
  for (int i = loadFirst_; i <= loadLast_; ++i) {
    WallCell* cell = cells_[i].get();
    cell->CreateLayoutLayer();
    MarkActive(cell);
  }
  const string16 no_referer;
  thumbnails_.LoadAround(cells_, loadFirst_, loadLast_, p, q,
                         feed_ != nullptr ? feed_->GetUrl() : no_referer);

  // Far from view, thumbnails and layouts are given up.
  for (size_t j = 0; j < active_.size(); ++j) {
    WallCell* cell = active_[j];
    // The selected cell keeps its layout however far the view moves.
    if (cell == selectedCell_) continue;
    if (cell->index() >= loadFirst_ && cell->index() <= loadLast_) continue;
    if (cell->thumbnail() == nullptr && cell->layout_layer() == nullptr) continue;
    // Being outside the load window is not enough: the frame must also be kUnloadDistance from the
    // band, so a cell near the window's edge is not unloaded and remade on small scrolls.
    const TSRect frame = GetCellFrame(cell);
    if (band_left > frame.origin.x + frame.size.w + kUnloadDistance ||
        band_right < frame.origin.x - kUnloadDistance) {
      UnloadCell(cell);
    }
  }

  // A settle time of 0 means nothing is pending. After the deadline the selected cell goes to its
  // selected state once a thumbnail layout is on screen; until then the time is kept and the check
  // repeats.
  if (settleTime_ != 0.0 && window->GetState().time > settleTime_ && selectedCell_ != nullptr) {
    VsLayoutLayer* layer = selectedCell_->layout_layer();
    const int shown = layer != nullptr ? layer->shown_display_state() : -1;
    if (shown == WallCell::kStateThumbnail || shown == WallCell::kStateThumbnailHover) {
      selectedCell_->SetState(WallCell::kStateSelected);
      settleTime_ = 0.0;
    }
  }
}

void WallLayer::UnloadCell(WallCell* cell) {
  // Hidden while the layout layer still exists, because HideCell clears a flag on it. The cell
  // stays in active_ until UpdateVisibility finds that it holds nothing.
  if (!cell->IsHidden()) HideCell(cell);
  thumbnails_.Forget(cell);
  cell->DropLayoutLayer();
}

}  // namespace tesselo
