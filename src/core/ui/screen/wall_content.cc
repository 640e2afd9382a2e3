// The wall's cells from its feed: which items get a cell, the ad columns,
// reuse of cells across feed updates, visibility each frame, thumbnail loads
// from the centre out and unloading far from view.
//
// Invariants: cells_ holds one cell per placed item in wall order and each
// cell's index() is its position; cellsByItem_ holds the same cells sorted
// by item object, then position; active_ holds exactly the cells whose active() flag is set, and
// every cell that is shown or holds a layout layer, a thumbnail or a slot is
// in it; a slot's cell is one of cells_. The covered range lies within the
// feed's item range once the cells are made.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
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
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

// Columns the feed is asked for, and thumbnails loaded, on each side of the
// visible range.
constexpr int kColumnsAround = 9;
// The band of the visibility pass is widened by this share of the cell
// spread on each side.
constexpr float kBandMarginPerSpread = 0.000005f;

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

StatsLog* WallLayer::GetStatsLog() const { return uiController_->GetStatsLog(); }

void WallLayer::LogItem(WallCell* cell, ItemEventType type) {
  if (StatsLog* log = GetStatsLog()) log->LogItemEvent(cell->item(), type);
}

// ---- Ads ----

int WallLayer::GetAdPeriod() const {
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  if (config == nullptr || rows_ <= 0) return 0;
  const int64_t period =
      int64_t{config->GetAdColumnSpacing()} * rows_ - config->GetAdRowCount(rows_);
  return static_cast<int>(std::clamp<int64_t>(period, -1, INT32_MAX));
}

bool WallLayer::AdsEnabled() const {
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  return config != nullptr && config->HasAds() && config->GetAdColumnSpacing() > 0 &&
         GetAdPeriod() > 0;
}

void WallLayer::GetMissingAdColumns(int* before, int* after) const {
  *before = 0;
  *after = 0;
  const int period = GetAdPeriod();
  if (feed_ == nullptr || period <= 0) return;
  const IndexRange& range = feed_->loadedRange();
  *before = static_cast<int>(std::max<int64_t>(0, int64_t{coveredFirst_} - range.begin) / period);
  *after = static_cast<int>(std::max<int64_t>(0, int64_t{range.end} - coveredEnd_) / period);
}

void WallLayer::TakeAdColumns() {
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
      for (auto it = column.rbegin(); it != column.rend(); ++it) {
        if (*it != nullptr) ads_.push_front(*it);
      }
      coveredFirst_ = ClampToInt32(int64_t{coveredFirst_} - period);
      --before;
    }
  }
}

void WallLayer::ResetAds() {
  adFeed_.reset();
  if (adRequest_ != nullptr) {
    AdRequest* request = adRequest_;
    adRequest_ = nullptr;
    request->Destroy();
  }
  ads_.clear();
  coveredFirst_ = 0;
  coveredEnd_ = 0;
}

void WallLayer::OnAdsAvailable(AdRequest* request) {
  if (request != adRequest_) return;
  const ContentFeedPtr feed = feed_;
  SetFeed(feed);
  FeedController* feeds = uiController_->GetFeedController();
  const ContentItemPtr selected = feeds != nullptr ? feeds->GetSelectedItem() : nullptr;
  if (selected != nullptr && (selectedCell_ == nullptr || selectedCell_->item() != selected)) {
    ShowItem(selected);
  }
}

// ---- Cells ----

namespace {

bool ItemBefore(const WallCell* cell, const ContentItem* item) {
  return std::less<const ContentItem*>()(cell->item().get(), item);
}

bool ItemAfter(const ContentItem* item, const WallCell* cell) {
  return std::less<const ContentItem*>()(item, cell->item().get());
}

}  // namespace

WallCell* WallLayer::GetCellForItem(const ContentItemPtr& item) const {
  if (item == nullptr) return nullptr;
  const auto it =
      std::lower_bound(cellsByItem_.begin(), cellsByItem_.end(), item.get(), ItemBefore);
  return it != cellsByItem_.end() && (*it)->item() == item ? *it : nullptr;
}

void WallLayer::TakeOrMakeCell(const ContentItemPtr& item, OldCells* old) {
  if (item == nullptr) return;
  std::unique_ptr<WallCell> cell;
  // The item's cells in old position order; those taken come first.
  const auto first =
      std::lower_bound(old->byItem.begin(), old->byItem.end(), item.get(), ItemBefore);
  const auto last = std::upper_bound(first, old->byItem.end(), item.get(), ItemAfter);
  size_t lo = static_cast<size_t>(first - old->byItem.begin());
  size_t hi = static_cast<size_t>(last - old->byItem.begin());
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (old->taken[mid]) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < static_cast<size_t>(last - old->byItem.begin())) {
    old->taken[lo] = true;
    cell = std::move(old->owned[static_cast<size_t>(old->byItem[lo]->index())]);
  } else {
    cell = std::make_unique<WallCell>(this, item);
  }
  cell->set_index(static_cast<int>(cells_.size()));
  cells_.push_back(std::move(cell));
}

void WallLayer::SetFeed(const ContentFeedPtr& feed) {
  FeedController* feeds = uiController_->GetFeedController();
  const ContentFeedPtr current = feeds != nullptr ? feeds->GetFeed() : nullptr;
  if (current != adFeed_) {
    ResetAds();
    adFeed_ = current;
  }
  if (rows_ <= 0) rows_ = GetRows();

  const bool changed = feed != feed_;
  if (changed) {
    TearDownCells();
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

  if (feed_ != nullptr) {
    const IndexRange range = feed_->loadedRange();
    if (adRequest_ != nullptr) {
      int before = 0;
      int after = 0;
      GetMissingAdColumns(&before, &after);
      if (before + after != 0 && adRequest_->GetAvailableColumns() == 0 &&
          !adRequest_->IsExhausted()) {
        adRequest_->RequestAds(before + after);
        return;
      }
      if (coveredFirst_ != range.begin || coveredEnd_ != range.end) TakeAdColumns();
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
    coveredEnd_ = std::clamp(coveredEnd_, coveredFirst_, std::max(coveredFirst_, range.end));
  }

  // The cells so far, each kept by its position until an item takes it.
  OldCells old;
  old.owned = std::move(cells_);
  old.byItem = std::move(cellsByItem_);
  old.taken.assign(old.byItem.size(), false);
  cells_.clear();
  cellsByItem_.clear();

  if (feed_ != nullptr && rows_ > 0) {
    firstIndex_ = coveredFirst_;
    const std::vector<ContentItemPtr>& items = feed_->items();
    const int64_t feed_first = feed_->loadedRange().begin;
    auto feed_item = [&](int i) -> ContentItemPtr {
      const int64_t at = int64_t{i} - feed_first;
      if (at < 0 || at >= static_cast<int64_t>(items.size())) return nullptr;
      return items[static_cast<size_t>(at)];
    };
    FargroveFeedConfig* config = uiController_->GetFeedConfig();
    const bool ads = AdsEnabled();
    const int spacing = ads ? config->GetAdColumnSpacing() : 1;
    const string16& feed_url = feed_->GetUrl();
    cells_.reserve(static_cast<size_t>(coveredEnd_ - coveredFirst_) + ads_.size());
    int col = firstIndex_ / rows_;
    int r = std::abs(firstIndex_ % rows_);
    size_t used = 0;
    int i = coveredFirst_;
    while (i < coveredEnd_) {
      if (ads && r == 0 && (col + 1) % spacing == 0) {
        const std::vector<int> ad_rows = config->GetAdRows(col, rows_);
        for (int slot = 0; slot < rows_ && i < coveredEnd_; ++slot) {
          const bool ad_row = std::find(ad_rows.begin(), ad_rows.end(), slot) != ad_rows.end();
          if (used >= ads_.size() || !ad_row) {
            TakeOrMakeCell(feed_item(i++), &old);
          } else {
            const ContentItemPtr& ad = ads_[used++];
            ad->pageUrl_ = feed_url;
            TakeOrMakeCell(ad, &old);
          }
        }
        ++col;
      }
      if (ads && ++r == rows_) {
        r = 0;
        ++col;
      }
      if (i < coveredEnd_) TakeOrMakeCell(feed_item(i++), &old);
    }
  }

  cellsByItem_.reserve(cells_.size());
  for (const std::unique_ptr<WallCell>& cell : cells_) cellsByItem_.push_back(cell.get());
  std::sort(cellsByItem_.begin(), cellsByItem_.end(), [](const WallCell* a, const WallCell* b) {
    const ContentItem* x = a->item().get();
    const ContentItem* y = b->item().get();
    return x != y ? std::less<const ContentItem*>()(x, y) : a->index() < b->index();
  });

  // Cells of items that left: out of every list, then deleted.
  for (std::unique_ptr<WallCell>& cell : old.owned) {
    if (cell == nullptr) continue;
    if (hoveredCell_ == cell.get()) hoveredCell_ = nullptr;
    if (selectedCell_ == cell.get()) selectedCell_ = nullptr;
    FreeSlot(cell.get());
    cell->set_index(-1);
  }
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [](WallCell* cell) { return cell->index() < 0; }),
                active_.end());
  old.owned.clear();

  LayoutCells();

  if (changed && feed_ != nullptr && feeds != nullptr) {
    if (const ContentItemPtr selected = feeds->GetSelectedItem()) {
      SetSelectedCell(GetCellForItem(selected));
    }
  }
  InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr();
  fadeLayer_->set_active(mgr != nullptr && mgr->IsInteractive());
}

void WallLayer::TearDownCells() {
  feed_.reset();
  for (LoaderSlot& slot : slots_) {
    slot.cell = nullptr;
    slot.loader->Stop();
  }
  selectedCell_ = nullptr;
  hoveredCell_ = nullptr;
  active_.clear();
  cellsByItem_.clear();
  cells_.clear();
  firstIndex_ = 0;
  viewWidth_ = 0.0f;
  wallHeightUnits_ = 0.0f;
  tilt_ = 0.0f;
  scroll_.x = RubberBand(false, 0.0f);
  scroll_.y = 0.0f;
  scrollTarget_.y = 0.0f;
  const int rows = layoutRows_ > 0 ? layoutRows_ : rows_;
  slideIn_ = static_cast<float>(rows) * 100.0f;
  scrollTarget_.x = scroll_.x + slideIn_;
  zoom_ = zoomTarget_ = baseZoom_;
  firstVisible_ = endVisible_ = 0;
  nudge_ = nudgeTarget_ = 0.0f;
  cellSpread_ = 0.0f;
  wheelSum_ = 0.0f;
  settleTime_ = 0.0;
  maxHalfFrame_ = 0.0f;
  loadFirst_ = 0;
  loadLast_ = -1;
}

void WallLayer::FreeSlot(WallCell* cell) {
  for (LoaderSlot& slot : slots_) {
    if (slot.cell == cell) {
      slot.cell = nullptr;
      slot.loader->Stop();
    }
  }
}

std::vector<WallCell*> WallLayer::GetLoadingCells() const {
  std::vector<WallCell*> out;
  for (const LoaderSlot& slot : slots_) out.push_back(slot.cell);
  return out;
}

void WallLayer::MarkActive(WallCell* cell) {
  if (cell->active()) return;
  cell->set_active(true);
  active_.push_back(cell);
}

bool WallLayer::HoldsSomething(WallCell* cell) const {
  if (!cell->IsHidden() || cell->layout_layer() != nullptr || cell->thumbnail() != nullptr ||
      cell == selectedCell_ || cell == hoveredCell_) {
    return true;
  }
  const TSSize size = cell->GetBounds().size;
  if (size.w >= FLT_EPSILON && size.h >= FLT_EPSILON) return true;
  for (const LoaderSlot& slot : slots_) {
    if (slot.cell == cell) return true;
  }
  return false;
}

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
  if (VsLayoutLayer* layer = cell->layout_layer()) layer->clear_tracker_images_loaded();
  if (cell == selectedCell_) SetSelectedCell(nullptr);
  cell->ResetHighlight();
}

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

void WallLayer::UpdateVisibility(Window* window) {
  const WindowState& state = window->GetState();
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
    if (size.w < FLT_EPSILON || size.h < FLT_EPSILON) continue;
    const TSRect frame = GetCellFrame(cell);
    const float left = frame.origin.x;
    const float right = frame.origin.x + frame.size.w;
    spread_left = std::min(spread_left, left);
    spread_right = std::max(spread_right, right);
    max_half = std::max(max_half, frame.size.w * 0.5f);
    bool outside = band_left > right || band_right < left;
    VsLayoutLayer* layer = cell->layout_layer();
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
  cellSpread_ = spread_right - spread_left;
  maxHalfFrame_ = max_half;

  UpdateLoading(window);

  if (selectedCell_ != nullptr && !fadeLayer_->IsHidden()) {
    const TSPoint p = fadeLayer_->GetPosition();
    fadeLayer_->SetPosition(p.x, p.y, selectedCell_->GetPositionZ() - 0.002f);
    raisedLayers_.push_back(fadeLayer_.get());
  }
  std::stable_sort(raisedLayers_.begin(), raisedLayers_.end(), [](Layer* x, Layer* y) {
    return static_cast<Layer2D*>(x)->GetPositionZ() < static_cast<Layer2D*>(y)->GetPositionZ();
  });
  for (Layer* layer : raisedLayers_) {
    if (layer->GetParent() != this) continue;
    layer->RemoveFromParent();
    AddChild(layer);
  }

  // Cells that hold nothing leave the active list.
  active_.erase(std::remove_if(active_.begin(), active_.end(),
                               [this](WallCell* cell) {
                                 if (HoldsSomething(cell)) return false;
                                 cell->set_active(false);
                                 return true;
                               }),
                active_.end());
}

// ---- Loading ----

void WallLayer::UpdateLoading(Window* window) {
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds == nullptr || feeds->GetFeed() == nullptr) return;
  // Until the grid is laid out every cell sits at 0 and all would count as
  // visible.
  if (wallHeightUnits_ < FLT_EPSILON || viewWidth_ <= 0.0f) return;
  const int n = static_cast<int>(cells_.size());
  const float half = viewWidth_ * zoomTarget_ * 0.5f;
  const float band_left = scrollTarget_.x - half;
  const float band_right = scrollTarget_.x + half;

  int p = 0;
  int q = -1;
  bool found = false;
  if (layoutScale_ != 0.0f && n > 0) {
    // Cells left of this cannot reach the band: no frame is wider than the
    // widest of the last frame, and cells without a layout have no width.
    const float reach = std::max(maxHalfFrame_, cellSize_.w * 0.7f) + 1.0f;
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
    firstVisible_ = firstIndex_ + p;
    endVisible_ = firstIndex_ + q + 1;
  } else {
    firstVisible_ = endVisible_ = 0;
    p = 0;
    q = -1;
  }

  const int k = rows_ * kColumnsAround;
  if (feed_ != nullptr) {
    const IndexRange wanted{ClampToInt32(int64_t{firstVisible_} - k),
                            ClampToInt32(int64_t{endVisible_} + k)};
    if (!(feed_->requestedRange() == wanted)) feed_->LoadRange(wanted);
    // The feed may have answered at once with a new item list.
    if (static_cast<int>(cells_.size()) != n) return;
  }
  if (layoutScale_ == 0.0f) return;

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
  if (loadLast_ >= loadFirst_) {
    if (p == 0) {
      for (int i = 0; i <= loadLast_; ++i) {
        if (!StartThumbnailLoad(cells_[i].get())) break;
      }
    } else {
      const int c = (p + q) / 2;
      if (c >= loadFirst_ && c <= loadLast_ && StartThumbnailLoad(cells_[c].get())) {
        const int reach = std::min(c - loadFirst_, loadLast_ - c);
        for (int d = 1; d <= reach; ++d) {
          if (!StartThumbnailLoad(cells_[c + d].get())) break;
          if (!StartThumbnailLoad(cells_[c - d].get())) break;
        }
      }
    }
  }

  // Far from view, thumbnails and layouts are given up.
  for (size_t j = 0; j < active_.size(); ++j) {
    WallCell* cell = active_[j];
    if (cell == selectedCell_) continue;
    if (cell->index() >= loadFirst_ && cell->index() <= loadLast_) continue;
    if (cell->thumbnail() == nullptr && cell->layout_layer() == nullptr) continue;
    const TSRect frame = GetCellFrame(cell);
    if (band_left > frame.origin.x + frame.size.w + kUnloadDistance ||
        band_right < frame.origin.x - kUnloadDistance) {
      UnloadCell(cell);
    }
  }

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
  if (!cell->IsHidden()) HideCell(cell);
  FreeSlot(cell);
  cell->DropLayoutLayer();
}

bool WallLayer::StartThumbnailLoad(WallCell* cell) {
  if (cell->state() == WallCell::kStateNone) {
    cell->SetState(WallCell::kStatePlaceholder);
    cell->UpdateLayout();
  }
  if (cell->thumbnail() != nullptr) return true;
  LoaderSlot* free_slot = nullptr;
  for (LoaderSlot& slot : slots_) {
    if (slot.cell == cell) return true;
    if (slot.cell == nullptr && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot == nullptr) return false;
  MarkActive(cell);
  free_slot->cell = cell;
  free_slot->loader->set_max_size(GetMaxThumbnailSize());
  const string16 referer = feed_ != nullptr ? feed_->GetUrl() : string16();
  // A cached image answers at once, through OnThumbnailLoaded.
  free_slot->loader->Load(cell->item()->GetThumbnailUrls(), referer);
  return true;
}

void WallLayer::OnThumbnailLoaded(ImageLoaderBase* loader) {
  if (loader->state() != ImageLoaderBase::kLoaderLoaded &&
      loader->state() != ImageLoaderBase::kLoaderFailed) {
    return;
  }
  for (LoaderSlot& slot : slots_) {
    if (slot.loader.get() != loader || slot.cell == nullptr) continue;
    WallCell* cell = slot.cell;
    BitmapPtr bitmap = slot.loader->bitmap();
    if (bitmap == nullptr) bitmap = Bitmap::Load(string16(), 0);
    cell->SetThumbnail(bitmap);
    if (cell->state() == WallCell::kStatePlaceholder) cell->SetState(WallCell::kStateThumbnail);
    slot.cell = nullptr;
    slot.loader->Stop();
    return;
  }
}

}  // namespace tesselo
