// The plan of a feed update: which cells the new item list keeps, makes and
// drops, and the item list itself with ads placed in their columns.
#include "core/ui/screen/wall_cell_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/ui/screen/fargrove_feed_config.h"

namespace tesselo {
namespace {

using Placement = ClientConfig_FeedConfig_AdPlacement;

// One item object per letter: the same letter is the same object.
class Items {
 public:
  std::vector<ContentItemPtr> Of(const std::string& letters) {
    std::vector<ContentItemPtr> out;
    for (char c : letters) {
      ContentItemPtr& item = byLetter_[c];
      if (item == nullptr) item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
      out.push_back(item);
    }
    return out;
  }

 private:
  std::map<char, ContentItemPtr> byLetter_;
};

TEST(WallCellPlanTest, KeepsMakesAndDropsCells) {
  struct Row {
    const char* name;
    std::string before;
    std::string after;
    // New position, old position.
    std::vector<std::pair<int, int>> kept;
    std::vector<int> made;
    std::vector<int> dropped;
  };
  const Row rows[] = {
      {"same feed", "abcd", "abcd", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {}, {}},
      {"feed grown", "abcd", "abcdef", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {4, 5}, {}},
      {"feed shrunk", "abcdef", "abc", {{0, 0}, {1, 1}, {2, 2}}, {}, {3, 4, 5}},
      {"items reordered", "abcd", "dbca", {{0, 3}, {1, 1}, {2, 2}, {3, 0}}, {}, {}},
      {"new feed", "abcd", "wxyz", {}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"items before the old ones", "abc", "zabc", {{1, 0}, {2, 1}, {3, 2}}, {0}, {}},
      {"one item replaced", "abcd", "abxd", {{0, 0}, {1, 1}, {3, 3}}, {2}, {2}},
      // An item shown twice keeps both its cells, the first one first.
      {"item twice, kept twice", "abca", "aab", {{0, 0}, {1, 3}, {2, 1}}, {}, {2}},
      {"item twice, one cell", "ab", "bab", {{0, 1}, {1, 0}}, {2}, {}},
      {"from no cells", "", "ab", {}, {0, 1}, {}},
      {"to no cells", "ab", "", {}, {}, {0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Items items;
    const std::vector<ContentItemPtr> before = items.Of(row.before);
    const std::vector<ContentItemPtr> after = items.Of(row.after);
    const WallCellPlan plan = PlanWallCells(before, after);

    ASSERT_EQ(plan.source.size(), after.size());
    std::vector<std::pair<int, int>> kept;
    std::vector<int> made;
    for (size_t i = 0; i < plan.source.size(); ++i) {
      const int source = plan.source[i];
      if (source == WallCellPlan::kMake) {
        made.push_back(static_cast<int>(i));
      } else {
        kept.emplace_back(static_cast<int>(i), source);
        // A kept cell shows the same item object.
        EXPECT_EQ(before[static_cast<size_t>(source)], after[i]);
      }
    }
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(made, row.made);
    EXPECT_EQ(plan.dropped, row.dropped);
  }
}

TEST(WallCellPlanTest, ArrangesFeedItemsAndAdColumns) {
  struct Row {
    const char* name;
    // Feed items loaded, at feed indices [0, loaded).
    int loaded;
    int coveredFirst;
    int coveredEnd;
    int rows;
    // Ad columns every `spacing` columns, all rows; 0: no ad configuration.
    int spacing;
    int ads;
    // "f" for a feed item, "A" for an ad, in wall order.
    std::string kinds;
    size_t adsUsed;
  };
  const Row rows[] = {
      {"no ads", 10, 0, 6, 2, 0, 4, "ffffff", 0},
      {"an ad column every third column", 10, 0, 10, 2, 3, 4, "ffffAAffffAAff", 4},
      {"the ads run out", 10, 0, 10, 2, 3, 1, "ffffAffffff", 1},
      {"covered beyond the loaded items", 6, -2, 8, 2, 0, 0, "ffffff", 0},
      {"from the second row", 10, 3, 8, 2, 3, 2, "fAAffff", 2},
      {"nothing covered", 10, 4, 4, 2, 3, 2, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ContentItemPtr> feed;
    for (int i = 0; i < row.loaded; ++i) {
      feed.push_back(std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>()));
    }
    std::deque<ContentItemPtr> ads;
    for (int i = 0; i < row.ads; ++i) {
      auto ad = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
      ad->kind_ = 1;
      ads.push_back(ad);
    }
    FargroveFeedConfig config;
    Placement placement;
    placement.set_placement_mode(Placement::kAllRows);
    placement.set_column_spacing(row.spacing);
    config.set_ad_placement(placement);

    WallItemSource source;
    source.feedItems = feed;
    source.feedFirst = 0;
    source.coveredFirst = row.coveredFirst;
    source.coveredEnd = row.coveredEnd;
    source.rows = row.rows;
    source.ads = &ads;
    source.adConfig = row.spacing != 0 ? &config : nullptr;
    const WallItems arranged = ArrangeWallItems(source);

    std::string kinds;
    for (const ContentItemPtr& item : arranged.items) kinds += item->kind_ == 1 ? 'A' : 'f';
    EXPECT_EQ(kinds, row.kinds);
    EXPECT_EQ(arranged.adsUsed, row.adsUsed);
    // Feed items keep the feed's order.
    size_t next = static_cast<size_t>(std::max(0, row.coveredFirst));
    for (const ContentItemPtr& item : arranged.items) {
      if (item->kind_ == 1) continue;
      ASSERT_LT(next, feed.size());
      EXPECT_EQ(item, feed[next++]);
    }
  }
}

}  // namespace
}  // namespace tesselo
