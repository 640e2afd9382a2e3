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

// A feed whose item range the test sets; it records the ranges the wall asks
// for. Its item cap can be lifted for large walls.
class WallTestFeed : public ContentFeed {
 public:
  explicit WallTestFeed(const string16& url) : ContentFeed(kContentSourceRss, url) {}
  void LiftItemCap() { maxItems_ = UINT64_MAX; }
  // The items are the feed indices [first, first + item count).
  void SetFirstIndex(int first) {
    loadedRange_ = {first, first + static_cast<int32_t>(items_.size())};
    bounds_ = loadedRange_;
  }
  void LoadRange(const IndexRange& range) override {
    requests.push_back(range);
    requestedRange_ = range;
  }
  // The item at `at` once more at the back (the same object).
  void RepeatItem(size_t at) {
    items_.push_back(items_[at]);
    ++loadedRange_.end;
    bounds_ = loadedRange_;
  }
  // Drops items from the back.
  void Shrink(size_t count) {
    items_.resize(count);
    loadedRange_.end = loadedRange_.begin + static_cast<int32_t>(count);
    bounds_ = loadedRange_;
  }
  std::vector<IndexRange> requests;
};

class WallTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    RecordingScreenTest::SetUp();
    ShowDisplayAtOnce(controller_, true);
    wall_ = main_->content().GetWallLayer();
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://wall.example.test/f.xml");
    feed_->Initialize();
  }
  void TearDown() override {
    if (wall_ != nullptr) wall_->SetFeed(nullptr);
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

  // A feed of one item per kind from feed index `first_index` on.
  std::shared_ptr<WallTestFeed> MakeTestFeed(const std::vector<int>& kinds, int first_index = 0) {
    auto feed = std::make_shared<WallTestFeed>(u"http://wall.example.test/t" +
                                               Utf8ToUtf16(std::to_string(nextFeed_++)));
    feed->Initialize();
    for (int kind : kinds) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = u"g" + Utf8ToUtf16(std::to_string(nextGuid_++));
      item->kind_ = kind;
      feed->AddItem(item, feed->GetUrl(), true);
    }
    feed->SetFirstIndex(first_index);
    return feed;
  }

  // The wall shows a feed of one item per kind, from feed index
  // `first_index` on, laid out; returns the cells (owned by the wall).
  std::vector<WallCell*> GiveCells(const std::vector<int>& kinds, int first_index = 0) {
    wall_->SetFeed(MakeTestFeed(kinds, first_index));
    wall_->LayoutIfNeeded();
    wall_->LayoutCells();
    std::vector<WallCell*> raw;
    for (const auto& cell : wall_->cells()) raw.push_back(cell.get());
    return raw;
  }
  std::vector<WallCell*> GiveCells(size_t count, int first_index = 0) {
    return GiveCells(std::vector<int>(count, 0), first_index);
  }

  WallLayer* wall_ = nullptr;
  ContentFeedPtr feed_;
  int nextGuid_ = 0;
  int nextFeed_ = 0;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_WALL_TEST_SUPPORT_H_
