// What the session log tests share: the usage fixture with a shared log of
// its own installed, a real wall controller (not opened) whose feed
// configuration chooses the test's settings, and items of a given MIME type.
#ifndef VISTRAMA_TESTS_SERVICE_USAGE_SESSION_LOG_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SERVICE_USAGE_SESSION_LOG_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "core/service/usage/user_activity_stats_log.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/ui_controller.h"
#include "service/usage/usage_test_support.h"
#include "support/service_config.h"

namespace tesselo {
namespace testing_support {

class SessionLogTest : public UsageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    shared_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installShared_ = std::make_unique<SharedStatsLog::ScopedInstall>(shared_.get());
    controller_ = UIController::Create();
    ASSERT_NE(controller_, nullptr);
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://feed.test/rss?q=1");
  }
  void TearDown() override {
    log_.reset();
    delete controller_;
    controller_ = nullptr;
    pump_.Drain();
    ResetServiceConfig();
    installShared_.reset();
  }

  // The process's configuration gives every feed one logging alternative:
  // items of both roles logged with `items`, feed events with `feed`; the
  // controller's feed configuration chooses it.
  void ChooseSettings(LogSetting items, LogSetting feed) {
    ClientConfig record;
    ClientConfig_FeedConfig* entry = record.add_feed_config();
    entry->set_feed_uri_regex(".*");
    ClientConfig_FeedConfig_LogSampling* sampling = entry->add_log_sampling();
    sampling->set_percent(100.0f);
    sampling->set_ad_events(items);
    sampling->set_content_events(items);
    sampling->set_feed_events(feed);
    ASSERT_TRUE(LoadServiceConfig(record));
    controller_->GetFeedConfig()->SelectForFeed(feed_);
    ASSERT_EQ(controller_->GetFeedConfig()->GetFeedLogSetting(), feed);
  }

  // MakeConfig, with the shared log made again over the new configuration.
  void RemakeConfig(LogSetting client, const ClientConfig& extra) {
    installShared_.reset();
    shared_.reset();
    ASSERT_NO_FATAL_FAILURE(MakeConfig(client, extra));
    shared_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installShared_ = std::make_unique<SharedStatsLog::ScopedInstall>(shared_.get());
  }

  // The session log under test, made now.
  UserActivityStatsLog* MakeLog() {
    log_ = std::make_unique<UserActivityStatsLog>(controller_, Sources());
    return log_.get();
  }

  std::shared_ptr<ContentItem> Item(const std::string& name, const string16& mime = u"image/jpeg",
                                    bool ad = false) {
    auto item = std::make_shared<ContentItem>(feed_);
    item->guid_ = Utf8ToUtf16("guid-" + name);
    item->link_ = Utf8ToUtf16("http://item.test/" + name);
    MediaResource content;
    content.url = Utf8ToUtf16("http://img.test/" + name + ".jpg");
    content.type = mime;
    item->contents_.push_back(content);
    item->kind_ = ad ? 1 : 0;
    return item;
  }

  std::unique_ptr<UserActivitySharedStatsLog> shared_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installShared_;
  UIController* controller_ = nullptr;
  std::shared_ptr<ContentFeed> feed_;
  std::unique_ptr<UserActivityStatsLog> log_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SERVICE_USAGE_SESSION_LOG_TEST_SUPPORT_H_
