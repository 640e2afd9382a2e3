// The usage log of one wall window over a real controller and the test
// clock: mime classes, item intros, shows and summaries by setting, message
// ids, the start-feed lock, feed events, buttons, zoom gestures, image-host
// records and what a reset keeps.
#include "core/service/usage/user_activity_stats_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/feed_controller.h"
#include "service/usage/session_log_test_support.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;
using Ev = UserActivityLog_ItemEvent;
using Msg = UserActivityLog_MessageEvent;
using Bg = UserActivityLog_BackgroundEvent;
using Start = UserActivityLog_StartFeedEvent;

// Gives the shared fixture a local name for TEST_F. The fixture owns the log behind the raw
// pointer from MakeLog, and a second MakeLog in one test destroys the first log, so no pointer or
// record reference may be kept across it. TearDown drops the log before the controller, because
// the log is built on that controller.
class SessionLogTest : public testing_support::SessionLogTest {};

// The rows fix three rules: jpg, jpeg and x-flv get one spelling in either letter case shown, the
// part before the slash is matched by case, and other subtypes pass only in a plain lower-case
// form. A 32-character subtype is kept and one of 33 turns into "unknown". An empty type counts as
// "image", which the anonymized test relies on for an item without content.
TEST_F(SessionLogTest, ClassifiesMimeTypes) {
  struct Case {
    const char* mime;
    const char* mimeClass;
  };
  const Case cases[] = {
      {"image/jpg", "image.jpeg"},
      {"image/JPEG", "image.jpeg"},
      {"video/x-flv", "video.flv"},
      {"video/X-FLV", "video.flv"},
      {"audio/mpeg", "audio.mpeg"},
      {"image/png", "image.png"},
      {"image/svg+xml", "image.svg+xml"},
      {"video", "video"},
      {"video/", "video"},
      {"application/x-shockwave-flash", "flash"},
      {"text/html", "unknown"},
      {"", "image"},
      {"Image/png", "unknown"},
      // Subtypes of feeds' own making stay out of the records.
      {"image/PNG", "unknown"},
      {"image/a b", "unknown"},
      {"image/a\"b", "unknown"},
      {"image/123456789012345678901234567890ab", "image.123456789012345678901234567890ab"},
      {"image/123456789012345678901234567890abc", "unknown"},
      {"image/\xc3\xa9", "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime);
    // The classifier is static, so this test needs neither a log nor any settings.
    EXPECT_EQ(U8(UserActivityStatsLog::ClassifyMimeType(Utf8ToUtf16(c.mime))), c.mimeClass);
  }
}

// Follows one item through the full setting: the first event writes the intro and the event, and a
// first show also adds the unique event. Later shows add just the plain event.
TEST_F(SessionLogTest, AFirstShowIntroducesTheItemInFull) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  const auto item = Item("a");
  log->LogItemEvent(item, Ev::kItemShowThumbnail);
  // A reference, not a copy: the checks further down see what later calls append, and after Reset
  // they read the same object again.
  const UserActivityLog& records = log->log();
  ASSERT_EQ(records.item_intro_events_size(), 1);
  const UserActivityLog_ItemIntro& intro = records.item_intro_events(0);
  EXPECT_EQ(intro.id(), 0);
  EXPECT_EQ(intro.role(), UserActivityLog_ItemIntro_ItemRole_kRoleContent);
  EXPECT_EQ(intro.uti(), "image.jpeg");
  // The record carries the class in uti; the raw type from the feed is left out.
  EXPECT_FALSE(intro.has_mime_type());
  EXPECT_EQ(intro.content_uri(), "http://img.test/a.jpg");
  EXPECT_EQ(intro.link_uri(), "http://item.test/a");
  EXPECT_EQ(intro.guid(), "guid-a");
  ASSERT_EQ(records.item_events_size(), 2);
  EXPECT_EQ(records.item_events(0).type(), Ev::kItemShowThumbnail);
  EXPECT_EQ(records.item_events(1).type(), Ev::kItemShowThumbnailUnique);
  EXPECT_EQ(records.item_events(0).id_ref(), 0);
  EXPECT_EQ(records.item_events(1).id_ref(), 0);
  // The intro counts 2, each item event 1.
  EXPECT_EQ(log->GetEventCount(), 4);

  // The second show finds the item introduced and shown already, so the count goes from 4 to 5
  // with no new intro and no unique event.
  log->LogItemEvent(item, Ev::kItemShowThumbnail);
  ASSERT_EQ(records.item_events_size(), 3);
  EXPECT_EQ(records.item_events(2).type(), Ev::kItemShowThumbnail);
  EXPECT_EQ(records.item_intro_events_size(), 1);
  EXPECT_EQ(log->GetEventCount(), 5);

  // A wall placement of a new item sets its cell; an introduced one stays.
  const auto placed = Item("b");
  // Introducing alone writes no item event, so this call adds just the intro's 2 and the count
  // goes from 5 to 7.
  log->IntroduceItem(placed, 2, 3);
  // The item already has id 0, so the cell 4, 4 is dropped. That is why intro 0 still has no row
  // below.
  log->IntroduceItem(item, 4, 4);
  ASSERT_EQ(records.item_intro_events_size(), 2);
  EXPECT_EQ(records.item_intro_events(1).id(), 1);
  EXPECT_EQ(records.item_intro_events(1).row(), 2);
  EXPECT_EQ(records.item_intro_events(1).column(), 3);
  EXPECT_FALSE(records.item_intro_events(0).has_row());
  EXPECT_EQ(log->GetEventCount(), 7);

  // After a reset ids start again at 0 and items are introduced again.
  log->Reset();
  // This item had id 1 before the reset. It gets 0 now because it is the first one introduced
  // since, and a link event introduces an item just as a show does.
  log->LogItemEvent(placed, Ev::kItemFollowLink);
  ASSERT_EQ(records.item_intro_events_size(), 1);
  EXPECT_EQ(records.item_intro_events(0).id(), 0);
  EXPECT_EQ(records.item_intro_events(0).guid(), "guid-b");
}

// Under the anonymized setting item events are tallied by type, role and class instead of being
// written one by one, and LogEndFeed turns the tallies into records. Two rounds over three items
// give 6 shows but 3 unique shows, since the second round finds the items already seen.
TEST_F(SessionLogTest, AnonymizedShowsBecomeSummariesAtTheEndOfTheFeed) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogAnonymized, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  const std::shared_ptr<ContentItem> items[] = {Item("a"), Item("b"), Item("c")};
  for (int round = 0; round < 2; ++round) {
    for (const auto& item : items) log->LogItemEvent(item, Ev::kItemShowThumbnail);
  }
  // An item without content is classed as an image.
  auto bare = std::make_shared<ContentItem>(feed_);
  log->LogItemEvent(bare, Ev::kItemFollowLink);
  // A null item is accepted and tallied nowhere: the link summary below counts 1, from the bare
  // item alone.
  log->LogItemEvent(nullptr, Ev::kItemFollowLink);
  // Tallies are kept beside the record and do not count as events until they are written out.
  EXPECT_EQ(log->GetEventCount(), 0);
  // No feed was started here; ending the feed still writes the tallies and its own event.
  log->LogEndFeed();
  const UserActivityLog& records = log->log();
  EXPECT_EQ(records.item_intro_events_size(), 0);
  EXPECT_EQ(records.item_events_size(), 0);
  ASSERT_EQ(records.item_event_summaries_size(), 3);
  struct Expected {
    Ev::ItemEventType type;
    const char* uti;
    int count;
  };
  // Key order: type first.
  const Expected expected[] = {{Ev::kItemShowThumbnail, "image.jpeg", 6},
                               {Ev::kItemFollowLink, "image", 1},
                               {Ev::kItemShowThumbnailUnique, "image.jpeg", 3}};
  // Compared by position, so the test also holds the order of the summaries: the link type sorts
  // between the two show types.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const UserActivityLog_ItemEventSummary& summary = records.item_event_summaries(i);
    EXPECT_EQ(summary.type(), expected[i].type);
    EXPECT_EQ(summary.role(), UserActivityLog_ItemIntro_ItemRole_kRoleContent);
    EXPECT_EQ(summary.uti(), expected[i].uti);
    EXPECT_EQ(summary.count(), expected[i].count);
    EXPECT_FALSE(summary.has_mime_type());
  }
  // Three summaries and the end-feed event.
  EXPECT_EQ(log->GetEventCount(), 4);
  // The tallies are emptied once written; otherwise the next end of a feed would report the same
  // shows again.
  EXPECT_TRUE(log->summaries().empty());
}

TEST_F(SessionLogTest, ItemsLoggedNothingLeaveNoTrace) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogNothing, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  const auto item = Item("a");
  log->LogItemEvent(item, Ev::kItemShowThumbnail);
  log->IntroduceItem(item, 1, 1);
  // Starts as true so that the check fails if GetItemRef leaves the flag untouched.
  bool found = true;
  EXPECT_EQ(log->GetItemRef(item, &found), -1);
  EXPECT_FALSE(found);
  log->LogEndFeed();
  EXPECT_EQ(log->log().item_event_summaries_size(), 0);
  EXPECT_EQ(log->log().item_intro_events_size(), 0);
  // The one event is the end of the feed, which goes by the feed setting and not by the item
  // setting.
  EXPECT_EQ(log->GetEventCount(), 1);
}

// The log has to remember which items are showing and which one is under the mouse, because
// LogAllItemsHidden is given no items. Item a is both shown and hovered, while b was hidden by its
// own event, so exactly two events are due: a hide for a and then a mouse-out.
TEST_F(SessionLogTest, HidingAllItemsHidesEachShownOneAndTheHoveredOne) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  const auto a = Item("a");
  const auto b = Item("b");
  log->LogItemEvent(a, Ev::kItemShowThumbnail);
  log->LogItemEvent(b, Ev::kItemShowThumbnail);
  log->LogItemEvent(b, Ev::kItemHideThumbnail);
  log->LogItemEvent(a, Ev::kItemMouseIn);
  // Taken as a number before the call, so the test looks only at what LogAllItemsHidden appends
  // and not at how many events the setup wrote.
  const int before = log->log().item_events_size();
  log->LogAllItemsHidden();
  const UserActivityLog& records = log->log();
  ASSERT_EQ(records.item_events_size(), before + 2);
  EXPECT_EQ(records.item_events(before).type(), Ev::kItemHideThumbnail);
  EXPECT_EQ(records.item_events(before).id_ref(), 0);
  EXPECT_EQ(records.item_events(before + 1).type(), Ev::kItemMouseOut);
  // Nothing is shown or hovered any more.
  log->LogAllItemsHidden();
  EXPECT_EQ(records.item_events_size(), before + 2);
}

// The item is shown and hidden again before it is released, so the test speaks for items no longer
// on show. The log must not keep such an item alive, yet its entry stays until Reset so that its
// id is not given out twice.
TEST_F(SessionLogTest, ReleasedItemsAreHeldOnlyWeaklyUntilTheNextReset) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  auto item = Item("a");
  std::weak_ptr<ContentItem> watch = item;
  log->LogItemEvent(item, Ev::kItemShowThumbnail);
  log->LogItemEvent(item, Ev::kItemHideThumbnail);
  item.reset();
  // The test held the only other strong reference; if the log kept one of its own, the item would
  // still be alive here.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(log->introduced_item_count(), 1u);
  // A new item, even at the released one's address, is a new one.
  auto other = Item("b");
  log->LogItemEvent(other, Ev::kItemShowThumbnail);
  EXPECT_EQ(log->log().item_intro_events_size(), 2);
  // Numbering goes on from the released item: it had 0, so the new one gets 1.
  EXPECT_EQ(log->log().item_intro_events(1).id(), 1);
  log->Reset();
  EXPECT_EQ(log->introduced_item_count(), 0u);
}

// A message is known by the address of its key, here plain ints. A start gives the key the next id
// and later events look it up.
TEST_F(SessionLogTest, MessageIdsFollowTheirKeys) {
  UserActivityStatsLog* log = MakeLog();
  int panel_a = 0;
  int panel_b = 0;
  int never = 0;
  log->LogMessageEvent(Msg::kMessageStart, &panel_a);
  log->LogMessageEvent(Msg::kMessageCancel, &panel_a);
  // A key without a start yields 0, the same number as the first message, so 0 in a record does
  // not prove that a start was logged.
  log->LogMessageEvent(Msg::kMessageCancel, &never);
  log->LogMessageEvent(Msg::kMessageStart, &panel_b);
  log->LogMessageEvent(Msg::kMessageSend, &panel_a);
  // A value outside the named types gets -1 even though panel_b has id 1. The event is still
  // recorded and counted, and panel_b keeps its id for the cleanup that follows.
  log->LogMessageEvent(static_cast<Msg::MessageEventType>(9), &panel_b);
  log->LogMessageEvent(Msg::kMessageCleanupOnLogout, &panel_b);
  const int expected[] = {0, 0, 0, 1, 0, -1, 1};
  ASSERT_EQ(log->log().message_events_size(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log->log().message_events(i).msg_id(), expected[i]);
  }
  EXPECT_EQ(log->GetEventCount(), 7);
}

TEST_F(SessionLogTest, SendMessageNamesItemsLoggedInFullAndCountsNullAttachments) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  int panel = 0;
  log->LogMessageEvent(Msg::kMessageStart, &panel);
  // Starting again with the same key replaces its id: the first start gave 0, this one gives 1,
  // and the send below must carry 1.
  log->LogMessageEvent(Msg::kMessageStart, &panel);
  const int before = log->GetEventCount();
  // The null entry counts as an attachment but has no id to refer to, so three attachments give
  // two references. Neither item was seen before, so the call introduces both, as 0 and 1, ahead
  // of its own event.
  log->LogSendMessage(12, 3, {Item("a"), nullptr, Item("b")}, &panel);
  ASSERT_EQ(log->log().send_message_events_size(), 1);
  const UserActivityLog_SendMessageEvent& sent = log->log().send_message_events(0);
  EXPECT_EQ(sent.msg_length(), 12);
  EXPECT_EQ(sent.num_recipients(), 3);
  EXPECT_EQ(sent.num_attachments(), 3);
  EXPECT_EQ(sent.msg_id(), 1);
  EXPECT_EQ(std::vector<int>(sent.id_refs().begin(), sent.id_refs().end()),
            (std::vector<int>{0, 1}));
  // Two intros of 2 and the event.
  EXPECT_EQ(log->GetEventCount(), before + 5);
  // The key stays until the send event; a key never started gives 0.
  log->LogMessageEvent(Msg::kMessageSend, &panel);
  // Index 2 follows the two starts, because LogSendMessage writes to a list of its own. The id is
  // still 1, which shows that LogSendMessage did not release the key.
  EXPECT_EQ(log->log().message_events(2).msg_id(), 1);
  int never = 0;
  log->LogSendMessage(0, 0, {}, &never);
  EXPECT_EQ(log->log().send_message_events(1).msg_id(), 0);
}

// A forced redirect freezes the mode chosen before it, and the next recorded start uses that mode,
// reports the redirect and lifts the lock.
TEST_F(SessionLogTest, TheStartModeIsLockedByAForcedRedirectUntilTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  log->SetStartFeedMode(Start::kStartSearch);
  log->SetForcedRedirect();
  // Has no effect while the lock holds, so the first start below still reports the search mode.
  log->SetStartFeedMode(Start::kStartDiscover);
  log->LogStartFeed(u"http://a.test/", Start::kOriginMediaRss);
  // Takes effect because the start above lifted the lock.
  log->SetStartFeedMode(Start::kStartBackButton);
  log->LogStartFeed(u"http://b.test/", Start::kOriginMediaRss);
  // Without a mode set since, the last one stored is used again.
  log->LogStartFeed(u"http://c.test/", Start::kOriginLocal);
  const UserActivityLog& records = log->log();
  ASSERT_EQ(records.start_feed_events_size(), 3);
  EXPECT_EQ(records.start_feed_events(0).mode(), Start::kStartSearch);
  EXPECT_TRUE(records.start_feed_events(0).is_forced_redirect());
  EXPECT_FALSE(records.start_feed_events(0).is_layout_override());
  // No feed was current before the first start, so the field is absent and not an empty string.
  // The second start finds a.test as the current feed and names it.
  EXPECT_FALSE(records.start_feed_events(0).has_previous_feed_uri());
  EXPECT_EQ(records.start_feed_events(1).mode(), Start::kStartBackButton);
  EXPECT_FALSE(records.start_feed_events(1).is_forced_redirect());
  EXPECT_EQ(records.start_feed_events(1).previous_feed_uri(), "http://a.test/");
  EXPECT_EQ(records.start_feed_events(2).mode(), Start::kStartBackButton);
  EXPECT_EQ(records.start_feed_events(2).origin(), Start::kOriginLocal);
}

// An end event takes its address and duration from the feed that was started last, and its flush
// id from a counter that Reset leaves alone.
TEST_F(SessionLogTest, FeedEventsCarryFlushAndLaunchIdsAndTheNextFeed) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  // Makes sure the comparison with the end event's launch id below cannot pass on two zeros.
  ASSERT_GT(log->launch_id(), 0);
  log->LogStartFeed(u"http://a.test/", Start::kOriginMediaRss);
  // The test clock moves 2.5 seconds between start and end, which gives the 2500 milliseconds
  // expected below.
  timers_.Advance(2.5);
  log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndSearch);
  log->LogEndFeed();
  // The next feed is not known when the first end event is written, so this start fills it in on
  // that earlier record. The second end has no start after it, and its field stays unset.
  log->LogStartFeed(u"http://b.test/", Start::kOriginMediaRss);
  log->LogEndFeed();
  const UserActivityLog& records = log->log();
  ASSERT_EQ(records.end_feed_events_size(), 2);
  const UserActivityLog_EndFeedEvent& first = records.end_feed_events(0);
  EXPECT_EQ(first.flush_id(), 1);
  EXPECT_EQ(first.launch_id(), log->launch_id());
  EXPECT_EQ(first.feed_uri(), "http://a.test/");
  EXPECT_EQ(first.feed_duration_milliseconds(), 2500);
  EXPECT_EQ(first.mode(), UserActivityLog_EndFeedEvent_EndFeedMode_kEndSearch);
  EXPECT_EQ(first.next_feed_uri(), "http://b.test/");
  EXPECT_EQ(records.end_feed_events(1).flush_id(), 2);
  EXPECT_FALSE(records.end_feed_events(1).has_next_feed_uri());
  // Flush ids go on across resets.
  log->Reset();
  // Nothing was started after the reset. The event can still name b.test because the current feed
  // outlives Reset, and the flush id moves on from 2 to 3.
  log->LogEndFeed();
  EXPECT_EQ(log->log().end_feed_events(0).flush_id(), 3);
  EXPECT_EQ(log->log().end_feed_events(0).feed_uri(), "http://b.test/");
}

// One log lives through three choices of settings, so the calls must go by the settings in force
// at that moment and not by those at construction.
TEST_F(SessionLogTest, FeedSettingsAnonymizeOrSkipTheFeed) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogAnonymized));
  UserActivityStatsLog* log = MakeLog();
  log->LogStartFeed(u"http://a.test/path/x?q=secret", Start::kOriginMediaRss);
  ASSERT_EQ(log->log().start_feed_events_size(), 1);
  // A copy, since it is compared again after more events and two further changes of settings.
  const std::string anonymized = log->log().start_feed_events(0).feed_uri();
  EXPECT_EQ(anonymized.find("secret"), std::string::npos);
  // The log keeps the anonymized address as its current feed. An end event written later under the
  // full setting can therefore show nothing more than that.
  EXPECT_EQ(U8(log->current_feed_uri()), anonymized);

  // Under kLogNothing the start records nothing and the feed stays.
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogNothing));
  // Set before a start that will not be recorded, to find out whether such a start still uses up
  // the flag.
  log->SetForcedRedirect();
  log->LogStartFeed(u"http://b.test/", Start::kOriginMediaRss);
  EXPECT_EQ(log->log().start_feed_events_size(), 1);
  EXPECT_EQ(U8(log->current_feed_uri()), anonymized);
  log->LogEndFeed();
  EXPECT_EQ(log->log().end_feed_events_size(), 0);
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  log->LogEndFeed();
  ASSERT_EQ(log->log().end_feed_events_size(), 1);
  EXPECT_EQ(log->log().end_feed_events(0).feed_uri(), anonymized);
  // The skipped start still cleared the redirect flag.
  log->LogStartFeed(u"http://c.test/", Start::kOriginMediaRss);
  EXPECT_FALSE(log->log().start_feed_events(1).is_forced_redirect());
}

// The click itself is recorded in all three cases; the item setting decides only whether it refers
// to the selected item. The selection is read from the feed controller at the time of the click.
TEST_F(SessionLogTest, ButtonClicksNameTheSelectedItemOnlyWhenLoggedInFull) {
  struct Case {
    LogSetting items;
    bool hasIdRef;
  };
  const Case cases[] = {{kLogEverything, true}, {kLogAnonymized, false}, {kLogNothing, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    ASSERT_NO_FATAL_FAILURE(ChooseSettings(c.items, kLogEverything));
    // A new log for each case, so the selected item gets id 0 again and the click list starts
    // empty.
    UserActivityStatsLog* log = MakeLog();
    const auto item = Item("sel");
    controller_->GetFeedController()->SetSelectedItem(item);
    log->LogButtonClick(StatsLog::kButtonDetailArrowBack);
    log->LogNamedButtonClick(u"shop-button");
    controller_->GetFeedController()->ClearSelection();
    // An id without a known name is recorded with an empty name and not dropped. The selection was
    // cleared just before, so this click has no item reference under any of the settings.
    log->LogButtonClick(static_cast<StatsLog::ButtonId>(66));
    const UserActivityLog& records = log->log();
    ASSERT_EQ(records.button_click_events_size(), 3);
    EXPECT_EQ(records.button_click_events(0).name(), "kButtonDetailArrowBack");
    EXPECT_EQ(records.button_click_events(1).name(), "shop-button");
    EXPECT_EQ(records.button_click_events(2).name(), "");
    EXPECT_EQ(records.button_click_events(0).has_id_ref(), c.hasIdRef);
    EXPECT_EQ(records.button_click_events(1).has_id_ref(), c.hasIdRef);
    if (c.hasIdRef) {
      EXPECT_EQ(records.button_click_events(0).id_ref(), 0);
    }
    EXPECT_FALSE(records.button_click_events(2).has_id_ref());
  }
}

// The click is recorded with or without an action. The counter is read right after the calls with
// nothing drained in between, so the action has to run inside the call.
TEST_F(SessionLogTest, NamedButtonClickThenRunsTheAction) {
  UserActivityStatsLog* log = MakeLog();
  int runs = 0;
  log->LogNamedButtonClickThen(u"next", [&runs] { ++runs; });
  log->LogNamedButtonClickThen(u"none", nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log->log().button_click_events_size(), 2);
}

// Zoom-in and zoom-out each keep their own time of the last logged event, and a repeat in the same
// direction is dropped until 250 ms have passed. In the first case the zoom-out at 10.05 is kept,
// being the first of its direction, while the zoom-in at 10.1 falls only 100 ms after the one at
// 10.0.
TEST_F(SessionLogTest, ZoomGesturesAreThinnedPerDirection) {
  struct Step {
    // Counted from the start of the case, not from the start of the test.
    double atSeconds;
    Bg::BackgroundEventType type;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Bg::BackgroundEventType> logged;
  };
  const Case cases[] = {
      {"two zoom-ins 100 ms apart, a zoom-out between",
       {{10.0, Bg::kBackgroundZoomIn},
        {10.05, Bg::kBackgroundZoomOut},
        {10.1, Bg::kBackgroundZoomIn}},
       {Bg::kBackgroundZoomIn, Bg::kBackgroundZoomOut}},
      {"249 ms",
       {{10.0, Bg::kBackgroundZoomIn}, {10.249, Bg::kBackgroundZoomIn}},
       {Bg::kBackgroundZoomIn}},
      {"250 ms",
       {{10.0, Bg::kBackgroundZoomOut}, {10.25, Bg::kBackgroundZoomOut}},
       {Bg::kBackgroundZoomOut, Bg::kBackgroundZoomOut}},
      {"other gestures are never thinned",
       {{10.0, Bg::kBackgroundDragWallBg}, {10.0, Bg::kBackgroundDragWallBg}},
       {Bg::kBackgroundDragWallBg, Bg::kBackgroundDragWallBg}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserActivityStatsLog* log = MakeLog();
    double now = 0.0;
    for (const Step& step : c.steps) {
      // The clock takes steps, not absolute times. For the 250 ms case the first step moves it by
      // 10 seconds and the second by 0.25, and it is not set back between cases.
      timers_.Advance(step.atSeconds - now);
      now = step.atSeconds;
      log->LogBackgroundEvent(step.type);
    }
    std::vector<Bg::BackgroundEventType> logged;
    for (const Bg& event : log->log().background_events()) logged.push_back(event.type());
    EXPECT_EQ(logged, c.logged);
    // Dropped gestures must not raise the event count either.
    EXPECT_EQ(log->GetEventCount(), static_cast<int>(c.logged.size()));
  }
}

TEST_F(SessionLogTest, ClientAndSearchSettingsGateTheirEvents) {
  // The last three fields are expectations: whether the client events are held back, how many
  // searches are recorded, and whether the query text appears in the search and start records.
  struct Case {
    LogSetting client;
    LogSetting search;
    bool gated;
    int searches;
    bool query;
  };
  const Case cases[] = {{kLogEverything, kLogEverything, false, 1, true},
                        {kLogEverything, kLogAnonymized, false, 1, false},
                        {kLogNothing, kLogNothing, true, 0, false}};
  for (const Case& c : cases) {
    // Joins the two settings into one number, so a failure tells which case it came from.
    SCOPED_TRACE(c.client * 10 + c.search);
    ClientConfig extra;
    ClientConfig_LogSampling* search = extra.add_log_sampling();
    search->set_percent(100.0f);
    search->set_client_events(c.client);
    search->set_search_events(c.search);
    // Has to come before MakeLog so that the log is built over this case's configuration.
    ASSERT_NO_FATAL_FAILURE(RemakeConfig(c.client, extra));
    UserActivityStatsLog* log = MakeLog();
    log->LogSearch(u"Web", u"cats");
    // The query waits in the log until the next start, which carries it if the search setting is
    // the full one.
    log->SetPendingQuery(u"cats");
    log->LogStartFeed(u"http://s.test/", Start::kOriginMediaRss);
    log->LogMenuSelection(u"sidebar", u"menu", u"entry");
    log->LogSectionLayout("section-1");
    log->LogViewModeChange(UserActivityLog_ViewModeChangeEvent_ViewMode_kViewWall,
                           UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen);
    log->LogSlideChange();
    log->LogButtonClick(StatsLog::kButtonHudLocal);
    log->LogClose();
    const UserActivityLog& records = log->log();
    ASSERT_EQ(records.search_events_size(), c.searches);
    if (c.searches > 0) {
      EXPECT_EQ(records.search_events(0).provider(), "Web");
      // The anonymized setting keeps the search and its provider but drops what was typed.
      EXPECT_EQ(records.search_events(0).has_query(), c.query);
    }
    // The start is recorded in each case, even with both settings at nothing; only its query
    // depends on them.
    ASSERT_EQ(records.start_feed_events_size(), 1);
    EXPECT_EQ(records.start_feed_events(0).has_query(), c.query);
    const int gated_count = c.gated ? 0 : 1;
    EXPECT_EQ(records.menu_selection_events_size(), gated_count);
    EXPECT_EQ(records.section_layout_events_size(), gated_count);
    EXPECT_EQ(records.view_mode_change_events_size(), gated_count);
    EXPECT_EQ(records.slide_change_events_size(), gated_count);
    EXPECT_EQ(records.button_click_events_size(), gated_count);
    EXPECT_EQ(records.close_events_size(), gated_count);
    // The end count is written either way.
    EXPECT_TRUE(records.session_event().has_end_session_count());
  }
}

// Reports are gathered into one record per host, whatever the item's role, while each recorded
// report raises the event count by one. Four reports for two hosts thus give two records and a
// count of 4.
TEST_F(SessionLogTest, ImageHostsKeepTheirCountsAndAverages) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogEverything, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  log->RecordHostSuccess(u"http://img.test", 100, 10, kRoleContent);
  log->RecordHostSuccess(u"http://img.test", 201, 21, kRoleAd);
  log->RecordHostError(u"http://img.test", kRoleContent);
  // With the network down, the error for the other host is counted as a no-network failure instead
  // of an error response.
  reachability_.reachable = false;
  log->RecordHostError(u"http://other.test", kRoleContent);
  const UserActivityLog& records = log->log();
  ASSERT_EQ(records.service_monitoring_events_size(), 2);
  const UserActivityLog_ServiceMonitoringEvent& img = records.service_monitoring_events(0);
  EXPECT_EQ(img.external_host_name(), "http://img.test");
  EXPECT_FALSE(img.has_service_name());
  EXPECT_EQ(img.num_success_responses(), 2);
  // Averages are cut to whole milliseconds: (100 + 201) / 2 is 150.5 and gives 150, and (10 + 21)
  // / 2 is 15.5 and gives 15.
  EXPECT_EQ(img.avg_success_latency_milliseconds(), 150);
  EXPECT_EQ(img.avg_success_queued_milliseconds(), 15);
  EXPECT_EQ(img.num_error_responses(), 1);
  EXPECT_EQ(img.num_no_network_failures(), 0);
  const UserActivityLog_ServiceMonitoringEvent& other = records.service_monitoring_events(1);
  EXPECT_EQ(other.num_no_network_failures(), 1);
  EXPECT_EQ(other.num_error_responses(), 0);
  // The timeout count is present even though no timeout was reported.
  EXPECT_TRUE(other.has_num_timeouts());
  EXPECT_EQ(log->GetEventCount(), 4);

  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogNothing, kLogEverything));
  // With item logging off the report is ignored, so the host's error count stays at 1 and the
  // total at 4.
  log->RecordHostError(u"http://img.test", kRoleContent);
  EXPECT_EQ(log->log().service_monitoring_events(0).num_error_responses(), 1);
  EXPECT_EQ(log->GetEventCount(), 4);
}

TEST_F(SessionLogTest, TheSessionStartsWithItsIdAndAResetKeepsWhatItShould) {
  ASSERT_NO_FATAL_FAILURE(ChooseSettings(kLogAnonymized, kLogEverything));
  UserActivityStatsLog* log = MakeLog();
  // Valid for the checks up to the reset only, since Reset removes the session event from the
  // record.
  const UserActivityLog_SessionEvent& session = log->log().session_event();
  EXPECT_EQ(session.id().size(), 16u);
  EXPECT_EQ(session.start_session_count(), UIController::GetOpenWindowCount());
  EXPECT_FALSE(session.has_end_session_count());
  // A second log on the same controller gets a session id of its own. Its launch id is exactly one
  // higher, which holds because no other log is made in between.
  UserActivityStatsLog other(controller_, Sources());
  EXPECT_NE(other.log().session_event().id(), session.id());
  EXPECT_EQ(other.launch_id(), log->launch_id() + 1);

  int panel = 0;
  log->LogMessageEvent(Msg::kMessageStart, &panel);
  log->LogItemEvent(Item("a"), Ev::kItemShowThumbnail);
  log->SetPendingQuery(u"kept");
  log->LogStartFeed(u"http://a.test/", Start::kOriginMediaRss);
  // Logged after the start, so a tally is surely pending when Reset runs, whatever the start did
  // with the earlier one.
  log->LogItemEvent(Item("b"), Ev::kItemShowThumbnail);
  log->Reset();
  EXPECT_FALSE(log->log().has_session_event());
  EXPECT_EQ(log->GetEventCount(), 0);
  EXPECT_EQ(log->log().start_feed_events_size(), 0);
  // Summaries, message ids and the current feed stay.
  EXPECT_FALSE(log->summaries().empty());
  EXPECT_EQ(U8(log->current_feed_uri()), "http://a.test/");
  log->LogMessageEvent(Msg::kMessageSend, &panel);
  EXPECT_EQ(log->log().message_events(0).msg_id(), 0);
  log->LogMessageEvent(Msg::kMessageStart, &panel);
  // This is the check that proves the ids outlive the reset: a numbering begun anew would give 0
  // here, and the 0 above would also fit a forgotten key.
  EXPECT_EQ(log->log().message_events(1).msg_id(), 1);
}

}  // namespace
}  // namespace tesselo
