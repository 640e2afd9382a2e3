// Invariants of a plan: every old position appears at most once among the
// sources and exactly once in sources or dropped; a source holds the same
// item object as its new position.
#include "core/ui/screen/wall_cell_plan.h"

#include <algorithm>
#include <functional>

#include "core/ui/screen/fargrove_feed_config.h"

namespace tesselo {

namespace {

bool Before(const ContentItem* a, const ContentItem* b) {
  return std::less<const ContentItem*>()(a, b);
}

}  // namespace

WallCellPlan PlanWallCells(std::span<const ContentItemPtr> old_items,
                           std::span<const ContentItemPtr> new_items) {
  WallCellPlan plan;
  plan.source.resize(new_items.size(), WallCellPlan::kMake);
  // Over a common prefix each item keeps the cell at its own position: every
  // earlier cell of the same item is kept by an earlier position.
  size_t prefix = 0;
  while (prefix < old_items.size() && prefix < new_items.size() &&
         old_items[prefix] == new_items[prefix]) {
    plan.source[prefix] = static_cast<int>(prefix);
    ++prefix;
  }

  // The rest of the old positions, by item object, then position; those of
  // an item kept so far come first in its run.
  struct Old {
    const ContentItem* item;
    int position;
  };
  std::vector<Old> by_item;
  by_item.reserve(old_items.size() - prefix);
  for (size_t i = prefix; i < old_items.size(); ++i) {
    by_item.push_back(Old{old_items[i].get(), static_cast<int>(i)});
  }
  std::sort(by_item.begin(), by_item.end(), [](const Old& a, const Old& b) {
    return a.item != b.item ? Before(a.item, b.item) : a.position < b.position;
  });
  std::vector<bool> kept(by_item.size(), false);
  if (!by_item.empty()) {
    for (size_t i = prefix; i < new_items.size(); ++i) {
      const ContentItem* item = new_items[i].get();
      const auto first = std::lower_bound(
          by_item.begin(), by_item.end(), item,
          [](const Old& old, const ContentItem* v) { return Before(old.item, v); });
      const auto last = std::upper_bound(
          first, by_item.end(), item,
          [](const ContentItem* v, const Old& old) { return Before(v, old.item); });
      // The first of the run not kept yet.
      size_t lo = static_cast<size_t>(first - by_item.begin());
      size_t hi = static_cast<size_t>(last - by_item.begin());
      const size_t end = hi;
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (kept[mid]) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      if (lo < end) {
        kept[lo] = true;
        plan.source[i] = by_item[lo].position;
      }
    }
  }

  std::vector<bool> old_kept(old_items.size(), false);
  for (const int position : plan.source) {
    if (position != WallCellPlan::kMake) old_kept[static_cast<size_t>(position)] = true;
  }
  for (size_t i = prefix; i < old_items.size(); ++i) {
    if (!old_kept[i]) plan.dropped.push_back(static_cast<int>(i));
  }
  return plan;
}

WallItems ArrangeWallItems(const WallItemSource& source) {
  WallItems out;
  const int rows = source.rows;
  if (rows <= 0 || source.coveredEnd <= source.coveredFirst) return out;
  const std::deque<ContentItemPtr> no_ads;
  const std::deque<ContentItemPtr>& ads = source.ads != nullptr ? *source.ads : no_ads;
  const FargroveFeedConfig* config = source.adConfig;
  const bool place_ads = config != nullptr;
  out.items.reserve(static_cast<size_t>(source.coveredEnd - source.coveredFirst) +
                    (place_ads ? ads.size() : 0));
  auto add_feed_item = [&](int i) {
    const int64_t at = int64_t{i} - source.feedFirst;
    if (at < 0 || at >= static_cast<int64_t>(source.feedItems.size())) return;
    if (const ContentItemPtr& item = source.feedItems[static_cast<size_t>(at)]) {
      out.items.push_back(item);
    }
  };
  auto add_ad = [&](const ContentItemPtr& ad) {
    if (ad != nullptr) out.items.push_back(ad);
  };

  const int spacing = place_ads ? config->GetAdColumnSpacing() : 1;
  int col = source.coveredFirst / rows;
  int r = std::abs(source.coveredFirst % rows);
  int i = source.coveredFirst;
  while (i < source.coveredEnd) {
    if (place_ads && r == 0 && (col + 1) % spacing == 0) {
      const std::vector<int> ad_rows = config->GetAdRows(col, rows);
      for (int slot = 0; slot < rows && i < source.coveredEnd; ++slot) {
        const bool ad_row = std::find(ad_rows.begin(), ad_rows.end(), slot) != ad_rows.end();
        if (out.adsUsed >= ads.size() || !ad_row) {
          add_feed_item(i++);
        } else {
          add_ad(ads[out.adsUsed++]);
        }
      }
      ++col;
    }
    if (place_ads && ++r == rows) {
      r = 0;
      ++col;
    }
    if (i < source.coveredEnd) add_feed_item(i++);
  }
  return out;
}

}  // namespace tesselo
