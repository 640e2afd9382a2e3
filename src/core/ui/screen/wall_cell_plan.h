// What a feed update does to the wall's cells: the items in wall order, ads
// placed in their columns, and which cells are kept, made and dropped.
// Pure functions of their inputs, for any thread; the wall applies the
// result on the main thread.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_CELL_PLAN_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_CELL_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/feeds/content_item.h"

namespace tesselo {

class FargroveFeedConfig;

// The cells of a new item list. Positions are indices into the old and new
// item lists.
struct WallCellPlan {
  static constexpr int kMake = -1;
  // For each new position, the old position whose cell it keeps, or kMake.
  std::vector<int> source;
  // Old positions whose cells no new item keeps, ascending.
  std::vector<int> dropped;
};

// Each new item keeps the first cell of the same item object (by identity)
// that no earlier new item kept, in old order; without one a cell is made.
// An item shown twice so keeps both its cells in their order. Work outside
// the lists' common prefix is O(n log n) in what follows it.
WallCellPlan PlanWallCells(std::span<const ContentItemPtr> old_items,
                           std::span<const ContentItemPtr> new_items);

// What the wall's item list is made from. Indices are feed indices; the
// caller keeps everything pointed to.
struct WallItemSource {
  // The feed's loaded items, the first at feed index `feedFirst`.
  std::span<const ContentItemPtr> feedItems;
  int64_t feedFirst = 0;
  // The range the wall covers, ads' share included; indices outside the
  // loaded items give no cell.
  int coveredFirst = 0;
  int coveredEnd = 0;
  // Above 0.
  int rows = 1;
  // Ads in the order they are placed; null or empty: none left.
  const std::deque<ContentItemPtr>* ads = nullptr;
  // Its ad columns are placed when not null: the caller passes one only when
  // ads are enabled (positive spacing and period).
  const FargroveFeedConfig* adConfig = nullptr;
};

struct WallItems {
  // Wall order: column by column, the covered range's first item at the
  // first position; no null items.
  std::vector<ContentItemPtr> items;
  // The ads placed: the first adsUsed of the source's ads.
  size_t adsUsed = 0;
};

// With an ad configuration, every column-spacing-th wall column (counted
// from the column of feed index 0) is an ad column: its ad rows hold the next
// ads while there are some, its other rows (and all of them once the ads run
// out) the next feed items.
WallItems ArrangeWallItems(const WallItemSource& source);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_CELL_PLAN_H_
