// What the feed controller's tests share: an open controller on an offscreen
// window showing the wall, the feed events it emits, and feeds built in
// memory.
#ifndef VISTRAMA_TESTS_SCREEN_FEED_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_FEED_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/utf.h"
#include "core/render/recording_stats_log.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "screen/screen_test_support.h"

namespace tesselo {
namespace testing_support {

class FeedEventLog : public sigslot::has_slots<> {
 public:
  void OnEvent(FeedController*, FeedController::FeedEvent event) { events.push_back(event); }
  std::vector<int> events;
};

class FeedControllerTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    ASSERT_TRUE(controller_->Open(nullptr));
    // The wall at once: selections wait while the display switches.
    ShowDisplayAtOnce(controller_, true);
    feeds_ = controller_->GetFeedController();
    feeds_->feedEvent_.connect(&events_, &FeedEventLog::OnEvent);
    log_ = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
  }
  void TearDown() override {
    if (controller_->GetWindow() != nullptr) controller_->Close();
    ControllerTest::TearDown();
  }

  // An initialized feed holding all of its items "g0", "g1"... with the
  // kinds given (1: an advertisement), titled "t0", "t1"...
  static ContentFeedPtr MakeFeed(const string16& url, const std::vector<int>& kinds,
                                 ContentSources source = kContentSourceRss) {
    auto feed = std::make_shared<ContentFeed>(source, url);
    feed->Initialize();
    for (size_t i = 0; i < kinds.size(); ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = u"g" + Utf8ToUtf16(std::to_string(i));
      item->title_ = u"t" + Utf8ToUtf16(std::to_string(i));
      item->kind_ = kinds[i];
      feed->AddItem(item, url, true);
    }
    feed->SetCompleteRange();
    return feed;
  }
  // Items arrive in a feed that had none: the feed reports them.
  static void Arrive(const ContentFeedPtr& feed, const std::vector<std::string>& guids) {
    for (const std::string& guid : guids) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = Utf8ToUtf16(guid);
      feed->AddItem(item, feed->GetUrl(), true);
    }
    feed->SetCompleteRange();
    feed->feedUpdated_.emit(feed);
  }
  std::string Selected() const {
    const ContentItemPtr item = feeds_->GetSelectedItem();
    return item == nullptr ? "none" : Narrow(item->guid_);
  }
  StatusPanel* Status() const { return controller_->GetStatusPanel(); }
  UpperNavLayer* UpperNav() const { return controller_->GetMainLayer()->hud().GetUpperNav(); }
  std::string Current() const {
    const ContentFeedPtr& feed = feeds_->GetFeed();
    return feed == nullptr ? "none" : Narrow(feed->GetUri());
  }

  FeedController* feeds_ = nullptr;
  RecordingStatsLog* log_ = nullptr;
  FeedEventLog events_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_FEED_TEST_SUPPORT_H_
