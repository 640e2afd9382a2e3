// The upload of a wall window's usage log against the loopback service
// server: when an update sends, what the request carries, what stays on disk
// after success and failure, and what happens before any wall has opened.
#include "core/service/usage/session_log_uploader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/ui_controller_host.h"
#include "platform/linux/http_request_curl.h"
#include "service/usage/session_log_test_support.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using testing_support::UsageFilesStartingWith;
using testing_support::UsageReadFile;
using Bg = UserActivityLog_BackgroundEvent;
using Ev = UserActivityLog_ItemEvent;

// Gives each controller the session log and its uploader over the test's
// sources, as the channels host does over the process's.
class SessionUploadHost : public UIControllerHost {
 public:
  std::unique_ptr<StatsLog> CreateStatsLog(UIController* controller) override {
    return std::make_unique<UserActivityStatsLog>(controller, sources);
  }
  StatsLogUpdater* CreateStatsLogUpdater(UIController* controller) override {
    auto* uploader = new SessionLogUploader(controller, sources);
    last = uploader;
    return uploader;
  }
  UsageSources sources;
  SessionLogUploader* last = nullptr;
};

class SessionLogUploaderTest : public testing_support::SessionLogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    ASSERT_NO_FATAL_FAILURE(testing_support::SessionLogTest::SetUp());
    // The fixture's controller stays as it is; this one uploads.
    host_.sources = Sources();
    installHost_ = std::make_unique<UIControllerHost::ScopedInstall>(&host_);
    window_ = UIController::Create();
    ASSERT_NE(window_, nullptr);
    uploader_ = host_.last;
    ASSERT_NE(uploader_, nullptr);
    windowLog_ = static_cast<UserActivityStatsLog*>(window_->GetStatsLog());
  }
  void TearDown() override {
    delete window_;
    window_ = nullptr;
    server_.Stop();
    pump_.Drain();
    installHost_.reset();
    testing_support::SessionLogTest::TearDown();
    ResetTrustedHostsForTesting();
  }

  void AddEvents(int count) {
    for (int i = 0; i < count; ++i) windowLog_->LogBackgroundEvent(Bg::kBackgroundDragWallBg);
  }
  size_t Uploads() const { return server_.requests("/log").size(); }
  bool WaitUntilIdle() {
    return pump_.RunUntil([&] { return !uploader_->IsUploading(); });
  }
  std::vector<std::string> UploadFiles() const {
    return UsageFilesStartingWith(LogFolder(), "ua_log.pb.");
  }
  UserActivityLog Upload(size_t index) const {
    UserActivityLog sent;
    const std::vector<ServiceServer::Request> requests = server_.requests("/log");
    if (index >= requests.size() || !requests[index].inflatedOk) return sent;
    EXPECT_TRUE(sent.ParseFromString(requests[index].inflated));
    return sent;
  }

  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  ServiceServer server_;
  SessionUploadHost host_;
  std::unique_ptr<UIControllerHost::ScopedInstall> installHost_;
  UIController* window_ = nullptr;
  SessionLogUploader* uploader_ = nullptr;
  UserActivityStatsLog* windowLog_ = nullptr;
};

TEST_F(SessionLogUploaderTest, UpdatesSendPastMaxEventsOrWhenForced) {
  shared_->MarkWallOpened();
  AddEvents(2000);
  uploader_->Update();
  EXPECT_FALSE(uploader_->IsUploading());
  EXPECT_EQ(windowLog_->GetEventCount(), 2000);
  AddEvents(1);
  uploader_->Update();
  EXPECT_TRUE(uploader_->IsUploading());
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads(), 1u);
  EXPECT_EQ(Upload(0).background_events_size(), 2001);
  EXPECT_EQ(windowLog_->GetEventCount(), 0);

  // Forced, even an empty log goes; the force ends with the update.
  uploader_->SetForceFlush(true);
  uploader_->Update();
  EXPECT_FALSE(uploader_->force_flush());
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Uploads(), 2u);
}

TEST_F(SessionLogUploaderTest, TheRequestCarriesTheFilesBytesAndASuccessDeletesTheFile) {
  shared_->MarkWallOpened();
  server_.Script("/log", ServiceServer::Reply::Held(ServiceServer::Reply::Status(200)));
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  window_->GetFeedConfig()->SelectForFeed(feed_);
  const auto item = Item("a");
  windowLog_->LogItemEvent(item, Ev::kItemShowThumbnail);
  uploader_->SetForceFlush(true);
  uploader_->Update();
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  const std::vector<std::string> files = UploadFiles();
  ASSERT_EQ(files.size(), 1u);
  const ServiceServer::Request request = server_.requests("/log")[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, UsageReadFile(LogFolder() + "/" + files[0]));
  ExpectLogUploadHeaders(request);
  // Reset as the request starts.
  EXPECT_EQ(windowLog_->GetEventCount(), 0);

  // A forced update while one is in flight does nothing and ends the force.
  uploader_->SetForceFlush(true);
  uploader_->Update();
  EXPECT_FALSE(uploader_->force_flush());
  server_.Release();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_TRUE(UploadFiles().empty());
  const UserActivityLog first = Upload(0);
  EXPECT_TRUE(first.has_client_info());
  ASSERT_EQ(first.item_intro_events_size(), 1);
  EXPECT_TRUE(first.has_session_event());

  // The next upload introduces the item again, from id 0.
  windowLog_->LogItemEvent(item, Ev::kItemFollowLink);
  uploader_->SetForceFlush(true);
  uploader_->Update();
  ASSERT_TRUE(WaitUntilIdle());
  const UserActivityLog second = Upload(1);
  ASSERT_EQ(second.item_intro_events_size(), 1);
  EXPECT_EQ(second.item_intro_events(0).id(), 0);
  EXPECT_FALSE(second.has_session_event());
}

TEST_F(SessionLogUploaderTest, AFailureKeepsItsFileAndASecondInTheSameMillisecondGetsItsOwn) {
  shared_->MarkWallOpened();
  server_.Script("/log", ServiceServer::Reply::Status(500));
  server_.Script("/log", ServiceServer::Reply::Status(503));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    AddEvents(1);
    uploader_->SetForceFlush(true);
    uploader_->Update();
    ASSERT_TRUE(WaitUntilIdle());
    // The test clock stands still: both files are of one millisecond.
    EXPECT_EQ(UploadFiles().size(), static_cast<size_t>(round));
    EXPECT_TRUE(uploader_->file_path().empty());
  }
  const std::vector<std::string> files = UploadFiles();
  EXPECT_EQ(UsageReadFile(LogFolder() + "/" + files[0]), server_.requests("/log")[0].body);
  EXPECT_EQ(UsageReadFile(LogFolder() + "/" + files[1]), server_.requests("/log")[1].body);
}

TEST_F(SessionLogUploaderTest, NothingIsWrittenOrSentBeforeAWallOpens) {
  AddEvents(2500);
  uploader_->SetForceFlush(true);
  uploader_->Update();
  uploader_->Update();
  pump_.Drain();
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_TRUE(UploadFiles().empty());
  EXPECT_EQ(windowLog_->GetEventCount(), 2500);
  EXPECT_FALSE(uploader_->force_flush());
  // Once a wall has opened, all of them go in one upload.
  shared_->MarkWallOpened();
  uploader_->Update();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads(), 1u);
  EXPECT_EQ(Upload(0).background_events_size(), 2500);
}

}  // namespace
}  // namespace tesselo
