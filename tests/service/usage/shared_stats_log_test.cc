// The process-wide usage log over a settings store and configuration of its
// own, on the test clock: service monitoring, repeat-usage counters, launch
// ids, launches and logins, the script statistics object, frame-time
// statistics, the client information and the saved browser log, with stored
// values and script calls that are not what they should be.
#include "core/service/usage/user_activity_shared_stats_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_version.h"
#include "core/foundation/gzip.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/system_info.h"
#include "service/usage/usage_test_support.h"
#include "support/test_preferences.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;
using testing_support::UsageFilesStartingWith;
using testing_support::UsageReadFile;

constexpr int64_t kSharedLogDayMs = 86400000;

// Each test calls the log directly and reads the result in one of two places: the message returned
// by log(), or the settings store through Stat. No uploader or server takes part, so events stay
// until a test resets or replaces the log.
class SharedStatsLogTest : public testing_support::UsageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
  }
  // Some tests name trusted hosts of their own. That list outlives the log, so it is reset for the
  // tests that follow.
  void TearDown() override { ResetTrustedHostsForTesting(); }

  // A new log over a configuration with this client-event setting.
  void Remake(LogSetting setting) {
    // The old log goes before the configuration it was built over is replaced. If MakeConfig
    // fails, the method returns with log_ null, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    log_.reset();
    ASSERT_NO_FATAL_FAILURE(MakeConfig(setting));
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
  }
  // Returns the first record of the service, or null if there is none. The pointer leads into the
  // log's own message, so it must not be used after a Reset or a new log.
  const UserActivityLog_ServiceMonitoringEvent* Monitoring(VistramaService service) const {
    for (const auto& event : log_->log().service_monitoring_events()) {
      if (event.service_name() == service) return &event;
    }
    return nullptr;
  }
  std::string Usage(const std::string& suffix) {
    return Stat("RepeatUsage", "kFeatureSearch:" + suffix);
  }

  std::unique_ptr<UserActivitySharedStatsLog> log_;
};

// A script call's arguments, as the page object hands them on: one array of
// the arguments.
VariantPtr SharedLogArguments(VariantList arguments) { return Variant::CreateArray(arguments); }
// One value made of two strings. A script call still needs it wrapped by SharedLogArguments,
// giving an array of arguments whose single element is this array.
VariantPtr SharedLogPair(const std::string& name, const std::string& text) {
  return Variant::CreateArray(
      {Variant::CreateString(Utf8ToUtf16(name)), Variant::CreateString(Utf8ToUtf16(text))});
}

// Each case replays its steps from an empty log and compares one service's record. A start and
// each outcome that is accepted add one to the event count; an ignored outcome adds nothing.
TEST_F(SharedStatsLogTest, MonitoringFollowsStartsSuccessesAndFailures) {
  struct Step {
    enum Kind { kStart, kSuccess, kError, kTimeout } kind;
    double advanceBefore;  // Seconds on the test clock before the step.
    bool reachable;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool recorded;
    // The expected values stand in this order in the table, with the latency in milliseconds. They
    // matter just where `recorded` is true.
    int successes, errors, timeouts, noNetwork, latency, events;
  };
  // In the first case two starts and two successes make 4 events, and (100 + 300) / 2 gives the
  // latency of 200. With two successes after one start, the second finds no open start, so 2
  // events and 50 ms remain.
  const Case cases[] = {
      {"100 and 300 ms average 200",
       {{Step::kStart, 0, true},
        {Step::kSuccess, 0.1, true},
        {Step::kStart, 0, true},
        {Step::kSuccess, 0.3, true}},
       true,
       2,
       0,
       0,
       0,
       200,
       4},
      {"a success without a start is ignored",
       {{Step::kSuccess, 1, true}},
       false,
       0,
       0,
       0,
       0,
       0,
       0},
      {"two successes after one start count once",
       {{Step::kStart, 0, true}, {Step::kSuccess, 0.05, true}, {Step::kSuccess, 0.05, true}},
       true,
       1,
       0,
       0,
       0,
       50,
       2},
      {"an error while reachable",
       {{Step::kStart, 0, true}, {Step::kError, 1, true}},
       true,
       0,
       1,
       0,
       0,
       0,
       2},
      {"an error while unreachable is a no-network failure",
       {{Step::kStart, 0, true}, {Step::kError, 1, false}},
       true,
       0,
       0,
       0,
       1,
       0,
       2},
      {"a timeout while unreachable is a no-network failure too",
       {{Step::kStart, 0, true}, {Step::kTimeout, 1, false}},
       true,
       0,
       0,
       0,
       1,
       0,
       2},
      {"a timeout", {{Step::kStart, 0, true}, {Step::kTimeout, 1, true}}, true, 0, 0, 1, 0, 0, 2},
      {"an error needs no outstanding start",
       {{Step::kStart, 0, true}, {Step::kError, 1, true}, {Step::kError, 1, true}},
       true,
       0,
       2,
       0,
       0,
       0,
       3},
      {"a failure without a record is ignored", {{Step::kError, 1, true}}, false, 0, 0, 0, 0, 0, 0},
      {"a clock set back gives latency 0, not below",
       {{Step::kStart, 0, true}, {Step::kSuccess, -30, true}},
       true,
       1,
       0,
       0,
       0,
       0,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the counters and open starts of the previous case. The clock is not put back, which
    // does no harm because latency is a difference between two steps.
    log_->Reset();
    for (const Step& step : c.steps) {
      timers_.wall_clock()->Advance(step.advanceBefore);
      // Set before the call, because a failure is sorted by whether the network is reachable at
      // that moment: unreachable turns both errors and timeouts into no-network failures.
      reachability_.reachable = step.reachable;
      switch (step.kind) {
        case Step::kStart:
          log_->RecordServiceRequestStart(kServiceFargroveAds);
          break;
        case Step::kSuccess:
          log_->RecordServiceSuccess(kServiceFargroveAds);
          break;
        case Step::kError:
          log_->RecordServiceError(kServiceFargroveAds);
          break;
        case Step::kTimeout:
          log_->RecordServiceTimeout(kServiceFargroveAds);
          break;
      }
    }
    reachability_.reachable = true;
    const UserActivityLog_ServiceMonitoringEvent* event = Monitoring(kServiceFargroveAds);
    if (!c.recorded) {
      EXPECT_EQ(event, nullptr);
      EXPECT_EQ(log_->GetEventCount(), 0);
      continue;
    }
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->num_success_responses(), c.successes);
    EXPECT_EQ(event->num_error_responses(), c.errors);
    EXPECT_EQ(event->num_timeouts(), c.timeouts);
    EXPECT_EQ(event->num_no_network_failures(), c.noNetwork);
    EXPECT_EQ(event->avg_success_latency_milliseconds(), c.latency);
    // Present even for a record without a success, so the field is set together with the record
    // rather than by an outcome.
    EXPECT_TRUE(event->has_avg_success_queued_milliseconds());
    EXPECT_EQ(log_->GetEventCount(), c.events);
  }
}

// Separates the calls that obey the client-event setting from those that do not. The first group
// must leave the log as if it had not been called.
TEST_F(SharedStatsLogTest, NothingGatedIsRecordedWhenTheConfigurationLogsNothing) {
  ASSERT_NO_FATAL_FAILURE(Remake(kLogNothing));
  log_->RecordServiceRequestStart(kServiceFargroveConfig);
  log_->RecordServiceError(kServiceFargroveConfig);
  log_->LogWallClose();
  log_->LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchDom, nullptr);
  log_->LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventLogin);
  log_->LogBrowserProcessEnd();
  EXPECT_EQ(log_->GetEventCount(), 0);
  // A size of 0 means that no field at all was set, not even an empty record that the event count
  // would miss.
  EXPECT_EQ(log_->log().ByteSizeLong(), 0u);
  // Not gated: script events, feature counters and launch ids.
  log_->AddScriptStatsEvent(u"name", u"text");
  log_->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureSearch);
  // The one event is the script event. The feature counter and the launch id go to the settings
  // store and do not add to the log's count.
  EXPECT_EQ(log_->GetEventCount(), 1);
  EXPECT_EQ(Usage("NumUsed"), "1");
  EXPECT_EQ(log_->NextLaunchId(), 1u);
}

// Uses one feature three times and reads its four stored values. The first-use time stays, the
// recent-use time follows each use, and the day count grows when the UTC day differs from that of
// the previous use.
TEST_F(SharedStatsLogTest, RepeatUsageCountsUsesAndUtcDays) {
  const auto search = UserActivityLog_RepeatUsageStatusEvent::kFeatureSearch;
  const int64_t first = GetUnixTimeMs();
  log_->RecordFeatureUse(search);
  EXPECT_EQ(Usage("FirstUseTs"), std::to_string(first));
  EXPECT_EQ(Usage("NumUsed"), "1");
  EXPECT_EQ(Usage("NumUniqueDaysUsed"), "1");
  // An hour later must still be the same UTC day, so this step relies on the hour at which the
  // test clock starts. The full day added further down lands on another date from any hour.
  timers_.wall_clock()->Advance(3600);
  log_->RecordFeatureUse(search);
  EXPECT_EQ(Usage("NumUsed"), "2");
  EXPECT_EQ(Usage("NumUniqueDaysUsed"), "1");
  timers_.wall_clock()->Advance(86400);
  const int64_t last = GetUnixTimeMs();
  log_->RecordFeatureUse(search);
  EXPECT_EQ(Usage("NumUsed"), "3");
  EXPECT_EQ(Usage("NumUniqueDaysUsed"), "2");
  EXPECT_EQ(Usage("FirstUseTs"), std::to_string(first));
  EXPECT_EQ(Usage("RecentUseTs"), std::to_string(last));
  // Nothing of it enters the log.
  EXPECT_EQ(log_->GetEventCount(), 0);
  EXPECT_EQ(log_->log().repeat_usage_status_events_size(), 0);
}

TEST_F(SharedStatsLogTest, StoredCountersThatDoNotReadAreLeftAlone) {
  // Most of these are not whole decimal numbers. 2147483647 is one, but it is the largest 32-bit
  // signed value and has no successor, so it is kept rather than wrapped round.
  const std::string cases[] = {"abc",        "1e999", "-1x", "",    std::string(65536, '7'),
                               "2147483647", " 3",    "3 ",  "0x10"};
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored.substr(0, 20));
    SetStat("RepeatUsage", "kFeatureSearch:NumUsed", stored);
    SetStat("RepeatUsage", "kFeatureSearch:NumUniqueDaysUsed", stored);
    // The previous use lies on an earlier day, so both would count.
    SetStat("RepeatUsage", "kFeatureSearch:RecentUseTs", "0");
    log_->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureSearch);
    EXPECT_EQ(Usage("NumUsed"), stored);
    EXPECT_EQ(Usage("NumUniqueDaysUsed"), stored);
    // The recent-use time is written even when neither counter could be raised.
    EXPECT_EQ(Usage("RecentUseTs"), std::to_string(GetUnixTimeMs()));
  }
  // A recent stamp that does not read counts no new day, and is replaced.
  SetStat("RepeatUsage", "kFeatureSearch:NumUsed", "4");
  SetStat("RepeatUsage", "kFeatureSearch:NumUniqueDaysUsed", "2");
  SetStat("RepeatUsage", "kFeatureSearch:RecentUseTs", "yesterday");
  log_->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureSearch);
  EXPECT_EQ(Usage("NumUsed"), "5");
  // Without a readable previous day there is nothing to compare with, so the uses go from 4 to 5
  // while the days stay at 2.
  EXPECT_EQ(Usage("NumUniqueDaysUsed"), "2");
}

// Each id is the stored number plus one, and it is stored again before the next call. An answer of
// 0 means that no id could be given, and the stored text is then left untouched.
TEST_F(SharedStatsLogTest, LaunchIdsCountUpAndStoredTextThatDoesNotReadIsKept) {
  EXPECT_EQ(log_->NextLaunchId(), 1u);
  EXPECT_EQ(Stat("RepeatUsage", "LaunchId"), "1");
  EXPECT_EQ(log_->NextLaunchId(), 2u);
  struct Case {
    const char* stored;
    uint32_t answer;
    const char* after;
  };
  // 4294967295 is the largest 32-bit unsigned value, so it has no next id and gives 0; 4294967294
  // still yields that last id. An empty text counts as unreadable, unlike a missing value, which
  // starts the ids at 1.
  const Case cases[] = {
      {"x", 0, "x"},
      {"4294967295", 0, "4294967295"},
      {"-1", 0, "-1"},
      {"1e3", 0, "1e3"},
      {"", 0, ""},
      {"41", 42, "42"},
      {"4294967294", 4294967295u, "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetStat("RepeatUsage", "LaunchId", c.stored);
    EXPECT_EQ(log_->NextLaunchId(), c.answer);
    EXPECT_EQ(Stat("RepeatUsage", "LaunchId"), c.after);
  }
}

TEST_F(SharedStatsLogTest, LaunchesCarryThePageAsTheSettingAllowsAndFirstLaunchOnce) {
  // A stored 1 marks the next launch as the first. Logging that launch writes 0, so the second one
  // leaves the field unset rather than false.
  SetStat("StatsV2", "IsFirstLaunchSinceUpgrade", "1");
  const LaunchPage page{u"https://photos.example/album/7?id=3#top", true};
  log_->LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchToolbar, &page);
  log_->LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchDom, nullptr);
  ASSERT_EQ(log_->log().launch_events_size(), 2);
  const auto& first = log_->log().launch_events(0);
  EXPECT_EQ(first.page_uri(), "https://photos.example/album/7?id=3#top");
  EXPECT_TRUE(first.page_enabled());
  EXPECT_EQ(first.mode(), UserActivityLog_VistramaLaunchEvent::kLaunchToolbar);
  EXPECT_EQ(first.timestamp(), GetUnixTimeMs());
  EXPECT_TRUE(first.has_first_launch() && first.first_launch());
  const auto& second = log_->log().launch_events(1);
  // A launch without a page still sets the address, to the empty string, so presence alone does
  // not show that a page was given.
  EXPECT_TRUE(second.has_page_uri());
  EXPECT_EQ(second.page_uri(), "");
  EXPECT_FALSE(second.page_enabled());
  EXPECT_FALSE(second.has_first_launch());
  EXPECT_EQ(Stat("StatsV2", "IsFirstLaunchSinceUpgrade"), "0");
  EXPECT_EQ(log_->GetEventCount(), 2);

  ASSERT_NO_FATAL_FAILURE(Remake(kLogAnonymized));
  log_->LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchJavascript, &page);
  ASSERT_EQ(log_->log().launch_events_size(), 1);
  const std::string anonymized = log_->log().launch_events(0).page_uri();
  // The anonymized form keeps the host and puts 12 hexadecimal digits in place of the path, query
  // and fragment. The prefix is 22 characters long, so the digits are searched from index 22.
  ASSERT_EQ(anonymized.size(), std::string("anon://photos.example/").size() + 12) << anonymized;
  EXPECT_EQ(anonymized.rfind("anon://photos.example/", 0), 0u) << anonymized;
  EXPECT_EQ(anonymized.find_first_not_of("0123456789abcdef", 22), std::string::npos) << anonymized;
}

TEST_F(SharedStatsLogTest, LoginEventsNameTheLoggedInUser) {
  log_->LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventFailure);
  // Stored between the two events: the user is looked up when an event is logged, so the first has
  // an empty name and the second has this one, converted from UTF-16 to UTF-8.
  ASSERT_TRUE(store_->Set(u"Prefs", u"User", u"LoggedInUser", u"m\u00e4rta"));
  log_->LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventLogin);
  ASSERT_EQ(log_->log().login_events_size(), 2);
  EXPECT_EQ(log_->log().login_events(0).user(), "");
  EXPECT_EQ(log_->log().login_events(0).type(), UserActivityLog_LoginEvent::kLoginEventFailure);
  EXPECT_EQ(log_->log().login_events(1).user(), "m\xc3\xa4rta");
  EXPECT_EQ(log_->GetEventCount(), 2);
}

// The page address given at creation decides which methods the object has. reportEvent is there
// for every address in the table, while getUuid needs https and a trusted host, and a subdomain of
// a listed host counts.
TEST_F(SharedStatsLogTest, ScriptObjectOffersTheUuidOnlyToTrustedPages) {
  SetTrustedHostsForTesting({u"vendor.example"}, {});
  struct Case {
    const char16* url;
    bool uuid;
  };
  const Case cases[] = {
      {u"https://www.vendor.example/page", true},
      {u"http://www.vendor.example/page", false},
      {u"https://elsewhere.example/", false},
      {u"http://localhost/", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.url));
    const ObjectWrapperPtr object = log_->CreateScriptObject(c.url);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(static_cast<bool>(object->GetMethod(u"reportEvent")));
    // A method the object does not offer comes back as an empty callable, so it has to be tested
    // before it is called.
    EXPECT_EQ(static_cast<bool>(object->GetMethod(u"getUuid")), c.uuid);
    if (c.uuid) {
      const VariantPtr id = object->GetMethod(u"getUuid")(SharedLogArguments({}));
      ASSERT_NE(id, nullptr);
      EXPECT_EQ(id->GetString(), GetInstanceId());
    }
  }
}

// The method wants a single argument that is itself an array of exactly two strings, the name and
// the text. Anything else in the table is dropped without an event.
TEST_F(SharedStatsLogTest, ReportEventTakesExactlyTwoStringsAndAnswersNothing) {
  const ObjectWrapperPtr object = log_->CreateScriptObject(u"https://elsewhere.example/");
  const ObjectWrapper::Method report = object->GetMethod(u"reportEvent");
  struct Case {
    const char* what;
    // May be null, which stands for a call without even an argument array and must be handled like
    // a wrong argument.
    VariantPtr args;
  };
  const Case wrong[] = {
      {"no argument", SharedLogArguments({})},
      {"no arguments at all", nullptr},
      {"a string", SharedLogArguments({Variant::CreateString(u"a")})},
      {"a number", SharedLogArguments({Variant::CreateInt(3)})},
      {"three strings", SharedLogArguments({Variant::CreateArray({Variant::CreateString(u"a"),
                                                                  Variant::CreateString(u"b"),
                                                                  Variant::CreateString(u"c")})})},
      {"a string and a number", SharedLogArguments({Variant::CreateArray(
                                    {Variant::CreateString(u"a"), Variant::CreateInt(1)})})},
      {"nested arrays", SharedLogArguments({Variant::CreateArray(
                            {SharedLogPair("a", "b"), SharedLogPair("c", "d")})})},
      {"one string", SharedLogArguments({Variant::CreateArray({Variant::CreateString(u"a")})})},
      {"an empty element",
       SharedLogArguments({Variant::CreateArray({Variant::CreateString(u"a"), nullptr})})},
  };
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report(c.args), nullptr);
  }
  EXPECT_EQ(log_->log().javascript_stats_events_size(), 0);
  EXPECT_EQ(log_->GetEventCount(), 0);

  // A recorded event answers null as well, so a script cannot tell from the result whether its
  // call was accepted.
  EXPECT_EQ(report(SharedLogArguments({SharedLogPair("view", "item: 3")})), nullptr);
  ASSERT_EQ(log_->log().javascript_stats_events_size(), 1);
  EXPECT_EQ(log_->log().javascript_stats_events(0).message_name(), "view");
  EXPECT_EQ(log_->log().javascript_stats_events(0).text_protobuf(), "item: 3");
  EXPECT_EQ(log_->GetEventCount(), 1);
}

// Covers three limits: the size of one event from an untrusted page, the number of events such a
// page may send, and the size of the whole log, which holds for every source.
TEST_F(SharedStatsLogTest, UntrustedPagesAreHeldToTheirAllowance) {
  SetTrustedHostsForTesting({u"vendor.example"}, {});
  const ObjectWrapperPtr untrusted = log_->CreateScriptObject(u"https://elsewhere.example/");
  const ObjectWrapper::Method report = untrusted->GetMethod(u"reportEvent");
  const std::string mb(1 << 20, 'm');
  // Too large for an untrusted page: not counted against its allowance.
  report(SharedLogArguments({SharedLogPair(std::string(257, 'n'), "t")}));
  report(SharedLogArguments({SharedLogPair("n", std::string(4097, 't'))}));
  report(SharedLogArguments({SharedLogPair("n", mb)}));
  EXPECT_EQ(log_->log().javascript_stats_events_size(), 0);
  // Exactly at both limits, 256 characters of name and 4096 of text, and therefore accepted. It is
  // the first event and uses one of the page's 100.
  report(SharedLogArguments({SharedLogPair(std::string(256, 'n'), std::string(4096, 't'))}));
  for (int i = 1; i <= 100; ++i) {
    report(SharedLogArguments({SharedLogPair("event", std::to_string(i))}));
  }
  ASSERT_EQ(log_->log().javascript_stats_events_size(), 100);
  // The event at the limits has index 0, so the loop's event i has index i. The events 1 to 99
  // fill the allowance and the 100th call of the loop is dropped.
  EXPECT_EQ(log_->log().javascript_stats_events(99).text_protobuf(), "99");

  // A trusted page has no allowance and may send large texts.
  const ObjectWrapperPtr trusted = log_->CreateScriptObject(u"https://vendor.example/");
  trusted->GetMethod(u"reportEvent")(SharedLogArguments({SharedLogPair("big", mb)}));
  ASSERT_EQ(log_->log().javascript_stats_events_size(), 101);
  EXPECT_EQ(log_->log().javascript_stats_events(100).text_protobuf().size(), mb.size());

  // The log itself stops at its limit.
  for (int i = 101; i < UserActivitySharedStatsLog::kMaxScriptEvents + 5; ++i) {
    log_->AddScriptStatsEvent(u"n", u"t");
  }
  EXPECT_EQ(log_->log().javascript_stats_events_size(),
            UserActivitySharedStatsLog::kMaxScriptEvents);
  EXPECT_EQ(log_->GetEventCount(), UserActivitySharedStatsLog::kMaxScriptEvents);
}

TEST_F(SharedStatsLogTest, ScriptObjectOutlivingItsLogAnswersNothing) {
  const ObjectWrapperPtr object = log_->CreateScriptObject(u"https://elsewhere.example/");
  // The page may keep the object longer than the log exists, so its methods have to notice that
  // the log is gone instead of using it.
  log_.reset();
  EXPECT_EQ(object->GetMethod(u"reportEvent")(SharedLogArguments({SharedLogPair("a", "b")})),
            nullptr);
}

TEST_F(SharedStatsLogTest, FrameStatisticsKeepSevenBucketsWhateverTheCloses) {
  FrameTimeHistogram histogram;
  // One sample below 17 ms, one above 50 ms and two between, so the first and last buckets get one
  // each. The mean is 120 / 4 = 30, and the variance is the mean square 1250 minus 900, which
  // gives 350.
  for (float ms : {10.0f, 20.0f, 30.0f, 60.0f}) histogram.Add(ms);
  ClientInfo_PerformanceInfo info;
  FillPerformanceInfo(histogram, &info);
  EXPECT_FLOAT_EQ(info.average_frame_ms(), 30.0f);
  EXPECT_FLOAT_EQ(info.min_frame_ms(), 10.0f);
  EXPECT_FLOAT_EQ(info.max_frame_ms(), 60.0f);
  EXPECT_NEAR(info.variance_ms(), (100.0f + 400.0f + 900.0f + 3600.0f) / 4.0f - 900.0f, 0.01f);
  EXPECT_FLOAT_EQ(info.histogram_min_bucket(), 17.0f);
  EXPECT_FLOAT_EQ(info.histogram_max_bucket(), 50.0f);
  ASSERT_EQ(info.histogram_buckets_size(), 7);
  EXPECT_EQ(info.histogram_buckets(0), 1);
  EXPECT_EQ(info.histogram_buckets(6), 1);
  // A second closed window replaces the counts.
  FillPerformanceInfo(FrameTimeHistogram(), &info);
  ASSERT_EQ(info.histogram_buckets_size(), 7);
  for (int count : info.histogram_buckets()) EXPECT_EQ(count, 0);
  EXPECT_EQ(info.average_frame_ms(), 0.0f);
  EXPECT_EQ(info.min_frame_ms(), 0.0f);
  EXPECT_EQ(info.variance_ms(), 0.0f);
  // True when every required field of the message is set, which it has to be before the message
  // can be serialized, even with no samples.
  EXPECT_TRUE(info.IsInitialized());
}

// The comparison respects case, so Safari with a capital is not recognised. An unknown or empty
// flavour counts as Firefox, as do the flavours starting with ff.
TEST_F(SharedStatsLogTest, BrowserKindsFollowTheFlavour) {
  struct Case {
    const char16* flavour;
    ClientInfo_Browser kind;
  };
  const Case cases[] = {
      {u"ff2", ClientInfo::kBrowserFirefox},     {u"ff36", ClientInfo::kBrowserFirefox},
      {u"ff5", ClientInfo::kBrowserFirefox},     {u"ff9", ClientInfo::kBrowserFirefox},
      {u"ie", ClientInfo::kBrowserIE},           {u"safari", ClientInfo::kBrowserSafari},
      {u"chromium", ClientInfo::kBrowserChrome}, {u"maxthon", ClientInfo::kBrowserMaxthon},
      {u"opera", ClientInfo::kBrowserFirefox},   {u"", ClientInfo::kBrowserFirefox},
      {u"FF5", ClientInfo::kBrowserFirefox},     {u"Safari", ClientInfo::kBrowserFirefox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.flavour));
    EXPECT_EQ(GetBrowserKind(c.flavour), c.kind);
  }
}

// The zone is a POSIX rule, so no zone database is needed.
class SharedLogTimeZone {
 public:
  // Changes the time zone of the whole process until the object is destroyed. The C library reads
  // TZ when tzset is called, so both the change and the return need that call.
  explicit SharedLogTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~SharedLogTimeZone() {
    // A variable that was not set before is removed again. Setting it to an empty string would not
    // be the same, since an empty TZ selects UTC.
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(SharedStatsLogTest, TimeZoneOffsetKnowsSummerTime) {
  // POSIX counts the offset westward, so CET-1 lies one hour east of UTC and gives +60, or +120 in
  // summer. The rule after it runs from the last Sunday in March to the last Sunday in October.
  SharedLogTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(GetTimezoneOffsetMinutes(1609459200), 60);   // 2021-01-01
  EXPECT_EQ(GetTimezoneOffsetMinutes(1625097600), 120);  // 2021-07-01
  // Made while the first zone is in force, so it saves that zone as the old value. The two are
  // destroyed in reverse order, which brings back the original zone last.
  SharedLogTimeZone west("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(GetTimezoneOffsetMinutes(1609459200), -300);
  EXPECT_EQ(GetTimezoneOffsetMinutes(1625097600), -240);
}

// Fills the record twice with different preferences, to show how unreadable values are treated. A
// bad timestamp is sent as 0, whereas a preference that is not a number is left out.
TEST_F(SharedStatsLogTest, ClientInfoNamesThisClient) {
  ASSERT_TRUE(store_->Set(u"Stats", u"StatsV2", u"InstallTimestamp", u"1600000000000"));
  ASSERT_TRUE(store_->Set(u"Stats", u"StatsV2", u"LastUpdateTimestamp", u"soon"));
  testing_support::SetPreference(u"com.vistrama.gfx.multisampling", u"auto");
  testing_support::SetPreference(u"com.vistrama.gfx.maxthumbnailsize", u"512");
  ClientInfo info;
  log_->FillClientInfo(&info);
  EXPECT_EQ(info.config_cookie(), "usage-test");
  EXPECT_EQ(info.client_os(), ClientInfo::kSystemLinux);
  EXPECT_EQ(info.client_browser(), GetBrowserKind(kBuildClientBrowser));
  EXPECT_EQ(info.client_version(), U8(kBuildVersionText));
  EXPECT_EQ(info.client_locale(), U8(kBuildLocale));
  EXPECT_EQ(info.product(), ClientInfo::kProductDesktop);
  EXPECT_EQ(info.instance_id(), U8(GetInstanceId()));
  EXPECT_EQ(info.install_timestamp(), 1600000000000);
  EXPECT_TRUE(info.has_last_update_timestamp());
  EXPECT_EQ(info.last_update_timestamp(), 0);
  EXPECT_FALSE(info.has_user_name());
  EXPECT_TRUE(info.has_tz_offset_minutes());
  // The text auto is not a level, so the field stays unset. With the value 4 further down it is
  // sent.
  EXPECT_FALSE(info.preferences_info().has_multisample_level());
  EXPECT_EQ(info.preferences_info().max_thumbnail_size(), 512);
  EXPECT_TRUE(info.preferences_info().dithered_gradients());
  testing_support::SetPreference(u"com.vistrama.gfx.multisampling", u"4");
  testing_support::SetPreference(u"com.vistrama.gfx.maxthumbnailsize", u"big");
  ClientInfo again;
  log_->FillClientInfo(&again);
  EXPECT_EQ(again.preferences_info().multisample_level(), 4);
  EXPECT_FALSE(again.preferences_info().has_max_thumbnail_size());
  // These preferences are not part of the log under test and would otherwise reach the tests that
  // follow.
  testing_support::RemovePreference(u"com.vistrama.gfx.multisampling");
  testing_support::RemovePreference(u"com.vistrama.gfx.maxthumbnailsize");
}

TEST_F(SharedStatsLogTest, RendererRecordNeedsADisplayEntry) {
  SystemInfo* system = SystemInfo::Instance();
  // SystemInfo is shared by the whole process, so its record is copied here and put back at the
  // end. The checks between are all EXPECT, which carry on after a failure and so reach that last
  // step.
  ClientInfo_RendererInfo saved = system->renderer_info();
  ClientInfo_RendererInfo* renderer = system->mutable_renderer_info();
  renderer->Clear();
  renderer->set_renderer_version("4.5 Mesa");
  renderer->set_num_displays(1);
  renderer->set_max_vshader_version("vp40");
  renderer->set_max_pshader_version("fp40");
  renderer->set_gpu_vendor("Mesa");
  ClientInfo without;
  // The version, vendor and display count are all set, yet without an entry in display_info the
  // renderer record is left out as a whole.
  log_->FillClientInfo(&without);
  EXPECT_FALSE(without.has_renderer_info());
  renderer->add_display_info()->set_screen_width_pixels(1280);
  log_->SetFpsSample(42.5f);
  FrameTimeHistogram histogram;
  histogram.Add(20.0f);
  ClientInfo with;
  log_->FillClientInfo(&with);
  EXPECT_TRUE(with.has_renderer_info());
  // The sample comes from the log and not from SystemInfo, and is added to the copy in the client
  // information.
  EXPECT_FLOAT_EQ(with.renderer_info().fps_sample(), 42.5f);
  // No window closed yet: the performance records are not initialized.
  EXPECT_FALSE(with.renderer_info().has_perf_info_no_flash());
  EXPECT_FALSE(with.renderer_info().has_perf_info_flash());
  *system->mutable_renderer_info() = saved;
}

// A log that holds nothing but a wall close is not worth a file. The end of the browser process
// adds something more, and the next save then writes the log, close event included.
TEST_F(SharedStatsLogTest, BrowserLogIsSavedOnlyWithMoreThanCloseEvents) {
  log_->MarkBrowserStart();
  log_->LogWallClose();
  log_->SaveBrowserLog();
  EXPECT_TRUE(UsageFilesStartingWith(LogFolder(), "br_log.pb.").empty());
  timers_.wall_clock()->Advance(12.5);
  log_->LogBrowserProcessEnd();
  log_->SaveBrowserLog();
  const auto files = UsageFilesStartingWith(LogFolder(), "br_log.pb.");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "br_log.pb." + std::to_string(GetUnixTimeMs()));
  std::string inflated;
  // The file is the serialized log compressed with gzip, so it has to be inflated before it can be
  // parsed.
  ASSERT_TRUE(GunzipString(UsageReadFile(LogFolder() + "/" + files[0]), &inflated));
  UserActivityLog saved;
  ASSERT_TRUE(saved.ParseFromString(inflated));
  EXPECT_EQ(saved.close_events_size(), 1);
  // 12.5 s on the test clock since MarkBrowserStart, in milliseconds.
  EXPECT_EQ(saved.browser_process_event().session_duration_milliseconds(), 12500);
  EXPECT_EQ(saved.client_info().client_os(), ClientInfo::kSystemLinux);
  // Not reset: a second save in the same millisecond gets a name of its own.
  EXPECT_EQ(log_->GetEventCount(), 2);
  log_->SaveBrowserLog();
  EXPECT_EQ(UsageFilesStartingWith(LogFolder(), "br_log.pb.").size(), 2u);
}

TEST_F(SharedStatsLogTest, AnUnwritableLogFolderLosesNothingInMemory) {
  // A file where the folder should be: nothing can be made inside it, even
  // by root.
  const std::string blocked = temp_.File("blocked");
  ASSERT_TRUE(File::WriteFile(Utf8ToUtf16(blocked), "x", 1));
  UsageSources sources = Sources();
  sources.logFolder = Utf8ToUtf16(blocked);
  // Replaces the fixture's log with one over the blocked folder, since the sources are handed over
  // at construction.
  log_ = std::make_unique<UserActivitySharedStatsLog>(sources);
  log_->LogWallClose();
  log_->AddScriptStatsEvent(u"a", u"b");
  log_->SaveBrowserLog();
  EXPECT_EQ(UsageReadFile(blocked), "x");
  // The failed save leaves the events in the log, and the file standing in the folder's place is
  // not overwritten.
  EXPECT_EQ(log_->GetEventCount(), 2);
  EXPECT_EQ(log_->log().javascript_stats_events_size(), 1);
}

// The age is measured from the first event since the last reset, so the second event 30 s later
// does not shorten it. An empty log has age 0.
TEST_F(SharedStatsLogTest, AgeAndResetFollowTheFirstCountedEvent) {
  EXPECT_EQ(log_->GetLogAge(), 0.0);
  log_->AddScriptStatsEvent(u"a", u"b");
  timers_.wall_clock()->Advance(30);
  log_->AddScriptStatsEvent(u"a", u"b");
  EXPECT_NEAR(log_->GetLogAge(), 30.0, 1e-6);
  // A clock set back gives no negative age.
  timers_.wall_clock()->Advance(-100);
  // The clock now stands 70 s before the first event, and the difference of -70 is answered as 0.
  EXPECT_EQ(log_->GetLogAge(), 0.0);
  log_->MarkWallOpened();
  log_->SetFpsSample(30.0f);
  log_->Reset();
  EXPECT_EQ(log_->GetEventCount(), 0);
  EXPECT_EQ(log_->GetLogAge(), 0.0);
  EXPECT_EQ(log_->log().ByteSizeLong(), 0u);
  // Reset clears the events and the age, but not what describes the process: a wall stays opened
  // and the last frame-rate sample is kept for later uploads.
  EXPECT_TRUE(log_->wall_opened());
  EXPECT_FLOAT_EQ(log_->fps_sample(), 30.0f);
}

// The clock does not move between the two writes, so both want the same name. The second takes the
// next number, one millisecond on, and leaves the first file alone.
TEST_F(SharedStatsLogTest, TwoLogFilesOfOneMillisecondGetTwoNames) {
  string16 first;
  string16 second;
  ASSERT_TRUE(WriteNewLogFile(Sources(), u"ua_log_shared.pb.", {'a'}, &first));
  ASSERT_TRUE(WriteNewLogFile(Sources(), u"ua_log_shared.pb.", {'b'}, &second));
  EXPECT_NE(first, second);
  const int64_t now = GetUnixTimeMs();
  EXPECT_EQ(UsageFilesStartingWith(LogFolder(), "ua_log_shared.pb."),
            (std::vector<std::string>{"ua_log_shared.pb." + std::to_string(now),
                                      "ua_log_shared.pb." + std::to_string(now + 1)}));
  EXPECT_EQ(UsageReadFile(U8(first)), "a");
  EXPECT_EQ(UsageReadFile(U8(second)), "b");
  struct stat info {};
  ASSERT_EQ(stat(U8(first).c_str(), &info), 0);
  // The owner may read and write the file and nobody else may, since it holds usage data.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SharedStatsLogTest, ExclusiveWritesNeverReplaceAFile) {
  const string16 path = Utf8ToUtf16(temp_.File("taken"));
  // Starts as true so that the first check proves a successful write sets it to false, rather than
  // leaving it alone.
  bool taken = true;
  ASSERT_TRUE(File::WriteExclusive(path, "one", 3, &taken));
  EXPECT_FALSE(taken);
  EXPECT_FALSE(File::WriteExclusive(path, "two", 3, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(UsageReadFile(temp_.File("taken")), "one");
  // The third outcome: the write fails but the name is not in use. A caller that tries the next
  // name when one is taken can tell from this that another name would not help, and no folder is
  // created.
  EXPECT_FALSE(File::WriteExclusive(Utf8ToUtf16(temp_.File("no/such/folder")), "x", 1, &taken));
  EXPECT_FALSE(taken);
}

TEST_F(SharedStatsLogTest, NumbersReadOnlyAsWholeDecimalText) {
  struct Case {
    const char16* text;
    bool int64Ok;
    int64_t int64Value;
    bool doubleOk;
  };
  // 9223372036854775808 is one more than the largest 64-bit signed value, so it fails as an
  // integer but still reads as a double. U+0661 is a digit outside ASCII and is refused, as is a
  // leading plus sign.
  const Case cases[] = {
      {u"12", true, 12, true},
      {u"-1", true, -1, true},
      {u"abc", false, 0, false},
      {u"1e999", false, 0, false},
      {u"", false, 0, false},
      {u"1.5", false, 0, true},
      {u"nan", false, 0, false},
      {u"inf", false, 0, false},
      {u"9223372036854775808", false, 0, true},
      {u"\u0661", false, 0, false},
      {u"+3", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    // An arbitrary value that must still be there after a failed parse: the output is written just
    // on success.
    int64_t value = 77;
    EXPECT_EQ(ParseInt64Text(c.text, &value), c.int64Ok);
    EXPECT_EQ(value, c.int64Ok ? c.int64Value : 77);
    double number = 0.0;
    EXPECT_EQ(ParseDoubleText(c.text, &number), c.doubleOk);
  }
  int64_t value = 0;
  // Far more digits than 64 bits can hold; the parser must report failure and not wrap round to
  // some number.
  EXPECT_FALSE(ParseInt64Text(string16(65536, u'7'), &value));
}

}  // namespace
}  // namespace tesselo
