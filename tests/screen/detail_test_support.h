// What the detail view's tests share: the lower bar's detail parts in a
// made-up atlas (installed before the controller builds its bars), the
// engine's string table, and feeds of plain items built in memory.
#ifndef VISTRAMA_TESTS_SCREEN_DETAIL_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_DETAIL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/detail_controls_layer.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/thumbstrip_layer.h"
#include "screen/nav_bar_test_support.h"
#include "screen/wall_test_support.h"
#include "ui/toolkit_fixture.h"

namespace tesselo::testing_support {

// The wall fixture with the detail parts and the string table in place.
class DetailBarsTest : public WallTest {
 protected:
  void SetUp() override {
    for (const char* name : {"ln.prev", "ln.next", "ln.play", "ln.pause", "ln.pageskip"}) {
      atlas_.Add(name, {32, 28});
      atlas_.Add(std::string(name) + ".dn", {32, 28});
    }
    atlas_.Add("cell.glow", {40, 40});
    atlas_.Add("cell.shadow", {40, 40});
    ASSERT_TRUE(LoadEngineStrings());
    WallTest::SetUp();
    lower_ = main_->hud().GetLowerNav();
    controls_ = lower_->detail_controls();
    strip_ = lower_->thumbstrip();
  }
  // A feed of plain items (kind 1: an advertisement) named by guid.
  std::shared_ptr<WallTestFeed> FeedOf(const std::vector<std::string>& guids,
                                       const std::vector<int>& kinds = {}, int first_index = 0) {
    auto feed = std::make_shared<WallTestFeed>(u"http://detail.example.test/t" +
                                               Utf8ToUtf16(std::to_string(nextFeed_++)));
    feed->Initialize();
    for (size_t i = 0; i < guids.size(); ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = Utf8ToUtf16(guids[i]);
      item->kind_ = i < kinds.size() ? kinds[i] : 0;
      feed->AddItem(item, feed->GetUrl(), true);
    }
    feed->SetFirstIndex(first_index);
    return feed;
  }
  std::shared_ptr<WallTestFeed> FeedOfCount(int count) {
    std::vector<std::string> guids;
    for (int i = 0; i < count; ++i) guids.push_back("i" + std::to_string(i));
    return FeedOf(guids);
  }
  std::string Selected() const {
    const ContentItemPtr item = feeds_->GetSelectedItem();
    return item != nullptr ? Narrow(item->guid_) : "none";
  }

  FakeAtlas atlas_;
  LowerNavLayer* lower_ = nullptr;
  DetailControlsLayer* controls_ = nullptr;
  ThumbstripLayer* strip_ = nullptr;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SCREEN_DETAIL_TEST_SUPPORT_H_
