/*
 * Checks how a stored Feed takes its address and title from a live ContentFeed, recognises that
 * feed again later, and loads from server XML. The address is a single string in which a script
 * feed carries a "jsfeed:" prefix, so matching depends on that prefix as well as on the URL. The
 * tests share no state.
 */
#include "core/store/feed.h"

#include <gtest/gtest.h>

#include "store/store_test_support.h"

namespace tesselo {
namespace {

ContentFeedPtr MakeContentFeed(ContentSources source, const char16* url,
                               const char16* title = u"") {
  auto feed = std::make_shared<ContentFeed>(source, url);
  feed->title_ = title;
  return feed;
}

TEST(FeedTest, MadeFromAContentFeedAsItIsNow) {
  ContentFeedPtr plain = MakeContentFeed(kContentSourceRss, u"http://x/feed.rss", u"News");
  Feed saved(plain);
  EXPECT_EQ(u"http://x/feed.rss", saved.weblink_);
  EXPECT_EQ(u"News", saved.title_);
  // The saved feed holds its own title, so renaming the live feed afterwards must not reach it.
  plain->title_ = u"Renamed";
  EXPECT_EQ(u"News", saved.title_);

  Feed script(MakeContentFeed(kContentSourceJavaScript, u"http://x/s.js"));
  EXPECT_EQ(u"jsfeed:http://x/s.js", script.weblink_);

  // A null feed is accepted and leaves both strings empty.
  Feed none(nullptr);
  EXPECT_TRUE(none.weblink_.empty());
  EXPECT_TRUE(none.title_.empty());

  // Copying keeps the local id rather than drawing a new one.
  Feed copy(saved);
  EXPECT_EQ(saved.local_id(), copy.local_id());
  EXPECT_EQ(saved.weblink_, copy.weblink_);
  EXPECT_EQ(saved.title_, copy.title_);
}

TEST(FeedTest, MatchesTheAddressUnitByUnit) {
  struct Case {
    const char* name;
    ContentSources source;
    const char16* url;
    bool match;
  };
  // The RSS row has the script's own URL, but its address lacks the "jsfeed:" that the saved one
  // carries, so the two differ.
  const Case cases[] = {
      {"same script feed", kContentSourceJavaScript, u"http://x/s.js", true},
      {"plain feed of the script's URL", kContentSourceRss, u"http://x/s.js", false},
      {"letter case", kContentSourceJavaScript, u"http://X/s.js", false},
      {"trailing slash", kContentSourceJavaScript, u"http://x/s.js/", false},
  };
  Feed saved(MakeContentFeed(kContentSourceJavaScript, u"http://x/s.js"));
  ASSERT_EQ(u"jsfeed:http://x/s.js", saved.weblink_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match, saved.Matches(MakeContentFeed(c.source, c.url)));
  }
  EXPECT_FALSE(saved.Matches(nullptr));

  Feed plain(MakeContentFeed(kContentSourceRss, u"http://x/a"));
  // A different source alone does not prevent a match: RSS and plain feeds of one URL have the
  // same address.
  EXPECT_TRUE(plain.Matches(MakeContentFeed(kContentSourcePlain, u"http://x/a")));
  EXPECT_FALSE(plain.Matches(MakeContentFeed(kContentSourcePlain, u"http://x/a/")));
  EXPECT_FALSE(plain.Matches(MakeContentFeed(kContentSourcePlain, u"HTTP://x/a")));
}

TEST(FeedTest, ReadFromServerXml) {
  struct Case {
    const char* xml;
    const char16* title;
    const char16* weblink;
    bool valid;
  };
  // A valid feed needs a positive Id, a Revision that reads as a number and a Weblink; the title
  // may be missing. In the last row the text inside the nested element still counts, giving "w",
  // and the unknown element is ignored.
  const Case cases[] = {
      {"<Feed><Id>4</Id><Revision>1</Revision><Weblink>http://x/</Weblink></Feed>", u"",
       u"http://x/", true},
      {"<Feed><Id>4</Id><Revision>1</Revision><Title>T</Title></Feed>", u"T", u"", false},
      {"<Feed><Id>0</Id><Revision>1</Revision><Weblink>w</Weblink></Feed>", u"", u"w", false},
      {"<Feed><Id>-4</Id><Revision>1</Revision><Weblink>w</Weblink></Feed>", u"", u"w", false},
      {"<Feed><Id>4</Id><Weblink>w</Weblink></Feed>", u"", u"w", false},
      {"<Feed><Id>4</Id><Revision>x</Revision><Weblink>w</Weblink></Feed>", u"", u"w", false},
      {"<Feed><Id>4</Id><Revision>1</Revision><Weblink><b>w</b></Weblink><Other>o</Other></Feed>",
       u"", u"w", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    DomNodePtr element = ParseElement(c.xml);
    ASSERT_NE(nullptr, element);
    Feed feed;
    SerializableFromXml(feed, element);
    EXPECT_EQ(c.title, feed.title_);
    // Checked for invalid rows too: an Id of 0 spoils the feed, yet its weblink still reads as
    // "w".
    EXPECT_EQ(c.weblink, feed.weblink_);
    EXPECT_EQ(c.valid, feed.IsValid());
  }
}

}  // namespace
}  // namespace tesselo
