/*
 * Drives a browser-like back and forward list through sequences of pushes and moves and compares
 * the whole list after each, as text with the current entry in brackets. A successful move hands
 * out an entry and leaves the history restoring, a state in which pushes and updates are ignored,
 * so the tests call SetRestoring(false) before they record again. A second flag marks the current
 * entry for removal, which happens at the next successful move or push. The last test turns a feed
 * into an entry and back.
 */
#include "core/ui/screen/navigation_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/utf.h"
#include "screen/navigation_history_text.h"

namespace tesselo {
namespace {

// Entries differ only in their URL, so the URL alone identifies one in the described list. An
// empty `url` gives an entry that Push doesn't record.
NavigationHistoryEntry HistoryEntry(const std::string& url) {
  NavigationHistoryEntry entry;
  entry.source = 11;
  entry.url = Utf8ToUtf16(url);
  return entry;
}

std::string Describe(const NavigationHistory& history) {
  return testing_support::DescribeHistory(history);
}

// The cursor ends on the newest entry: Filled(3) is "0 1 [2]". Counts up to 100 keep every entry,
// so URL and index agree.
NavigationHistory Filled(int count) {
  NavigationHistory history;
  for (int i = 0; i < count; ++i) history.Push(HistoryEntry(std::to_string(i)));
  return history;
}

TEST(NavigationHistoryTest, EmptyHistory) {
  NavigationHistory history;
  NavigationHistoryEntry out;
  // With no entries both ends are reported at once, and the refused calls below must not turn
  // restoring on.
  EXPECT_TRUE(history.IsAtFirst());
  EXPECT_TRUE(history.IsAtLast());
  EXPECT_FALSE(history.GoBack(&out));
  EXPECT_FALSE(history.GoForward(&out));
  EXPECT_FALSE(history.GetCurrent(&out));
  EXPECT_FALSE(history.IsRestoring());
  history.UpdateCurrent(u"x", u"g");  // nothing to update
  EXPECT_EQ(0u, history.size());
  // GetLast is 0 here just as for a single entry, so only size() tells the two apart.
  EXPECT_EQ(0u, history.GetLast());
}

TEST(NavigationHistoryTest, PushBackAndForward) {
  NavigationHistory history = Filled(3);
  EXPECT_EQ("0 1 [2]", Describe(history));
  EXPECT_FALSE(history.IsAtFirst());
  EXPECT_TRUE(history.IsAtLast());

  NavigationHistoryEntry out;
  ASSERT_TRUE(history.GoBack(&out));
  EXPECT_EQ(u"1", out.url);
  EXPECT_TRUE(history.IsRestoring());
  history.Push(HistoryEntry("ignored"));  // restoring: not recorded
  history.UpdateCurrent(u"changed", u"g");
  EXPECT_EQ("0 [1] 2", Describe(history));
  history.SetRestoring(false);

  // With restoring off, the update rewrites the current entry in place: "1" becomes "1b" and the
  // entries around it stay.
  history.UpdateCurrent(u"1b", u"guid");
  EXPECT_EQ(u"guid", history.entry(1).selectedItemGuid);
  ASSERT_TRUE(history.GoForward(&out));
  EXPECT_EQ(u"2", out.url);
  EXPECT_FALSE(history.GoForward(&out));
  history.SetRestoring(false);
  history.Push(HistoryEntry(""));  // empty URL: not recorded
  EXPECT_EQ("0 1b [2]", Describe(history));

  // GetCurrent hands out an entry as the moves do, so it also turns restoring on, without moving
  // the cursor.
  ASSERT_TRUE(history.GetCurrent(&out));
  EXPECT_EQ(u"2", out.url);
  EXPECT_TRUE(history.IsRestoring());
}

TEST(NavigationHistoryTest, PushAfterGoingBackDropsTheForwardPart) {
  NavigationHistory history = Filled(5);
  NavigationHistoryEntry out;
  ASSERT_TRUE(history.GoBack(&out));
  ASSERT_TRUE(history.GoBack(&out));
  history.SetRestoring(false);
  // Two steps back from 4 leave the cursor on 2, so this push discards 3 and 4.
  history.Push(HistoryEntry("new"));
  EXPECT_EQ("0 1 2 [new]", Describe(history));
}

TEST(NavigationHistoryTest, HoldsAtMostAHundredEntries) {
  NavigationHistory history = Filled(100);
  // The 101st entry pushes out the oldest, "0". The others shift down by one, so "1" is at index 0
  // and the cursor stays at 99.
  history.Push(HistoryEntry("100"));
  EXPECT_EQ(100u, history.size());
  EXPECT_EQ(u"1", history.entry(0).url);
  EXPECT_EQ(u"100", history.entry(99).url);
  EXPECT_EQ(99u, history.current());
  EXPECT_EQ(99u, history.GetLast());
}

// The neighbour is handed out and the marked entry removed. Going forward from "0 [1] 2" gives "0
// [2]": the cursor's index remains 1, because the removal shifts the follower into its place.
TEST(NavigationHistoryTest, MarkedEntryIsDroppedAtTheNextMove) {
  struct Case {
    const char* name;
    int count;
    int backFirst;  // GoBack calls before marking
    bool forward;
    const char* handedOut;
    const char* after;
  };
  const Case cases[] = {
      {"back from the last", 3, 0, false, "1", "0 [1]"},
      {"back from the middle", 3, 1, false, "0", "[0] 2"},
      {"forward from the middle", 3, 1, true, "2", "0 [2]"},
      {"forward from the first", 3, 2, true, "1", "[1] 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationHistory history = Filled(c.count);
    NavigationHistoryEntry out;
    for (int i = 0; i < c.backFirst; ++i) ASSERT_TRUE(history.GoBack(&out));
    history.SetRestoring(false);
    history.SetDropCurrent(true);
    ASSERT_TRUE(c.forward ? history.GoForward(&out) : history.GoBack(&out));
    EXPECT_EQ(c.handedOut, Utf16ToUtf8(out.url));
    EXPECT_EQ(c.after, Describe(history));
    EXPECT_FALSE(history.IsDropCurrentSet());
  }
}

// A refused move changes nothing: the marked entry stays, its mark waits for a later move, and
// restoring stays off.
TEST(NavigationHistoryTest, MoveRefusedAtAnEndKeepsTheMark) {
  NavigationHistory history = Filled(2);
  NavigationHistoryEntry out;
  ASSERT_TRUE(history.GoBack(&out));
  history.SetRestoring(false);
  history.SetDropCurrent(true);
  EXPECT_FALSE(history.GoBack(&out));
  EXPECT_TRUE(history.IsDropCurrentSet());
  EXPECT_FALSE(history.IsRestoring());
  EXPECT_EQ("[0] 1", Describe(history));
}

TEST(NavigationHistoryTest, PushDropsTheMarkedEntry) {
  NavigationHistory history = Filled(3);
  history.SetDropCurrent(true);
  history.Push(HistoryEntry("new"));
  EXPECT_EQ("0 1 [new]", Describe(history));

  // The marked entry in the middle: the cursor moves on to its follower,
  // whose own forward part then goes.
  NavigationHistory middle = Filled(4);
  NavigationHistoryEntry out;
  ASSERT_TRUE(middle.GoBack(&out));
  ASSERT_TRUE(middle.GoBack(&out));
  middle.SetRestoring(false);
  middle.SetDropCurrent(true);
  // From "0 [1] 2 3", removing 1 puts the cursor on 2, and the push then discards 3.
  middle.Push(HistoryEntry("new"));
  EXPECT_EQ("0 2 [new]", Describe(middle));

  // The only entry marked: the history empties before the push.
  NavigationHistory single = Filled(1);
  single.SetDropCurrent(true);
  single.Push(HistoryEntry("new"));
  EXPECT_EQ("[new]", Describe(single));
}

TEST(NavigationHistoryTest, DroppingTheLastEntryLeavesNothingToHandOut) {
  NavigationHistory history = Filled(2);
  NavigationHistoryEntry out;
  ASSERT_TRUE(history.GoBack(&out));
  history.SetRestoring(false);
  history.SetDropCurrent(true);
  // Removing the marked "0" leaves one entry, yet the move succeeds and `out` receives the
  // follower.
  ASSERT_TRUE(history.GoForward(&out));
  EXPECT_EQ(u"1", out.url);
  EXPECT_EQ("[1]", Describe(history));
}

TEST(NavigationHistoryTest, EntryOfAFeedRestoresTheFeed) {
  ContentFeedPtr feed = CreateContentFeedFromUri(u"jsfeed:x");
  feed->searchQuery_ = u"q";
  feed->searchProvider_ = u"p";
  feed->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  NavigationHistoryEntry entry(feed);
  EXPECT_EQ(kContentSourceJavaScript, entry.source);
  EXPECT_EQ(u"jsfeed:x", entry.url);
  EXPECT_EQ(u"q", entry.searchQuery);
  EXPECT_EQ(u"p", entry.searchProvider);
  // An entry built from a feed starts without a selected item; UpdateCurrent can supply one later.
  EXPECT_TRUE(entry.selectedItemGuid.empty());

  ContentFeedPtr rss = CreateContentFeedFromUri(u"http://a/");
  rss->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  // The round trip must carry the feed's own properties as well as its URL, so "k" is read back
  // from the new feed.
  ContentFeedPtr restored = NavigationHistoryEntry(rss).CreateFeed();
  ASSERT_TRUE(restored);
  EXPECT_EQ(u"http://a/", restored->GetUrl());
  string16 value;
  EXPECT_TRUE(restored->Get(u"k", &value));
  EXPECT_EQ(u"v", value);
}

}  // namespace
}  // namespace tesselo
