// What the wall's tests share: an open controller on a recording window
// showing the wall, and cells made for items of a feed built in memory.
#ifndef VISTRAMA_TESTS_SCREEN_WALL_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_WALL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"
#include "screen/recording_screen_fixture.h"

namespace tesselo {
namespace testing_support {

class WallTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    RecordingScreenTest::SetUp();
    ShowDisplayAtOnce(controller_, true);
    wall_ = main_->content_.GetWallLayer();
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://wall.example.test/f.xml");
    feed_->Initialize();
  }
  void TearDown() override {
    if (wall_ != nullptr) wall_->SetCellsForTesting({}, 0);
    RemovePreference(WallLayer::kRowsKey);
    RemovePreference(WallLayer::kTiltKey);
    RemovePreference(WallLayer::kZoomKey);
    RemovePreference(WallLayer::kViscosityKey);
    RecordingScreenTest::TearDown();
  }

  // An item of the test feed; kind 1 is an advertisement.
  ContentItemPtr MakeItem(int kind = 0) {
    auto item = std::make_shared<ContentItem>(feed_);
    item->guid_ = u"g" + Utf8ToUtf16(std::to_string(nextGuid_++));
    item->kind_ = kind;
    return item;
  }

  // The controller shows a feed of one item "a", which it returns.
  ContentItemPtr ShowFeedOfOneItem() {
    auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://one.example.test/f");
    feed->Initialize();
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = u"a";
    feed->AddItem(item, feed->GetUrl(), true);
    feed->SetCompleteRange();
    feeds_->SetFeed(feed);
    return item;
  }

  // The wall takes one cell per kind, from feed index `first_index` on, and
  // lays them out; returns the cells (owned by the wall).
  std::vector<WallCell*> GiveCells(const std::vector<int>& kinds, int first_index = 0) {
    std::vector<std::unique_ptr<WallCell>> cells;
    std::vector<WallCell*> raw;
    for (int kind : kinds) {
      cells.push_back(std::make_unique<WallCell>(wall_, MakeItem(kind)));
      raw.push_back(cells.back().get());
    }
    wall_->SetCellsForTesting(std::move(cells), first_index);
    wall_->LayoutCells();
    return raw;
  }
  std::vector<WallCell*> GiveCells(size_t count, int first_index = 0) {
    return GiveCells(std::vector<int>(count, 0), first_index);
  }

  WallLayer* wall_ = nullptr;
  ContentFeedPtr feed_;
  int nextGuid_ = 0;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_WALL_TEST_SUPPORT_H_
