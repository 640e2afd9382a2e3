// A whole wall session through a real controller on an offscreen window:
// opened, four feeds (the third logged nothing), items shown and clicked, a
// button with an item selected, a search, a message started and sent, and
// the close; each upload is inflated and decoded from the loopback service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/http_request.h"
#include "core/foundation/property_group.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/window_factory.h"
#include "core/service/usage/session_log_uploader.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/window_factory_linux.h"
#include "service/usage/session_log_test_support.h"
#include "support/service_server.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using Ev = UserActivityLog_ItemEvent;
using Msg = UserActivityLog_MessageEvent;
using Start = UserActivityLog_StartFeedEvent;

// The session log and its uploader over the test's sources.
class ScenarioHost : public UIControllerHost {
 public:
  // Builds the window's log over whatever `sources` holds when this is called, so a test that
  // assigns new sources must do so before UIController::Create.
  std::unique_ptr<StatsLog> CreateStatsLog(UIController* controller) override {
    return std::make_unique<UserActivityStatsLog>(controller, sources);
  }
  StatsLogUpdater* CreateStatsLogUpdater(UIController* controller) override {
    // The uploader goes to the caller as a plain pointer and `last` merely remembers it. A second
    // window would overwrite `last`, and deleting the window may leave it dangling, so the tests
    // read it while their window lives.
    last = new SessionLogUploader(controller, sources);
    return last;
  }
  UsageSources sources;
  SessionLogUploader* last = nullptr;
};

// Runs a real window against the loopback server, which records the uploads for the test to
// decode. SetUp prepares the server, sources and host but makes no window: each test first settles
// its configuration, then creates window_ itself, and TearDown closes and deletes it.
class SessionScenarioTest : public testing_support::SessionLogTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before the server starts or the host is installed. GoogleTest still
    // calls TearDown after a skip, so that method has to cope with a null window_ and an empty
    // installHost_.
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    ASSERT_NO_FATAL_FAILURE(testing_support::SessionLogTest::SetUp());
    EngineGlobals* globals = EngineGlobals::Instance();
    // System properties belong to the process-wide globals, so they are made when absent and the
    // flag lets TearDown remove just what this fixture added.
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
      madeSystemProperties_ = true;
    }
    host_.sources = Sources();
    installHost_ = std::make_unique<UIControllerHost::ScopedInstall>(&host_);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave its window open, so it is closed here before
    // the delete.
    if (window_ != nullptr && window_->GetWindow() != nullptr) window_->Close();
    delete window_;
    window_ = nullptr;
    server_.Stop();
    // Work still queued on the main queue runs here, while the host and the base fixture's state
    // are still in place. Uninstalling the host earlier would take it away during the window's
    // close and delete.
    pump_.Drain();
    installHost_.reset();
    testing_support::SessionLogTest::TearDown();
    if (madeSystemProperties_) EngineGlobals::Instance()->systemProperties.reset();
    ResetTrustedHostsForTesting();
  }

  // Needs a window, since host_.last is null until one is created. True means that no upload is in
  // flight, not that one was sent or accepted, so the tests also count the requests.
  bool WaitUntilIdle() {
    return pump_.RunUntil([&] { return !host_.last->IsUploading(); });
  }
  // Decodes the requests in the order the server lists them. One that fails to inflate or parse
  // fails the test but is still added, so an index here stays the index of its request.
  std::vector<UserActivityLog> Uploads() const {
    std::vector<UserActivityLog> out;
    for (const ServiceServer::Request& request : server_.requests("/log")) {
      UserActivityLog sent;
      EXPECT_TRUE(request.inflatedOk);
      EXPECT_TRUE(sent.ParseFromString(request.inflated));
      out.push_back(sent);
    }
    return out;
  }

  HttpRequestCurlFactory factory_;
  // Takes the address of factory_, so it is declared after it: members are destroyed in reverse
  // order, and the installation ends before the factory does. The window factory below follows the
  // same rule.
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  WindowFactoryLinux offscreen_{std::string()};
  WindowFactory::ScopedInstall installWindows_{&offscreen_};
  ServiceServer server_;
  ScenarioHost host_;
  std::unique_ptr<UIControllerHost::ScopedInstall> installHost_;
  UIController* window_ = nullptr;
  bool madeSystemProperties_ = false;
};

// Walks four feeds and a close, then checks each upload in turn. The events logged between two
// SetFeed calls belong to the feed on screen at that time and are expected in the upload that the
// next change causes.
TEST_F(SessionScenarioTest, ASessionIsUploadedFeedByFeedAndAtTheClose) {
  // Searches logged in full; the feeds of "quiet.test" log no feed events.
  ClientConfig extra;
  ClientConfig_LogSampling* sampling = extra.add_log_sampling();
  sampling->set_percent(100.0f);
  sampling->set_client_events(kLogEverything);
  sampling->set_search_events(kLogEverything);
  ASSERT_NO_FATAL_FAILURE(RemakeConfig(kLogEverything, extra));
  // SetUp took its sources before the configuration was remade, so they are taken again here,
  // before Create passes them to the log.
  host_.sources = Sources();
  ClientConfig record;
  ClientConfig_FeedConfig* quiet = record.add_feed_config();
  // The doubled backslash leaves an escaped dot in the expression. A quiet.test address also
  // matches the catch-all entry added below, and the test expects this one to decide, so it has to
  // be added first.
  quiet->set_feed_uri_regex("http://quiet\\.test/.*");
  ClientConfig_FeedConfig_LogSampling* nothing = quiet->add_log_sampling();
  nothing->set_percent(100.0f);
  nothing->set_feed_events(kLogNothing);
  ClientConfig_FeedConfig* all = record.add_feed_config();
  all->set_feed_uri_regex(".*");
  ClientConfig_FeedConfig_LogSampling* everything = all->add_log_sampling();
  everything->set_percent(100.0f);
  everything->set_ad_events(kLogEverything);
  everything->set_content_events(kLogEverything);
  everything->set_feed_events(kLogEverything);
  ASSERT_TRUE(testing_support::LoadServiceConfig(record));

  window_ = UIController::Create();
  ASSERT_NE(window_, nullptr);
  StatsLog* log = window_->GetStatsLog();
  // The cast holds because ScenarioHost makes this window's log. The id is read now for comparison
  // with the one in the end-feed event.
  const int32_t launch_id = static_cast<UserActivityStatsLog*>(log)->launch_id();
  ASSERT_TRUE(window_->Open(nullptr));
  pump_.Drain();
  FeedController* feeds = window_->GetFeedController();
  auto feed = [](const char16* url) {
    return std::make_shared<ContentFeed>(kContentSourceRss, string16(url));
  };

  feeds->SetFeed(feed(u"http://one.test/rss"));
  // Waiting after each change matters: an update that finds an upload in flight sends nothing, so
  // a quick second SetFeed could merge two feeds into one upload.
  ASSERT_TRUE(WaitUntilIdle());
  const auto item = Item("a");
  log->LogItemEvent(item, Ev::kItemShowThumbnail);
  log->LogItemEvent(item, Ev::kItemFollowLink);
  feeds->SetSelectedItem(item);
  log->LogButtonClick(StatsLog::kButtonMetadataStartMessage);
  // Its value is unused. The address identifies one message, which is why the start and send
  // events below are expected to share a msg_id.
  int panel = 0;
  log->LogMessageEvent(Msg::kMessageStart, &panel);
  log->LogSendMessage(5, 1, {item}, &panel);
  log->LogMessageEvent(Msg::kMessageSend, &panel);
  log->LogSearch(u"Web", u"cats");
  // Held until the next feed starts, so the query belongs to two.test and not to the feed on
  // screen now.
  log->SetPendingQuery(u"cats");
  feeds->SetFeed(feed(u"http://two.test/rss"));
  ASSERT_TRUE(WaitUntilIdle());
  feeds->SetFeed(feed(u"http://quiet.test/rss"));
  ASSERT_TRUE(WaitUntilIdle());
  feeds->SetFeed(feed(u"http://four.test/rss"));
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(UIController::GetOpenWindowCount(), 1);
  window_->Close();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(UIController::GetOpenWindowCount(), 0);

  const std::vector<UserActivityLog> uploads = Uploads();
  // One upload per feed change, one at the close.
  ASSERT_EQ(uploads.size(), 5u);
  // The session's id and start count go only with the first.
  EXPECT_EQ(uploads[0].session_event().id().size(), 16u);
  // Presence is checked apart from the value, because an unset count would read as 0 too.
  EXPECT_TRUE(uploads[0].session_event().has_start_session_count());
  EXPECT_EQ(uploads[0].session_event().start_session_count(), 0);
  for (size_t i = 1; i < uploads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(uploads[i].session_event().has_id());
    EXPECT_TRUE(uploads[i].has_client_info());
  }

  // The first feed with everything in it.
  const UserActivityLog& first = uploads[1];
  ASSERT_EQ(first.start_feed_events_size(), 1);
  EXPECT_EQ(first.start_feed_events(0).feed_uri(), "http://one.test/rss");
  EXPECT_EQ(first.start_feed_events(0).mode(), Start::kStartBrowser);
  EXPECT_FALSE(first.start_feed_events(0).has_query());
  ASSERT_EQ(first.item_intro_events_size(), 1);
  EXPECT_EQ(first.item_intro_events(0).id(), 0);
  // Two item events are logged directly above and the other calls add the rest, so this is a lower
  // bound rather than an exact count.
  EXPECT_GE(first.item_events_size(), 3);
  ASSERT_EQ(first.button_click_events_size(), 1);
  EXPECT_EQ(first.button_click_events(0).name(), "kButtonMetadataStartMessage");
  // Refers to the introduced item by its id 0, because that item was selected when the button was
  // clicked.
  EXPECT_EQ(first.button_click_events(0).id_ref(), 0);
  ASSERT_EQ(first.message_events_size(), 2);
  EXPECT_EQ(first.message_events(0).msg_id(), first.message_events(1).msg_id());
  ASSERT_EQ(first.send_message_events_size(), 1);
  EXPECT_EQ(first.send_message_events(0).id_refs_size(), 1);
  ASSERT_EQ(first.search_events_size(), 1);
  EXPECT_EQ(first.search_events(0).query(), "cats");
  ASSERT_EQ(first.end_feed_events_size(), 1);
  EXPECT_EQ(first.end_feed_events(0).flush_id(), 1);
  EXPECT_EQ(first.end_feed_events(0).launch_id(), launch_id);
  EXPECT_EQ(first.end_feed_events(0).feed_uri(), "http://one.test/rss");
  // The next feed starts after the upload: the last end event names none.
  EXPECT_FALSE(first.end_feed_events(0).has_next_feed_uri());

  // The searched feed carries the query.
  const UserActivityLog& second = uploads[2];
  ASSERT_EQ(second.start_feed_events_size(), 1);
  EXPECT_EQ(second.start_feed_events(0).query(), "cats");
  EXPECT_EQ(second.start_feed_events(0).previous_feed_uri(), "http://one.test/rss");
  ASSERT_EQ(second.end_feed_events_size(), 1);
  EXPECT_EQ(second.end_feed_events(0).flush_id(), 2);

  // The quiet feed records neither its start nor its end.
  EXPECT_EQ(uploads[3].start_feed_events_size(), 0);
  EXPECT_EQ(uploads[3].end_feed_events_size(), 0);

  // The close: the fourth feed follows the second as far as the log knows,
  // and the closing window is counted.
  const UserActivityLog& last = uploads[4];
  ASSERT_EQ(last.start_feed_events_size(), 1);
  EXPECT_EQ(last.start_feed_events(0).previous_feed_uri(), "http://two.test/rss");
  ASSERT_EQ(last.end_feed_events_size(), 1);
  // The fifth upload has flush id 3: the ids so far were 1 for one.test and 2 for two.test, and
  // the unrecorded end of quiet.test used none.
  EXPECT_EQ(last.end_feed_events(0).flush_id(), 3);
  EXPECT_EQ(last.close_events_size(), 1);
  EXPECT_EQ(last.session_event().end_session_count(), 1);
}

// With sending on every feed switched off, the events of three feeds gather in one log until the
// close. No wait is needed between the changes, since none of them starts an upload.
TEST_F(SessionScenarioTest, WithoutSendingOnEveryFeedOnlyTheCloseUploads) {
  ClientConfig record;
  record.mutable_log_buffering_params()->set_send_on_every_feed(false);
  ASSERT_TRUE(testing_support::LoadServiceConfig(record));
  window_ = UIController::Create();
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(window_->Open(nullptr));
  pump_.Drain();
  FeedController* feeds = window_->GetFeedController();
  for (const char16* url : {u"http://one.test/", u"http://two.test/", u"http://three.test/"}) {
    feeds->SetFeed(std::make_shared<ContentFeed>(kContentSourceRss, string16(url)));
    EXPECT_FALSE(host_.last->IsUploading());
  }
  // Shows that the events are waiting in the log, so the idle uploader above is not simply due to
  // an empty log.
  EXPECT_GT(window_->GetStatsLog()->GetEventCount(), 0);
  window_->Close();
  ASSERT_TRUE(WaitUntilIdle());
  const std::vector<UserActivityLog> uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // Everything of the session, its start included, in the one upload.
  EXPECT_EQ(uploads[0].session_event().id().size(), 16u);
  EXPECT_EQ(uploads[0].start_feed_events_size(), 3);
  ASSERT_EQ(uploads[0].end_feed_events_size(), 3);
  // Here the next feed starts in the same log, so the first end event can name it: two.test. The
  // third feed has no successor, and its end event leaves the field unset.
  EXPECT_EQ(uploads[0].end_feed_events(0).next_feed_uri(),
            uploads[0].start_feed_events(1).feed_uri());
  EXPECT_FALSE(uploads[0].end_feed_events(2).has_next_feed_uri());
  EXPECT_EQ(uploads[0].session_event().end_session_count(), 1);
}

}  // namespace
}  // namespace tesselo
