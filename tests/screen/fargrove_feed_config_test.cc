// The window's choice of feed configuration: the first entry matching the
// feed's URL, its two draws, the settings by role, and the ad rows of the
// placement drawn.
#include "core/ui/screen/fargrove_feed_config.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/service/fargrove_config.h"
#include "foundation/main_queue_pump.h"
#include "service/service_test_support.h"
#include "support/service_config.h"

namespace tesselo {
namespace {

using testing_support::ScriptedRandom;
using Placement = ClientConfig_FeedConfig_AdPlacement;
using Role = UserActivityLog_ItemIntro_ItemRole;
// Shorthands for the two roles that have a setting of their own in the log sampling, content
// events and ad events.
constexpr Role kFeedConfigContent = UserActivityLog_ItemIntro_ItemRole_kRoleContent;
constexpr Role kFeedConfigAd = UserActivityLog_ItemIntro_ItemRole_kRoleAd;

// One alternative of each kind: the log sampling sets every class to
// `setting`; the placement has `mode`.
void FeedConfigAddAlternatives(ClientConfig_FeedConfig* entry, float percent, LogSetting setting,
                               Placement::PlacementMode mode) {
  // One percent goes to both lists, so an entry's samplings and placements share their boundaries:
  // calls with 20 and then 30 give running sums of 20 and 50 in each list.
  ClientConfig_FeedConfig_LogSampling* sampling = entry->add_log_sampling();
  sampling->set_percent(percent);
  sampling->set_ad_events(setting);
  sampling->set_content_events(setting);
  sampling->set_feed_events(setting);
  Placement* placement = entry->add_ad_placement();
  placement->set_percent(percent);
  placement->set_placement_mode(mode);
}

// Each test loads a record, queues draws where the outcome depends on them, selects for a feed and
// reads the choice back from config_. The loaded record is not held by the fixture, so TearDown
// resets it to keep it from reaching the next test.
class FargroveFeedConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { testing_support::ResetServiceConfig(); }

  // A failed ASSERT_TRUE returns from Load only; the calling test is marked as failed but carries
  // on.
  void Load(const ClientConfig& record) { ASSERT_TRUE(testing_support::LoadServiceConfig(record)); }

  static std::shared_ptr<ContentFeed> Feed(const string16& url,
                                           ContentSources source = kContentSourceRss) {
    return std::make_shared<ContentFeed>(source, url);
  }

  MainQueuePump pump_;
  ScriptedRandom random_;
  // Declared after random_, so it is destroyed first and the installed pointer does not outlive
  // the object it points to.
  ServiceRandom::ScopedInstall installRandom_{&random_};
  FargroveFeedConfig config_;
};

TEST_F(FargroveFeedConfigTest, DrawsWalkTheRunningSumOfPercents) {
  ClientConfig record;
  ClientConfig_FeedConfig* entry = record.add_feed_config();
  entry->set_feed_uri_regex("http://f\\.test/.*");
  FeedConfigAddAlternatives(entry, 20.0f, kLogEverything, Placement::kAllRows);
  FeedConfigAddAlternatives(entry, 30.0f, kLogNothing, Placement::kRandomRow);
  Load(record);
  struct Case {
    double draw;
    LogSetting setting;
    Placement::PlacementMode mode;
  };
  // The sums 20 and 50 split the range of draws: below 20 takes the first alternative, from 20 up
  // to but not including 50 the second, and from 50 on neither, which leaves anonymized logging
  // and no ads. The cases sit on both sides of each boundary.
  const Case cases[] = {
      {0.0, kLogEverything, Placement::kAllRows}, {19.999, kLogEverything, Placement::kAllRows},
      {20.0, kLogNothing, Placement::kRandomRow}, {49.999, kLogNothing, Placement::kRandomRow},
      {50.0, kLogAnonymized, Placement::kNoAds},  {99.999, kLogAnonymized, Placement::kNoAds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    // The two draws are independent: the placement's draw is the second.
    random_.QueueDraw(c.draw);
    random_.QueueDraw(c.draw);
    const int draws_before = random_.draws;
    config_.SelectForFeed(Feed(u"http://f.test/a"));
    // One draw for each list, not one for each alternative: both lists hold two alternatives here,
    // yet the counter moves by two.
    EXPECT_EQ(random_.draws - draws_before, 2);
    EXPECT_EQ(config_.GetFeedLogSetting(), c.setting);
    EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigContent), c.setting);
    EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigAd), c.setting);
    EXPECT_EQ(config_.GetAdPlacement().placement_mode(), c.mode);
    EXPECT_EQ(config_.HasAds(), c.mode != Placement::kNoAds);
  }
  // Logging from the first draw, placement from the second.
  random_.QueueDraw(10.0);
  // 10 is below 20 and picks the first sampling; 30 lies between 20 and 50 and picks the second
  // placement. Draws used in the opposite order would give kLogNothing with kAllRows.
  random_.QueueDraw(30.0);
  config_.SelectForFeed(Feed(u"http://f.test/a"));
  EXPECT_EQ(config_.GetFeedLogSetting(), kLogEverything);
  EXPECT_EQ(config_.GetAdPlacement().placement_mode(), Placement::kRandomRow);
}

TEST_F(FargroveFeedConfigTest, OnlyTheFirstMatchingEntryCountsEvenWhenItsDrawChoosesNothing) {
  ClientConfig record;
  ClientConfig_FeedConfig* first = record.add_feed_config();
  first->set_feed_uri_regex(".*match.*");
  FeedConfigAddAlternatives(first, 10.0f, kLogEverything, Placement::kAllRows);
  ClientConfig_FeedConfig* second = record.add_feed_config();
  second->set_feed_uri_regex(".*");
  FeedConfigAddAlternatives(second, 100.0f, kLogNothing, Placement::kRandomRow);
  Load(record);

  // 50 is past the first entry's only sum, 10, so neither list yields anything. The second entry's
  // regex also matches this URL and has 100 percent, so going on to it would show up as
  // kLogNothing with ads.
  random_.QueueDraw(50.0);
  random_.QueueDraw(50.0);
  config_.SelectForFeed(Feed(u"http://match.test/"));
  EXPECT_EQ(config_.GetFeedLogSetting(), kLogAnonymized);
  EXPECT_FALSE(config_.HasAds());

  // Another URL falls through to the second entry.
  config_.SelectForFeed(Feed(u"http://other.test/"));
  // No draw is queued for this selection, because an alternative at 100 percent covers the whole
  // range.
  EXPECT_EQ(config_.GetFeedLogSetting(), kLogNothing);
  EXPECT_EQ(config_.GetAdPlacement().placement_mode(), Placement::kRandomRow);
}

TEST_F(FargroveFeedConfigTest, MatchesTheStoredUrlAndAnAbsentRegexOnlyTheEmptyOne) {
  ClientConfig record;
  ClientConfig_FeedConfig* script = record.add_feed_config();
  script->set_feed_uri_regex("script-feed");
  FeedConfigAddAlternatives(script, 100.0f, kLogEverything, Placement::kNoAds);
  // Left without a regex, yet with 100 percent for kLogNothing, so that a match would be seen. The
  // last two cases expect anonymized, which shows that such an entry is no catch-all.
  ClientConfig_FeedConfig* absent = record.add_feed_config();
  FeedConfigAddAlternatives(absent, 100.0f, kLogNothing, Placement::kNoAds);
  Load(record);
  struct Case {
    string16 url;
    ContentSources source;
    LogSetting setting;
  };
  // The first two cases name the same script feed with and without the jsfeed: prefix, and both
  // must reach the entry whose regex has no prefix.
  const Case cases[] = {
      {u"script-feed", kContentSourceJavaScript, kLogEverything},
      {u"jsfeed:script-feed", kContentSourceJavaScript, kLogEverything},
      {u"", kContentSourceRss, kLogNothing},
      {u"http://x.test/", kContentSourceRss, kLogAnonymized},
      {u"x", kContentSourceRss, kLogAnonymized},
  };
  for (const Case& c : cases) {
    // Narrowing unit by unit is enough for the trace, as these URLs are plain ASCII.
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    config_.SelectForFeed(Feed(c.url, c.source));
    EXPECT_EQ(config_.GetFeedLogSetting(), c.setting);
  }
}

TEST_F(FargroveFeedConfigTest, NoFeedOrNoMatchResetsToAnonymizedWithoutAds) {
  ClientConfig record;
  ClientConfig_FeedConfig* entry = record.add_feed_config();
  entry->set_feed_uri_regex(".*");
  FeedConfigAddAlternatives(entry, 100.0f, kLogEverything, Placement::kAllRows);
  Load(record);
  // Puts config_ in a state other than the default first; otherwise a call with nullptr that
  // changed nothing would pass as well.
  config_.SelectForFeed(Feed(u"http://a.test/"));
  ASSERT_TRUE(config_.HasAds());
  ASSERT_EQ(config_.GetFeedLogSetting(), kLogEverything);

  config_.SelectForFeed(nullptr);
  EXPECT_EQ(config_.GetFeedLogSetting(), kLogAnonymized);
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigContent), kLogAnonymized);
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigAd), kLogAnonymized);
  EXPECT_FALSE(config_.HasAds());
  EXPECT_TRUE(config_.GetAdRows(3, 4).empty());
  // Any other role is anonymized whatever was drawn.
  config_.SelectForFeed(Feed(u"http://a.test/"));
  EXPECT_EQ(config_.GetItemLogSetting(static_cast<Role>(7)), kLogAnonymized);
}

TEST_F(FargroveFeedConfigTest, AbsentClassesKeepAnonymizedAndBadInputChoosesSafely) {
  ClientConfig record;
  // Regexes that do not compile or backtrack without end match nothing.
  for (const char* bad : {"(", "[a-", "(a|aa)*b"}) {
    // Each bad entry would give kLogNothing and every row if it matched, which the expectations
    // below would catch. They come before the good entry, so the search also has to get past them.
    ClientConfig_FeedConfig* entry = record.add_feed_config();
    entry->set_feed_uri_regex(bad);
    FeedConfigAddAlternatives(entry, 100.0f, kLogNothing, Placement::kAllRows);
  }
  ClientConfig_FeedConfig* entry = record.add_feed_config();
  entry->set_feed_uri_regex("a*");
  // A negative percent lowers the sum; an absent one adds nothing.
  ClientConfig_FeedConfig_LogSampling* negative = entry->add_log_sampling();
  // The running sums are -50, still -50 after the absent percent, then 200. A draw of 99.999
  // therefore passes the first two and lands on the third, the only one that sets content events.
  negative->set_percent(-50.0f);
  negative->set_feed_events(kLogNothing);
  ClientConfig_FeedConfig_LogSampling* absent = entry->add_log_sampling();
  absent->set_feed_events(kLogNothing);
  ClientConfig_FeedConfig_LogSampling* huge = entry->add_log_sampling();
  huge->set_percent(250.0f);
  huge->set_content_events(kLogEverything);
  Placement* rows = entry->add_ad_placement();
  rows->set_percent(100.0f);
  rows->set_placement_mode(Placement::kIndexedRows);
  rows->add_rows(-5);
  rows->add_rows(INT_MAX);
  Load(record);

  random_.QueueDraw(99.999);
  random_.QueueDraw(0.0);
  // Forty a's with no b are the costly input for (a|aa)*b: they split into ones and twos in over
  // 165 million ways, and every split fails.
  config_.SelectForFeed(Feed(string16(40, u'a')));
  // The chosen sampling sets content events alone, so the feed and ad classes stay anonymized.
  EXPECT_EQ(config_.GetFeedLogSetting(), kLogAnonymized);
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigContent), kLogEverything);
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigAd), kLogAnonymized);
  // Listed rows come back as configured, even outside the 0 to 3 of a four-row wall.
  EXPECT_EQ(config_.GetAdRows(0, 4), (std::vector<int>{-5, INT_MAX}));
  EXPECT_EQ(config_.GetAdRowCount(4), 2);

  // A feed URL of 64 KB is still matched; a longer one matches nothing.
  config_.SelectForFeed(Feed(string16(64 * 1024, u'a')));
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigContent), kLogEverything);
  EXPECT_TRUE(config_.HasAds());
  // a* would match 65,537 a's as readily as 65,536, so the length alone makes the difference.
  config_.SelectForFeed(Feed(string16(64 * 1024 + 1, u'a')));
  EXPECT_EQ(config_.GetItemLogSetting(kFeedConfigContent), kLogAnonymized);
  EXPECT_FALSE(config_.HasAds());
}

TEST_F(FargroveFeedConfigTest, SendsOnEveryFeedAsTheConfigurationSays) {
  // True before any record is loaded. The later answer follows the new record although no feed is
  // selected in between.
  EXPECT_TRUE(config_.SendsLogOnEveryFeed());
  ClientConfig record;
  record.mutable_log_buffering_params()->set_send_on_every_feed(false);
  Load(record);
  EXPECT_FALSE(config_.SendsLogOnEveryFeed());
}

TEST_F(FargroveFeedConfigTest, AdRowsOfEachPlacement) {
  Placement placement;
  placement.set_placement_mode(Placement::kRandomRow);
  config_.set_ad_placement(placement);
  // Pins the row for each seed from 0 to 5 with four rows, so a change in how a seed is turned
  // into a row shows here.
  const int expected[] = {1, 1, 3, 3, 1, 1};
  for (int seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(config_.GetAdRows(seed, 4), std::vector<int>{expected[seed]});
  }
  EXPECT_EQ(config_.GetAdRowCount(4), 1);
  // No rows: none; seeds whose 32-bit product wraps stay within the rows.
  EXPECT_TRUE(config_.GetAdRows(3, 0).empty());
  // Negative seeds are included because the C++ remainder keeps the sign of its left operand; the
  // lower bound needs checking as much as the upper.
  for (int seed : {8318, 100000, 2000000000, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(seed);
    const std::vector<int> rows = config_.GetAdRows(seed, 4);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_GE(rows[0], 0);
    EXPECT_LT(rows[0], 4);
  }

  placement.set_placement_mode(Placement::kIndexedRows);
  placement.add_rows(2);
  placement.add_rows(0);
  config_.set_ad_placement(placement);
  // The configured order is kept, not sorted.
  EXPECT_EQ(config_.GetAdRows(0, 9), (std::vector<int>{2, 0}));
  EXPECT_EQ(config_.GetAdRowCount(9), 2);
  // The count is that of the list, even when the wall has fewer rows than it names.
  EXPECT_EQ(config_.GetAdRowCount(1), 2);

  // The rows 2 and 0 are still in the message, but this mode ignores them and counts up from 0.
  placement.set_placement_mode(Placement::kAllRows);
  config_.set_ad_placement(placement);
  EXPECT_EQ(config_.GetAdRows(5, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(config_.GetAdRowCount(3), 3);
  EXPECT_TRUE(config_.GetAdRows(5, 0).empty());
}

}  // namespace
}  // namespace tesselo
