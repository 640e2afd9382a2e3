// The shared usage log's upload against the loopback service server, on the
// test clock: when the timer sends, what a wall close sends, what the
// request carries, and what is kept on disk after success, failure and an
// upload that cannot be made.
#include "core/service/usage/shared_log_uploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/file.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/log_text.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "platform/linux/http_request_curl.h"
#include "service/usage/usage_test_support.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using testing_support::UsageFilesStartingWith;
using testing_support::UsageReadFile;
using UploadReply = ServiceServer::Reply;

// Joins one shared log, its uploader and the loopback server on a test clock. Tests make the
// uploader themselves, because its construction starts the timer and reads or writes the stored
// period start, and some of them prepare the store first.
class SharedLogUploaderTest : public testing_support::UsageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    // The uploader is given sources but no log, so installing log_ as the process's shared log is
    // what connects the two.
    installLog_ = std::make_unique<SharedStatsLog::ScopedInstall>(log_.get());
  }
  void TearDown() override {
    // The uploader goes first, while the log it works on is still installed. The drain then runs
    // what is still queued before that log is uninstalled.
    uploader_.reset();
    server_.Stop();
    pump_.Drain();
    installLog_.reset();
    ResetTrustedHostsForTesting();
  }

  SharedLogUploader* MakeUploader() {
    // The assignment builds the new uploader before it destroys the old one. Tests that loop over
    // cases therefore reset uploader_ at the end of each, so that two timers do not run at once.
    uploader_ = std::make_unique<SharedLogUploader>(Sources());
    return uploader_.get();
  }
  void AddEvents(int count) {
    // Script events are recorded whatever the configuration's client-event setting, so each call
    // adds exactly one to the count until the log's own limit.
    for (int i = 0; i < count; ++i) log_->AddScriptStatsEvent(u"n", u"t");
  }
  // Moves the test clock; the ticks that fall due run on the main queue.
  void Tick(double seconds) {
    timers_.Advance(seconds);
    pump_.Drain();
  }
  size_t Uploads() const { return server_.requests("/log").size(); }
  // Needs an uploader. It is also true when no upload was ever started, so callers compare the
  // number of requests as well.
  bool WaitUntilIdle() {
    return pump_.RunUntil([&] { return !uploader_->IsUploading(); });
  }
  std::vector<std::string> UploadFiles() const {
    return UsageFilesStartingWith(LogFolder(), "ua_log_shared.pb.");
  }

  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  ServiceServer server_;
  std::unique_ptr<UserActivitySharedStatsLog> log_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installLog_;
  std::unique_ptr<SharedLogUploader> uploader_;
};

// 3000 events are past the limit, yet neither the tick nor the direct update sends them or takes
// them out of the log. Once a wall has opened, the next tick is enough.
TEST_F(SharedLogUploaderTest, NothingIsSentBeforeTheFirstWallOpens) {
  MakeUploader();
  AddEvents(3000);
  Tick(60);
  uploader_->Update();
  pump_.Drain();
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_TRUE(UploadFiles().empty());
  EXPECT_EQ(log_->GetEventCount(), 3000);
  log_->MarkWallOpened();
  Tick(60);
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Uploads(), 1u);
}

// The limit itself does not send: at 2000 events the tick passes, at 2001 it uploads.
TEST_F(SharedLogUploaderTest, TheTimerSendsPastMaxEvents) {
  log_->MarkWallOpened();
  MakeUploader();
  AddEvents(2000);
  Tick(60);
  EXPECT_FALSE(uploader_->IsUploading());
  EXPECT_EQ(Uploads(), 0u);
  AddEvents(1);
  Tick(60);
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads(), 1u);
  const ServiceServer::Request request = server_.requests("/log")[0];
  ASSERT_TRUE(request.inflatedOk);
  UserActivityLog sent;
  ASSERT_TRUE(sent.ParseFromString(request.inflated));
  EXPECT_EQ(sent.javascript_stats_events_size(), 2001);
}

TEST_F(SharedLogUploaderTest, TheTimerSendsALogOlderThanMaxDelay) {
  struct Case {
    double firstEventAt;  // Seconds after the uploader's start.
    bool sentAtSixMinutes;
  };
  // Ticks come every 60 s from the start; the tick at 360 s sees an age of
  // 300 s (not sent) or 301 s (sent).
  const Case cases[] = {{60.0, false}, {59.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstEventAt);
    // The unsent event of the first case would otherwise still be in the log and give the second
    // case the wrong age.
    log_->Reset();
    log_->MarkWallOpened();
    // The server's list of requests grows across the cases, so each case counts from where it
    // began.
    const size_t before = Uploads();
    MakeUploader();
    Tick(c.firstEventAt);
    AddEvents(1);
    // Brings both cases to the same tick at 360 s: 300 s more after an event at 60 s, 301 s more
    // after one at 59 s. An age of exactly 300 s is not yet too old.
    Tick(360.0 - c.firstEventAt);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Uploads() - before, c.sentAtSixMinutes ? 1u : 0u);
    uploader_.reset();
  }
}

TEST_F(SharedLogUploaderTest, AnEmptyLogIsSentOnlyWhenAsked) {
  log_->MarkWallOpened();
  MakeUploader();
  // Ten ticks fall due and none sends, since an empty log has neither the events nor the age. The
  // direct update that follows has no such condition.
  Tick(600);
  EXPECT_EQ(Uploads(), 0u);
  uploader_->Update();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads(), 1u);
  const ServiceServer::Request request = server_.requests("/log")[0];
  EXPECT_EQ(request.method, "POST");
  ASSERT_TRUE(request.inflatedOk);
  UserActivityLog sent;
  ASSERT_TRUE(sent.ParseFromString(request.inflated));
  EXPECT_EQ(sent.client_info().client_os(), ClientInfo::kSystemLinux);
  EXPECT_EQ(sent.client_info().config_cookie(), "usage-test");
  EXPECT_EQ(sent.javascript_stats_events_size(), 0);
  ExpectLogUploadHeaders(request);
}

TEST_F(SharedLogUploaderTest, AcceptedUploadDeletesItsFileAndStartsAPeriod) {
  log_->MarkWallOpened();
  MakeUploader();
  // Holding the reply keeps the upload in flight, so the test can look at the file and the emptied
  // log before the outcome is known.
  server_.Script("/log", UploadReply::Held(UploadReply::Status(200)));
  AddEvents(5);
  uploader_->Update();
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  // Handed over: the log starts again, the bytes wait on disk.
  EXPECT_EQ(log_->GetEventCount(), 0);
  ASSERT_EQ(UploadFiles().size(), 1u);
  // The name ends in the time of writing in milliseconds, so it is compared before the tick below
  // moves the clock.
  EXPECT_EQ(UploadFiles()[0], "ua_log_shared.pb." + std::to_string(GetUnixTimeMs()));
  EXPECT_EQ(UsageReadFile(LogFolder() + "/" + UploadFiles()[0]), server_.requests("/log")[0].body);
  // While one is in flight neither a tick nor a close starts another.
  AddEvents(3000);
  Tick(60);
  uploader_->Update();
  pump_.Drain();
  EXPECT_EQ(Uploads(), 1u);
  // Separates the start of the upload from its reply. The period start checked below equals the
  // later time, so a period begins when the upload is accepted.
  timers_.wall_clock()->Advance(7);
  server_.Release();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_TRUE(UploadFiles().empty());
  EXPECT_TRUE(uploader_->file_path().empty());
  string16 expected;
  ASSERT_TRUE(DoubleToString16(GetCurrentTimeSeconds(), &expected));
  EXPECT_EQ(Stat("StatsV2", "StatPeriodStartTime"), U8(expected));
  EXPECT_EQ(uploader_->period_start(), GetCurrentTimeSeconds());
}

TEST_F(SharedLogUploaderTest, RefusedUploadKeepsOneFile) {
  log_->MarkWallOpened();
  MakeUploader();
  // Making the uploader has already stored a period start. A refused upload must leave this text
  // as it is, because its period is not finished.
  const std::string period = Stat("StatsV2", "StatPeriodStartTime");
  server_.Script("/log", UploadReply::Bytes("no", 500));
  AddEvents(2);
  uploader_->Update();
  ASSERT_TRUE(WaitUntilIdle());
  const std::vector<std::string> files = UploadFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(UsageReadFile(LogFolder() + "/" + files[0]), server_.requests("/log")[0].body);
  EXPECT_TRUE(uploader_->file_path().empty());
  EXPECT_EQ(Stat("StatsV2", "StatPeriodStartTime"), period);
  // The log was emptied at the hand-over and is not refilled after a refusal, so the file is what
  // still holds the two events.
  EXPECT_EQ(log_->GetEventCount(), 0);
}

TEST_F(SharedLogUploaderTest, AnUploadThatCannotBeMadeLeavesNoFileAndKeepsTheLog) {
  log_->MarkWallOpened();
  MakeUploader();
  // No address for the log service: no request can be made.
  ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceFargroveLog");
  // Enough events for a tick to send. Both ticks and the update between them fail to make a
  // request, and each has to leave the events in the log and no file behind.
  AddEvents(2500);
  Tick(60);
  uploader_->Update();
  Tick(60);
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_TRUE(UploadFiles().empty());
  EXPECT_EQ(log_->GetEventCount(), 2500);
  EXPECT_FALSE(uploader_->IsUploading());
}

TEST_F(SharedLogUploaderTest, AnUnwritableLogFolderStillUploads) {
  // A file where the folder should be: nothing can be made inside it.
  const std::string blocked = temp_.File("blocked");
  ASSERT_TRUE(File::WriteFile(Utf8ToUtf16(blocked), "x", 1));
  UsageSources sources = Sources();
  sources.logFolder = Utf8ToUtf16(blocked);
  // Built directly rather than by MakeUploader, which would use the fixture's own log folder.
  uploader_ = std::make_unique<SharedLogUploader>(sources);
  log_->MarkWallOpened();
  AddEvents(4);
  uploader_->Update();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads(), 1u);
  UserActivityLog sent;
  ASSERT_TRUE(server_.requests("/log")[0].inflatedOk);
  ASSERT_TRUE(sent.ParseFromString(server_.requests("/log")[0].inflated));
  // The request does not depend on the file: all four events arrive although nothing could be
  // written.
  EXPECT_EQ(sent.javascript_stats_events_size(), 4);
  EXPECT_EQ(UsageReadFile(blocked), "x");
  EXPECT_EQ(log_->GetEventCount(), 0);
}

TEST_F(SharedLogUploaderTest, StoredPeriodStartIsReadOrReplaced) {
  struct Case {
    std::string stored;
    bool kept;
  };
  // Kept texts stay exactly as stored, a negative number included. The others are not finite
  // decimal numbers, 1e999 being beyond the range of a double, and are replaced by the current
  // time.
  const Case cases[] = {
      {"630000000.25", true}, {"abc", false},
      {"1e999", false},       {"", false},
      {"nan", false},         {std::string(65536, '9'), false},
      {"-1", true},
  };
  string16 now;
  ASSERT_TRUE(DoubleToString16(GetCurrentTimeSeconds(), &now));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.substr(0, 20));
    SetStat("StatsV2", "StatPeriodStartTime", c.stored);
    MakeUploader();
    EXPECT_EQ(Stat("StatsV2", "StatPeriodStartTime"), c.kept ? c.stored : U8(now));
    if (!c.kept) {
      EXPECT_EQ(uploader_->period_start(), GetCurrentTimeSeconds());
    }
    uploader_.reset();
  }
}

// Under a process locale with a decimal comma the period is still written and
// read with a point.
TEST_F(SharedLogUploaderTest, PeriodsAreWrittenAndReadInTheClassicLocale) {
  std::locale previous;
  try {
    // Returns the former global locale, which is put back below. Naming a locale that is not
    // installed throws std::runtime_error, and the test is then skipped.
    previous = std::locale::global(std::locale("de_DE.UTF-8"));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  }
  SetStat("StatsV2", "StatPeriodStartTime", "630000000.25");
  MakeUploader();
  const double read = uploader_->period_start();
  uploader_.reset();
  // With no stored period the next uploader has to write one, which tests writing under the comma
  // locale as the first uploader tested reading. The half second added below gives the number a
  // fraction and so a decimal mark.
  ASSERT_TRUE(store_->Delete(u"Stats", u"StatsV2", u"StatPeriodStartTime"));
  timers_.wall_clock()->Advance(0.5);
  MakeUploader();
  const std::string written = Stat("StatsV2", "StatPeriodStartTime");
  const double now = GetCurrentTimeSeconds();
  std::locale::global(previous);
  // std::locale::global is certain to change the C locale just for a locale that has a name, so
  // the C library's is set on its own.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(read, 630000000.25);
  EXPECT_EQ(written.find(','), std::string::npos) << written;
  EXPECT_NE(written.find('.'), std::string::npos) << written;
  double back = 0.0;
  ASSERT_TRUE(ParseDoubleText(Utf8ToUtf16(written), &back));
  // Exact equality: the written text has enough digits to read back as the same double.
  EXPECT_EQ(back, now);
}

}  // namespace
}  // namespace tesselo
