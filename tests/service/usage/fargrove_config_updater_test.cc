// The configuration updater against the loopback service server, on the test
// clock: the cached configuration at start, the timer's three rules, the
// replies it accepts and refuses, the stamp, the cache and the configuration
// event, and a change of site while a request is in flight.
#include "core/service/usage/fargrove_config_updater.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/file.h"
#include "core/foundation/file_system.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/client_info_filler.h"
#include "core/service/log_text.h"
#include "core/service/service_host.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "platform/linux/http_request_curl.h"
#include "service/usage/usage_test_support.h"
#include "support/service_server.h"
#include "support/test_preferences.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using testing_support::UsageFilesStartingWith;
using testing_support::UsageReadFile;
using ConfigReply = ServiceServer::Reply;

// While this preference is set, the updater asks /siteconfig instead of /config. Setting or
// removing it takes effect on a running updater.
constexpr char16 kConfigSiteKey[] = u"com.vistrama.env.site";

// Makes a record that the updater accepts, since it has a cookie. The 77 is there to be found
// again through GetMaxEvents, which shows that the record was really loaded.
std::string ConfigBytes(const std::string& cookie) {
  ClientConfig record;
  record.set_cookie(cookie);
  record.mutable_log_buffering_params()->set_max_events(77);
  std::string bytes;
  record.SerializeToString(&bytes);
  return bytes;
}

class FargroveConfigUpdaterTest : public testing_support::UsageTest {
 protected:
  // The log is made before the two installs that take its address. No updater is made here,
  // because most tests first prepare the cache and the stamp that it reads in Update.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installLog_ = std::make_unique<SharedStatsLog::ScopedInstall>(log_.get());
    installFiller_ = std::make_unique<ClientInfoFiller::ScopedInstall>(log_.get());
  }
  // The updater goes first: removing the site preference would otherwise make it delete the cache
  // and send a new request in the middle of the clean-up. The log stays installed until the queue
  // has been drained.
  void TearDown() override {
    updater_.reset();
    installFiller_.reset();
    testing_support::RemovePreference(kConfigSiteKey);
    server_.Stop();
    pump_.Drain();
    installLog_.reset();
    ResetTrustedHostsForTesting();
  }

  // Assigning over a live updater would build the new one before the old one is gone, so the tests
  // that loop reset updater_ at the end of each case.
  FargroveConfigUpdater* MakeUpdater() {
    updater_ = std::make_unique<FargroveConfigUpdater>(Sources());
    return updater_.get();
  }
  std::string CachePath() const { return DataFolder() + "/fg_config.pb"; }
  void WriteCache(const std::string& bytes) {
    ASSERT_TRUE(File::WriteFile(Utf8ToUtf16(CachePath()), bytes.data(),
                                static_cast<int64_t>(bytes.size())));
  }
  // The stamp is stored as text, seconds written out by DoubleToString16, so a test can also store
  // text there that is no number.
  void SetStamp(double seconds) {
    string16 text;
    ASSERT_TRUE(DoubleToString16(seconds, &text));
    ASSERT_TRUE(store_->Set(u"Prefs", u"FargroveConfig", u"DownloadTimestamp", text));
  }
  // Returns a marker for a missing stamp, so that it cannot be mistaken for an empty one.
  std::string Stamp() {
    string16 text;
    if (!store_->Get(u"Prefs", u"FargroveConfig", u"DownloadTimestamp", &text)) return "<absent>";
    return U8(text);
  }
  // A cached configuration loaded at start, stamped `age` seconds ago.
  void StartWithCache(double age) {
    WriteCache(ConfigBytes("cached"));
    SetStamp(GetCurrentTimeSeconds() - age);
    // The count is compared because a cache that loads must not cause a request at start, even
    // when it has long expired. Expiry is looked at on the ticks.
    const size_t before = Requests();
    MakeUpdater()->Update();
    pump_.Drain();
    ASSERT_EQ(U8(config_->GetCookie()), "cached");
    ASSERT_EQ(Requests(), before);
  }
  // Fires the timers that come due and runs what they posted. It does not wait for the server, so
  // a test that needs the reply calls WaitUntilAnswered next.
  void Tick(double seconds) {
    timers_.Advance(seconds);
    pump_.Drain();
  }
  // Counts both paths, so a request that went to the wrong one is still noticed.
  size_t Requests() const {
    return server_.requests("/config").size() + server_.requests("/siteconfig").size();
  }
  bool WaitForRequests(size_t count) {
    return pump_.RunUntil([&] { return Requests() >= count; });
  }
  // The configuration replies handled since the log's last reset.
  int Answered() const {
    const auto* event = Monitoring();
    return event ? event->num_success_responses() + event->num_error_responses() : 0;
  }
  bool WaitUntilAnswered(int answers) {
    return pump_.RunUntil([&] { return Answered() >= answers; });
  }
  // A held reply wakes nobody: the main queue is kept turning meanwhile.
  bool WaitUntilHeld(int count) {
    return pump_.StepUntil([] {}, [&] { return server_.held() >= count; });
  }
  // The pointer leads into the log's record, so it is fetched again after each change or reset
  // rather than kept.
  const UserActivityLog_ServiceMonitoringEvent* Monitoring(
      VistramaService service = kServiceFargroveConfig) const {
    for (const auto& event : log_->log().service_monitoring_events()) {
      if (event.service_name() == service) return &event;
    }
    return nullptr;
  }
  std::vector<std::string> EventFiles() const {
    return UsageFilesStartingWith(LogFolder(), "config_event_log.pb.");
  }

  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  testing_support::RecordingServiceHost host_;
  ServiceHost::ScopedInstall installHost_{&host_};
  ServiceServer server_;
  std::unique_ptr<UserActivitySharedStatsLog> log_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installLog_;
  std::unique_ptr<ClientInfoFiller::ScopedInstall> installFiller_;
  // Declared last, so it is destroyed before the log, the server and the installs that it works
  // with.
  std::unique_ptr<FargroveConfigUpdater> updater_;
};

TEST_F(FargroveConfigUpdaterTest, ValidCacheWaitsForTheFirstTickAfterExpiry) {
  struct Case {
    double age;
    bool requestAtFirstTick;
  };
  // The default duration is 86400 s; the first tick comes 60 s after start.
  const Case cases[] = {{86400.0 - 60.0, false}, {86400.0 - 59.0, true}, {10.0, false}};
  // At the first tick the three ages are 86400, 86401 and 70 s. Exactly the duration still counts
  // as valid; one second more does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    const size_t before = Requests();
    ASSERT_NO_FATAL_FAILURE(StartWithCache(c.age));
    Tick(59);
    EXPECT_EQ(Requests(), before);
    Tick(1);
    if (c.requestAtFirstTick) {
      // The answer is awaited, not just the request, so that nothing is in flight when the updater
      // is reset below.
      ASSERT_TRUE(WaitUntilAnswered(1));
      EXPECT_EQ(server_.requests("/config").back().method, "POST");
    }
    pump_.Drain();
    EXPECT_EQ(Requests(), before + (c.requestAtFirstTick ? 1 : 0));
    updater_.reset();
    log_->Reset();
  }
}

TEST_F(FargroveConfigUpdaterTest, ExpiredConfigurationWaitsSixHundredSecondsAfterAnAttempt) {
  struct Case {
    double attemptAt;  // Seconds after start; ticks come at multiples of 60.
    double quietTick;  // The tick 600 s or less after the attempt.
    double askingTick;
  };
  // An attempt at 60 s is exactly 600 s old at tick 660, which stays quiet, and 660 s old at tick
  // 720. An attempt at 59 s is 541 s old at tick 600 and 601 s old at tick 660, which therefore
  // asks.
  const Case cases[] = {{60.0, 660.0, 720.0}, {59.0, 600.0, 660.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attemptAt);
    log_->Reset();
    // The failing reply leaves the old stamp in place, so the configuration stays expired and only
    // the pause after the attempt holds the next request back.
    server_.SetDefault("/config", ConfigReply::Status(500));
    const size_t before = Requests();
    ASSERT_NO_FATAL_FAILURE(StartWithCache(100000.0));
    const double start = timers_.now();
    // At 60 s the tick itself makes the attempt. At 59 s no tick is due, so the request is made by
    // hand.
    if (c.attemptAt == 60.0) {
      Tick(60.0);
    } else {
      Tick(c.attemptAt);
      updater_->RequestConfig();
    }
    ASSERT_TRUE(WaitUntilAnswered(1));
    // Tick takes a distance and not a point in time, so the way already covered since the start is
    // subtracted. All the ticks in between fire on the way and must stay quiet too.
    Tick(c.quietTick - (timers_.now() - start));
    EXPECT_EQ(Requests(), before + 1);
    Tick(c.askingTick - (timers_.now() - start));
    EXPECT_TRUE(WaitForRequests(before + 2));
    ASSERT_TRUE(WaitUntilAnswered(2));
    updater_.reset();
  }
}

TEST_F(FargroveConfigUpdaterTest, UnusableCacheAsksAtOnce) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The length is given for the random bytes because they contain a zero byte, at which the string
  // would otherwise end.
  const Case cases[] = {
      {"empty", ""},
      {"random bytes", std::string("\x8f\x01\xff\xfe\x10garbage\x00\x7f", 14)},
      {"no cookie",
       [] {
         ClientConfig record;
         record.mutable_log_buffering_params()->set_max_events(5);
         // The partial form skips the check for missing required fields, so a record without a
         // cookie can be written at all.
         return record.SerializePartialAsString();
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Requests();
    WriteCache(c.bytes);
    MakeUpdater()->Update();
    // The clock is not moved, so the request comes from Update itself and not from a tick.
    ASSERT_TRUE(WaitForRequests(before + 1));
    EXPECT_FALSE(config_->HasLoadedConfig());
    ASSERT_TRUE(WaitUntilAnswered(1));
    updater_.reset();
    log_->Reset();
  }
  // No cache at all asks too.
  ASSERT_TRUE(DeleteFile(Utf8ToUtf16(CachePath())));
  const size_t before = Requests();
  MakeUpdater()->Update();
  EXPECT_TRUE(WaitForRequests(before + 1));
}

TEST_F(FargroveConfigUpdaterTest, RepliesThatAreNoConfigurationChangeOnlyTheCounts) {
  struct Case {
    const char* what;
    ConfigReply reply;
    // The counts tell about the transport, not the content: a reply with a body counts as a
    // success even if no configuration can be made of it, while an empty 200 counts as an error.
    int successes;
    int errors;
  };
  ClientConfig cookieless;
  cookieless.mutable_log_buffering_params()->set_max_events(5);
  // The refusal carries a valid record, so it is the status 503 that keeps it from being taken.
  const Case cases[] = {
      {"an empty 200", ConfigReply::Status(200), 0, 1},
      {"a record without cookie", ConfigReply::Bytes(cookieless.SerializePartialAsString()), 1, 0},
      {"random bytes", ConfigReply::Bytes(std::string("\x0a\xff\xff\xff\x0f\x01", 6)), 1, 0},
      {"a refusal", ConfigReply::Bytes(ConfigBytes("refused"), 503), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_->Reset();
    server_.Script("/config", c.reply);
    const size_t before = Requests();
    MakeUpdater()->Update();
    ASSERT_TRUE(WaitUntilAnswered(1));
    EXPECT_EQ(Requests(), before + 1);
    EXPECT_EQ(Monitoring()->num_success_responses(), c.successes);
    EXPECT_EQ(Monitoring()->num_error_responses(), c.errors);
    EXPECT_FALSE(config_->HasLoadedConfig());
    // With no stamp, no cache file and no event file, the refused reply has left nothing behind
    // for the next start.
    EXPECT_EQ(Stamp(), "<absent>");
    EXPECT_FALSE(IsRegularFile(Utf8ToUtf16(CachePath())));
    EXPECT_TRUE(EventFiles().empty());
    updater_.reset();
  }
}

TEST_F(FargroveConfigUpdaterTest, AcceptedDownloadIsStampedCachedAndReported) {
  const std::string bytes = ConfigBytes("fresh");
  server_.Script("/config", ConfigReply::Bytes(bytes));
  // Holding the upload's reply keeps the event file on disk, so it can be examined below. A held
  // reply also shows that the configuration has been handled, since the upload follows it.
  server_.Script("/log", ConfigReply::Held(ConfigReply::Status(200)));
  MakeUpdater()->Update();
  ASSERT_TRUE(WaitUntilHeld(1));
  const ServiceServer::Request request = server_.requests("/config")[0];
  EXPECT_EQ(request.Header("Content-Type"), "binary/octet-stream");
  EXPECT_EQ(request.Header("Connection"), "close");
  ClientConfigRequest sent;
  ASSERT_TRUE(sent.ParseFromString(request.body));
  EXPECT_EQ(sent.client_info().client_os(), ClientInfo::kSystemLinux);
  EXPECT_EQ(U8(config_->GetCookie()), "fresh");
  EXPECT_EQ(config_->GetMaxEvents(), 77);
  string16 stamp;
  // The test clock has not moved since the request, so the stamp can be compared as exact text.
  ASSERT_TRUE(DoubleToString16(GetCurrentTimeSeconds(), &stamp));
  EXPECT_EQ(Stamp(), U8(stamp));
  // The cache holds the reply byte for byte, not a record written out anew.
  EXPECT_EQ(UsageReadFile(CachePath()), bytes);
  // One event file, in flight.
  const std::vector<std::string> events = EventFiles();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "config_event_log.pb." + std::to_string(GetUnixTimeMs()));
  const std::string file = UsageReadFile(LogFolder() + "/" + events[0]);
  // The file and the upload are the same bytes, so what is kept after a failed upload is what
  // would have been sent.
  EXPECT_EQ(file, server_.requests("/log")[0].body);
  UserActivityLog event;
  ASSERT_TRUE(event.ParseFromString(file));
  EXPECT_EQ(event.get_config_event().timestamp(), GetUnixTimeMs());
  EXPECT_EQ(event.client_info().client_os(), ClientInfo::kSystemLinux);
  // The event already carries the new cookie, so the new configuration is in force before the
  // event is written.
  EXPECT_EQ(event.client_info().config_cookie(), "fresh");
  EXPECT_FALSE(server_.requests("/log")[0].Header("Content-Encoding").has_value());
  server_.Release();
  // The file is removed once the upload has succeeded, not when it is sent.
  ASSERT_TRUE(pump_.RunUntil([&] { return EventFiles().empty(); }));
  ASSERT_TRUE(pump_.RunUntil([&] {
    return Monitoring(kServiceFargroveLog) &&
           Monitoring(kServiceFargroveLog)->num_success_responses() == 1;
  }));
}

TEST_F(FargroveConfigUpdaterTest, RefusedEventUploadKeepsItsFile) {
  server_.Script("/config", ConfigReply::Bytes(ConfigBytes("fresh")));
  server_.Script("/log", ConfigReply::Status(500));
  MakeUpdater()->Update();
  // The refusal is awaited through the log's count first; the file would also be there before the
  // answer, so checking it earlier would prove nothing.
  ASSERT_TRUE(pump_.RunUntil([&] {
    return Monitoring(kServiceFargroveLog) &&
           Monitoring(kServiceFargroveLog)->num_error_responses() == 1;
  }));
  EXPECT_EQ(EventFiles().size(), 1u);
}

TEST_F(FargroveConfigUpdaterTest, SiteChangeMidRequestAsksTheNewSiteAndCachesOnlyItsAnswer) {
  WriteCache(ConfigBytes("cached"));
  ASSERT_TRUE(File::GetFileSize(Utf8ToUtf16(CachePath())) > 0);
  // The cache does not load (no stamp needed): remove it to force a request.
  ASSERT_TRUE(DeleteFile(Utf8ToUtf16(CachePath())));
  // The old site's answer is held, so the site can change while its request is still open.
  server_.Script("/config", ConfigReply::Held(ConfigReply::Bytes(ConfigBytes("old-site"))));
  const std::string site_bytes = ConfigBytes("new-site");
  server_.Script("/siteconfig", ConfigReply::Bytes(site_bytes));
  MakeUpdater()->Update();
  ASSERT_TRUE(WaitUntilHeld(1));
  // Stands in for a cache of the old site. It must be gone or overwritten after the change, which
  // the wait below checks by comparing the contents.
  WriteCache(ConfigBytes("stale"));
  testing_support::SetPreference(kConfigSiteKey, u"photos.example");
  ASSERT_TRUE(pump_.RunUntil([&] {
    return IsRegularFile(Utf8ToUtf16(CachePath())) && UsageReadFile(CachePath()) == site_bytes;
  }));
  ASSERT_EQ(server_.requests("/siteconfig").size(), 1u);
  EXPECT_EQ(U8(config_->GetCookie()), "new-site");
  // The new site's configuration event is uploaded and gone.
  ASSERT_TRUE(pump_.RunUntil([&] {
    return Monitoring(kServiceFargroveLog) &&
           Monitoring(kServiceFargroveLog)->num_success_responses() == 1;
  }));
  EXPECT_TRUE(EventFiles().empty());
  // The old site's answer comes too late for anyone. Its reply is out once
  // the server holds nothing, so the wait below sees the next request.
  server_.Release();
  ASSERT_TRUE(pump_.StepUntil([] {}, [&] { return server_.held() == 0; }));
  pump_.Drain();
  // The new configuration is fresh, so this tick must not ask either path again.
  Tick(60);
  EXPECT_EQ(UsageReadFile(CachePath()), site_bytes);
  EXPECT_EQ(U8(config_->GetCookie()), "new-site");
  EXPECT_EQ(server_.requests("/config").size(), 1u);
  EXPECT_EQ(server_.requests("/siteconfig").size(), 1u);
  // Clearing the site asks the plain service again, the cache deleted first.
  server_.Script("/config", ConfigReply::Held(ConfigReply::Status(500)));
  testing_support::RemovePreference(kConfigSiteKey);
  // Checked without turning the queue: the cache is deleted while the preference is being removed,
  // before any answer could come.
  EXPECT_FALSE(IsRegularFile(Utf8ToUtf16(CachePath())));
  EXPECT_TRUE(WaitUntilHeld(1));
  ASSERT_EQ(server_.requests("/config").size(), 2u);
  // Without a site the request goes out with no query at all.
  EXPECT_TRUE(server_.requests("/config")[1].query.empty());
  server_.Release();
}

TEST_F(FargroveConfigUpdaterTest, StampsThatDoNotHoldAskAtEveryTick) {
  struct Case {
    const char* what;
    std::string stamp;  // Empty: none is stored.
    bool future;
  };
  const Case cases[] = {
      {"a stamp in the future", "", true},
      {"no stamp", "", false},
      {"a stamp that is no number", "abc", false},
      {"an overflowing stamp", "1e999", false},
      {"64 KB of text", std::string(65536, '5'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_->Reset();
    // A failing answer writes no stamp, so the stamp under test stays as it was for the whole
    // case.
    server_.SetDefault("/config", ConfigReply::Status(500));
    WriteCache(ConfigBytes("cached"));
    // Clears what the case before has stored, so that an empty text in the table really means no
    // stamp.
    ASSERT_TRUE(store_->Delete(u"Prefs", u"FargroveConfig", u"DownloadTimestamp"));
    MakeUpdater()->Update();
    ASSERT_TRUE(config_->HasLoadedConfig());
    // The stamp is changed after the cache has been loaded, so the tick has to read it from the
    // store again.
    if (c.future) {
      SetStamp(GetCurrentTimeSeconds() + 30 * 86400.0);
    } else if (!c.stamp.empty()) {
      ASSERT_TRUE(
          store_->Set(u"Prefs", u"FargroveConfig", u"DownloadTimestamp", Utf8ToUtf16(c.stamp)));
    }
    const size_t before = Requests();
    // The first tick after start. The cached configuration is loaded, but with no stamp to vouch
    // for its age it is asked for anew.
    Tick(60);
    ASSERT_TRUE(WaitUntilAnswered(1));
    EXPECT_EQ(Requests(), before + 1);
    if (!c.future) {
      // Without a usable stamp there is no pause after a failure.
      Tick(60);
      ASSERT_TRUE(WaitUntilAnswered(2));
      EXPECT_EQ(Requests(), before + 2);
    }
    updater_.reset();
  }
}

}  // namespace
}  // namespace tesselo
