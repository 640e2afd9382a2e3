/*
 * Checks how RSS 2.0 and Atom text becomes channel data and content items, mostly by comparing
 * whole readings with tables of expected values. Fixture files go through LoadFixture and
 * CheckFeeds into ParseRssDocument, while short inline items go through RssParseTest::ParseOneItem
 * into ParseRssItem. Tests of RssContentFeed call Initialize and then ParsePage, and look at the
 * finished page and at the markup each item carries. The remaining tests call the URL and media
 * type helpers directly. Expected text is UTF-8, so parsed UTF-16 values are converted before most
 * comparisons, which also makes failure messages readable.
 */
#include "core/feeds/rss_content_feed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/render/screen.h"

namespace tesselo {
namespace {

// Read as the feed loader reads documents, with the windows-1252 fallback.
DomDocumentPtr LoadFixture(const std::string& name, const string16& url) {
  // Binary mode matters because several fixtures are about character encoding: the parser has to
  // see the bytes exactly as they are stored, with no newline translation.
  std::ifstream in(std::string(VISTRAMA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The function returns a value, so gtest's ASSERT macros cannot be used here. A missing or empty
  // file is recorded under its name, then the text is still parsed, and callers check the returned
  // document themselves.
  EXPECT_FALSE(text.empty()) << name;
  return DomDocument::ParseXml(text, url,
                               DomDocument::kMergeCdata | DomDocument::kWindows1252Fallback);
}

// The expected reading of one item; contents and thumbnails as "url wxh type".
struct ExpectedItem {
  // Tables fill these fields by position, and thumbnails and contents have the same type. Swapping
  // the two lists still compiles and shows up only as a failing comparison, so keep the order when
  // adding fields, and put new ones at the end with a default.
  std::string title;
  std::string link;
  std::string guid;
  std::vector<std::string> thumbnails;
  std::vector<std::string> contents;
  // A row that stops before this field still has its kind checked, against 0. A row that wants to
  // check a description has to spell out the kind first, which is why some rows carry a bare 0
  // before their last string.
  int kind = 0;
  std::optional<std::string> description = std::nullopt;  // unchecked when absent
};

// Flattens a resource into one string, so that whole lists can be compared with a single EXPECT_EQ
// and printed readably on failure. A thumbnail with width 75, height 75 and type image ends in "
// 75x75 image". The referer is not part of the string and needs its own check.
std::string Describe(const MediaResource& r) {
  return Utf16ToUtf8(r.url) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + " " +
         Utf16ToUtf8(r.type);
}

void ExpectItems(const std::vector<ContentItemPtr>& items, const std::vector<ExpectedItem>& want) {
  // Stops before the loop when the counts differ, since the loop indexes want with positions taken
  // from items. ASSERT leaves only this function: the caller carries on with its next statement.
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(Utf16ToUtf8(items[i]->title_), want[i].title);
    EXPECT_EQ(Utf16ToUtf8(items[i]->link_), want[i].link);
    EXPECT_EQ(Utf16ToUtf8(items[i]->guid_), want[i].guid);
    std::vector<std::string> thumbnails, contents;
    for (const auto& r : items[i]->thumbnails_) thumbnails.push_back(Describe(r));
    for (const auto& r : items[i]->contents_) contents.push_back(Describe(r));
    // Vectors are compared element by element, so the order of thumbnails and contents is checked
    // as well as their presence. For contents the order is the preference the parser worked out,
    // best first.
    EXPECT_EQ(thumbnails, want[i].thumbnails);
    EXPECT_EQ(contents, want[i].contents);
    EXPECT_EQ(items[i]->kind_, want[i].kind);
    // Tests whether a description was given, not whether it has text: an empty string in a row
    // would be compared, while an absent one is skipped.
    if (want[i].description) {
      EXPECT_EQ(Utf16ToUtf8(items[i]->description_), *want[i].description);
    }
  }
}

// WebUrlOrEmpty of each link, against a feed in http://h.example.com/a/.
void ExpectWebUrls(const std::vector<std::pair<string16, string16>>& cases) {
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(Utf16ToUtf8(url));
    EXPECT_EQ(WebUrlOrEmpty(u"http://h.example.com/a/feed", url), expected);
  }
}

// Gives each test a fixed 1280x800 screen, so that code asking for the installed screens gets the
// same answer on every machine. gtest builds a new fixture object for each test, so neither the
// screen nor the parsed document carries over from one test to the next.
class RssParseTest : public ::testing::Test {
 protected:
  // An RSS item with `inner` as its children, parsed alone.
  ContentItemPtr ParseOneItem(const std::string& inner, std::string* xml = nullptr) {
    document_ = DomDocument::ParseXml(
        "<rss xmlns:media='http://search.yahoo.com/mrss/' "
        "xmlns:atom='http://www.w3.org/2005/Atom'><channel><item>" +
            inner + "</item></channel></rss>",
        u"http://feed.example.com/f/rss", DomDocument::kMergeCdata);
    EXPECT_TRUE(document_);
    if (!document_) return nullptr;
    DomNodeList items;
    document_->GetElementsByTagName(u"item", &items);
    EXPECT_EQ(items.size(), 1u);
    // Calling ParseRssItem directly bypasses the dropping of items that have nothing to show. An
    // item with only a title comes back from here, whereas ParseRssDocument leaves it out unless a
    // style sheet applies.
    ContentItemPtr item = ParseRssItem(document_, items[0], u"http://feed.example.com/f/rss");
    // Must come after ParseRssItem, because parsing can rewrite the item's nodes.
    // ContentsAreGroupedInOrder relies on this to see the media:group that parsing adds; markup
    // taken earlier would show only the input.
    if (xml) *xml = Utf16ToUtf8(items[0]->ToXml());
    return item;
  }

  // Holds the document of the latest ParseOneItem call past that call's return. Another call in
  // the same test replaces it.
  DomDocumentPtr document_;
  // Declared before the installer below, which takes its address. Members are destroyed in reverse
  // order, so the installer goes first and never refers to a screen list that is already gone.
  FixedScreens screens_{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
  Screens::ScopedInstall screensInstalled_{&screens_};
};

// One fixture feed and what reading it gives.
struct FeedCase {
  std::string file;
  string16 url;
  // Four strings in a row filled by position: title, next page, previous page, icon. An empty one
  // is compared too, so "" states that the feed has no such value. In rss2_media.xml the second
  // and third are "?page=2" and "?page=0".
  std::string title, next, previous, icon;
  std::vector<ExpectedItem> items;
};

// Runs each row through loading, parsing and comparison. The ASSERT macros here end this function,
// so a fixture that cannot be read hides the rows after it, while a wrong value or item count lets
// the next row run. Statements after the call in the calling test run in both cases.
void CheckFeeds(const std::vector<FeedCase>& cases) {
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.file);
    DomDocumentPtr document = LoadFixture(c.file, c.url);
    ASSERT_TRUE(document);
    // A new object for each row, so nothing read from one feed can pass as a result of the next.
    RssFeedData data;
    ASSERT_TRUE(ParseRssDocument(document, c.url, &data));
    EXPECT_EQ(Utf16ToUtf8(data.title), c.title);
    EXPECT_EQ(Utf16ToUtf8(data.nextUrl), c.next);
    EXPECT_EQ(Utf16ToUtf8(data.previousUrl), c.previous);
    EXPECT_EQ(Utf16ToUtf8(data.iconUrl), c.icon);
    ExpectItems(data.items, c.items);
    // The list of nodes must stay in step with the list of items: when an item is dropped, its
    // node has to go as well, or later items would be paired with the wrong markup.
    EXPECT_EQ(data.itemNodes.size(), data.items.size());
  }
}

// Covers the plain, media, Atom 1.0, Atom 0.3, relative and local URL fixtures in one table. Many
// rows repeat the link as the guid, which is the value an item without a guid of its own receives.
// The kind of 1 on "Grouped" is the mark that AdvertisementNeedsTheServiceScheme explains.
TEST_F(RssParseTest, FixturesGiveTheirItems) {
  CheckFeeds({
      {"rss2_plain.xml",
       u"http://photos.example.com/rss",
       "Harbour Photos",
       "",
       "",
       "",
       {{"Morning fog",
         "http://photos.example.com/p/1",
         "harbour-1",
         {},
         {"http://img.example.com/1.jpg -1x-1 image/jpeg"}},
        {"Boats",
         "http://photos.example.com/p/3",
         "http://photos.example.com/p/3",
         {},
         {"http://img.example.com/3.png -1x-1 image"}}}},
      {"rss2_media.xml",
       u"http://gallery.example.com/feed",
       "Gallery",
       "http://gallery.example.com/feed?page=2",
       "http://gallery.example.com/feed?page=0",
       "",
       {{"Sizes",
         "http://gallery.example.com/a",
         "http://gallery.example.com/a",
         {"http://gallery.example.com/a_t.jpg 75x75 image"},
         {"http://gallery.example.com/a_l.jpg 1280x800 image/jpeg",
          "http://gallery.example.com/a_s.jpg 640x480 image/jpeg",
          "http://gallery.example.com/a_o.jpg -1x-1 image/jpeg"}},
        {"Grouped",
         "",
         "g-b",
         {"http://gallery.example.com/b_t.jpg -1x-1 image"},
         {"http://gallery.example.com/b_m.jpg 1024x768 image",
          "http://gallery.example.com/b_x.jpg 2048x1536 image"},
         1},
        {"Single",
         "http://gallery.example.com/c",
         "http://gallery.example.com/c",
         {},
         {"http://gallery.example.com/c.mp4 320x240 video/mp4"}}}},
      {"atom10.xml",
       u"http://atom.example.com/feeds/main.xml",
       "Atom Pictures",
       "http://atom.example.com/feeds/page2.xml",
       "",
       "http://atom.example.com/favicon.ico",
       {{"First",
         "http://atom.example.com/two",
         "tag:atom.example.com,2008:1",
         {"http://atom.example.com/feeds/thumbs/1.jpg -1x-1 image"},
         {}},
        {"Second", "", "", {}, {}}}},
      {"atom03.xml",
       u"http://old.example.com/feed",
       "Old Atom",
       "http://old.example.com/2",
       "",
       "",
       {{"Old one",
         "http://old.example.com/e/1",
         "http://old.example.com/e/1",
         {},
         {"http://old.example.com/1b.jpg -1x-1 image",
          "http://old.example.com/1.jpg -1x-1 image"}}}},
      {"rss2_relative.xml",
       u"http://rel.example.com/feeds/x/rss.xml",
       "Relative",
       "",
       "",
       "",
       {{"",
         "http://rel.example.com/feeds/posts/9",
         "http://rel.example.com/feeds/posts/9",
         {"http://rel.example.com/thumbs/9t.jpg -1x-1 image"},
         {"http://rel.example.com/feeds/x/img/9.jpg -1x-1 image"}}}},
      // Local and engine-internal URLs in a remote feed are refused: the first
      // two items are left with nothing to show and dropped.
      {"rss2_local_urls.xml",
       u"http://hostile.example.com/rss",
       "Hostile",
       "",
       "",
       "",
       {{"mixed",
         "http://ok.example.com/m",
         "http://ok.example.com/m",
         {},
         {"http://ok.example.com/m.jpg -1x-1 image"}}}},
  });
}

// Pretty-printed values: white space around URLs is not part of them.
TEST_F(RssParseTest, PaddedUrlsAreTrimmed) {
  CheckFeeds({
      {"rss2_whitespace.xml",
       u"http://pad.example.com/feeds/rss.xml",
       "Padded",
       "http://pad.example.com/feeds/page2.xml",
       "",
       "",
       {{"Absolute",
         "http://pad.example.com/posts/1",
         "http://pad.example.com/posts/1",
         {"http://img.example.com/1t.jpg -1x-1 image"},
         {"http://img.example.com/1.jpg -1x-1 image"}},
        {"Relative",
         "http://pad.example.com/feeds/posts/2",
         "http://pad.example.com/feeds/posts/2",
         {},
         {"http://pad.example.com/feeds/img/2.jpg -1x-1 image/jpeg"}}}},
  });
  // Trimming comes before the scheme is judged, so a leading space does not let a file URL
  // through, and a value made only of white space gives an empty result instead of resolving to
  // the feed's own address.
  ExpectWebUrls({
      {u"\n\t http://x.example.com/a \r\n", u"http://x.example.com/a"},
      {u"  rel/a.jpg\n", u"http://h.example.com/a/rel/a.jpg"},
      {u" \n ", u""},
      {u" file:///etc/passwd", u""},
  });
}

// Titles and descriptions of other vocabularies (Dublin Core, iTunes, ...)
// never replace the feed's own.
TEST_F(RssParseTest, OtherNamespacesAreNotCoreElements) {
  CheckFeeds({
      {"rss2_namespaces.xml",
       u"http://ns.example.com/feed",
       "Core Channel",
       "",
       "",
       "",
       {{"Core Item", "", "ns-1", {}, {"http://ns.example.com/1.mp3 -1x-1 audio/mpeg"}},
        {"Media Title",
         "http://ns.example.com/2",
         "http://ns.example.com/2",
         {},
         {"http://ns.example.com/2.mp3 -1x-1 audio/mpeg"}}}},
  });
  // The rows above leave the descriptions unchecked, so the fixture is read once more to look at
  // them. The second item shows that the media vocabulary may stand in for a missing core element,
  // although it never replaces one that is present.
  DomDocumentPtr document = LoadFixture("rss2_namespaces.xml", u"http://ns.example.com/feed");
  RssFeedData data;
  ASSERT_TRUE(ParseRssDocument(document, u"http://ns.example.com/feed", &data));
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0]->description_, u"Core description");
  EXPECT_EQ(data.items[1]->description_, u"Media description");

  struct Case {
    std::string inner;
    std::string title;
    std::string link;
  };
  // What counts is the namespace bound to a prefix. A title or link in an unknown namespace leaves
  // the field empty, even when the item has no other. Elements bound to Atom are accepted inside
  // an RSS item, so atom:title gives "A" and atom:link gives its href.
  const std::vector<Case> cases = {
      {"<title>T</title><dc:title xmlns:dc='http://purl.org/dc/elements/1.1/'>D</dc:title>", "T",
       ""},
      {"<x:title xmlns:x='http://example.com/x'>X</x:title>", "", ""},
      {"<x:link xmlns:x='http://example.com/x'>http://x/other</x:link>", "", ""},
      {"<atom:title>A</atom:title><atom:link href='http://x/a'/>", "A", "http://x/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    ContentItemPtr item = ParseOneItem(c.inner);
    ASSERT_TRUE(item);
    EXPECT_EQ(Utf16ToUtf8(item->title_), c.title);
    EXPECT_EQ(Utf16ToUtf8(item->link_), c.link);
  }
}

// Roots are known by namespace and local name, not by their prefix.
TEST_F(RssParseTest, PrefixedRoots) {
  CheckFeeds({
      {"atom_prefixed.xml",
       u"http://pre.example.com/atom",
       "Prefixed Atom",
       "http://pre.example.com/atom/2",
       "",
       "",
       {{"Entry",
         "http://pre.example.com/e/1",
         "tag:pre.example.com,2024:1",
         {"http://pre.example.com/1t.jpg -1x-1 image"},
         {}}}},
      {"rss2_prefixed.xml",
       u"http://pre.example.com/rss",
       "Prefixed RSS",
       "",
       "",
       "",
       {{"Item",
         "http://pre.example.com/i/1",
         "http://pre.example.com/i/1",
         {},
         {"http://pre.example.com/1.jpg -1x-1 image/jpeg"}}}},
  });
  // Local name and namespace have to fit together, for the channel as well as for the root: rss in
  // the Atom namespace is refused, and so is a channel in a foreign namespace under a plain rss.
  // Feeds without items still count as read, so an empty feed element gives true.
  const std::pair<std::string, bool> roots[] = {
      {"<a:feed xmlns:a='http://purl.org/atom/ns#'/>", true},
      {"<feed/>", true},
      {"<rss xmlns='http://backend.userland.com/rss2'><channel/></rss>", true},
      {"<x:rss xmlns:x='http://example.com/other'><x:channel/></x:rss>", false},
      {"<feed xmlns='http://example.com/not-atom'/>", false},
      {"<rss><x:channel xmlns:x='http://example.com/other'/></rss>", false},
      {"<a:rss xmlns:a='http://www.w3.org/2005/Atom'><a:channel/></a:rss>", false},
  };
  for (const auto& [text, parses] : roots) {
    SCOPED_TRACE(text);
    DomDocumentPtr document = DomDocument::ParseXml(text, u"http://h/f", 0);
    // Each of these texts is well-formed XML. Requiring a document here makes sure that an
    // expected false comes from ParseRssDocument rejecting the root and not from the XML parser
    // failing earlier.
    ASSERT_TRUE(document);
    RssFeedData data;
    EXPECT_EQ(ParseRssDocument(document, u"http://h/f", &data), parses);
  }
}

// Small feeds written the way published ones are: each reads as its readers
// show it.
TEST_F(RssParseTest, FeedsAsPublished) {
  CheckFeeds({
      // The RSS 2.0 namespaces real feeds put their elements in.
      {"rss2_ns_userland.xml",
       u"http://userland.example.com/rss",
       "Namespaced userland",
       "",
       "",
       "",
       {{"One",
         "http://userland.example.com/1",
         "http://userland.example.com/1",
         {},
         {"http://userland.example.com/1.jpg -1x-1 image/jpeg"}}}},
      {"rss2_ns_userland21.xml",
       u"http://userland21.example.com/rss",
       "Namespaced userland21",
       "",
       "",
       "",
       {{"One",
         "http://userland21.example.com/1",
         "http://userland21.example.com/1",
         {},
         {"http://userland21.example.com/1.jpg -1x-1 image/jpeg"}}}},
      {"rss2_ns_harvard.xml",
       u"http://harvard.example.com/rss",
       "Namespaced harvard",
       "",
       "",
       "",
       {{"One",
         "http://harvard.example.com/1",
         "http://harvard.example.com/1",
         {},
         {"http://harvard.example.com/1.jpg -1x-1 image/jpeg"}}}},
      // Dublin Core titles and descriptions stand in where the feed's own
      // are missing, and only there.
      {"rss2_dc_title.xml",
       u"http://dc.example.com/rss",
       "Dublin Core Channel",
       "",
       "",
       "",
       {{"DC only",
         "http://dc.example.com/1",
         "http://dc.example.com/1",
         {},
         {"http://dc.example.com/1.jpg -1x-1 image/jpeg"},
         0,
         "DC description"},
        {"Plain after",
         "http://dc.example.com/2",
         "http://dc.example.com/2",
         {},
         {"http://dc.example.com/2.jpg -1x-1 image/jpeg"},
         0,
         "Plain description"},
        {"Terms title",
         "http://dc.example.com/3",
         "http://dc.example.com/3",
         {},
         {"http://dc.example.com/3.jpg -1x-1 image/jpeg"}}}},
      // Atom text constructs show their text, whatever form holds it.
      {"atom_text_constructs.xml",
       u"http://text.example.com/atom",
       "Tom & Jerry\xE2\x80\x99s feed",
       "",
       "",
       "",
       {{"It\xE2\x80\x99s a \xE2\x80\x9Cpost\xE2\x80\x9D & more",
         "http://text.example.com/1",
         "http://text.example.com/1",
         {"http://text.example.com/1.jpg -1x-1 image"},
         {},
         0,
         "Escaped <b> stays \xE2\x80\x93 \xE2\x82\xAC"},
        {"An xhtml & title",
         "http://text.example.com/2",
         "http://text.example.com/2",
         {"http://text.example.com/2.jpg -1x-1 image"},
         {},
         0,
         "Plain <b> &amp; text"},
        {"Media & title",
         "http://text.example.com/3",
         "http://text.example.com/3",
         {"http://text.example.com/3.jpg -1x-1 image"},
         {},
         0,
         "Media description"}}},
      {"atom03_text_constructs.xml",
       u"http://old03.example.com/atom",
       "Old & escaped",
       "",
       "",
       "",
       {{"Base64 caf\xC3\xA9 title",
         "http://old03.example.com/1",
         "http://old03.example.com/1",
         {},
         {"http://old03.example.com/1.jpg -1x-1 image"},
         0,
         "Sum & more"},
        {"Inline xhtml",
         "http://old03.example.com/2",
         "http://old03.example.com/2",
         {},
         {"http://old03.example.com/2.jpg -1x-1 image"},
         0,
         "Escaped <plain>"}}},
      // No label, and bytes that are not UTF-8: windows-1252.
      {"rss2_unlabelled_windows1252.xml",
       u"http://cp.example.com/rss",
       "\xE2\x80\x9CUnlabelled\xE2\x80\x9D \xE2\x80\x93 feed",
       "",
       "",
       "",
       {{"Caf\xC3\xA9 \xE2\x80\xA6 \xE2\x82\xAC 5",
         "http://cp.example.com/1",
         "http://cp.example.com/1",
         {},
         {"http://cp.example.com/1.jpg -1x-1 image/jpeg"}}}},
      // A permalink guid is the link of an item that has none.
      {"rss2_guid_permalink.xml",
       u"http://guid.example.com/feeds/rss",
       "Permalinks",
       "",
       "",
       "",
       {{"Permalink",
         "http://guid.example.com/1",
         "http://guid.example.com/1",
         {},
         {"http://guid.example.com/1.jpg -1x-1 image/jpeg"}},
        {"Web URL without the attribute",
         "https://guid.example.com/2",
         "https://guid.example.com/2",
         {},
         {"http://guid.example.com/2.jpg -1x-1 image/jpeg"}},
        {"Not a permalink",
         "",
         "http://guid.example.com/3",
         {},
         {"http://guid.example.com/3.jpg -1x-1 image/jpeg"}},
        {"Opaque id", "", "tag-4", {}, {"http://guid.example.com/4.jpg -1x-1 image/jpeg"}},
        {"Link wins",
         "http://guid.example.com/page5",
         "http://guid.example.com/5",
         {},
         {"http://guid.example.com/5.jpg -1x-1 image/jpeg"}},
        {"Local permalink",
         "",
         "file:///etc/passwd",
         {},
         {"http://guid.example.com/6.jpg -1x-1 image/jpeg"}},
        {"Relative permalink",
         "http://guid.example.com/feeds/posts/7",
         "posts/7",
         {},
         {"http://guid.example.com/7.jpg -1x-1 image/jpeg"}}}},
  });
}

// Entities of the document's own subset, and HTML's undeclared ones, keep
// their text.
TEST_F(RssParseTest, EntitiesKeepTheirText) {
  // The expected guid is split into two literals on purpose. A hex escape in C++ takes in every
  // hex digit that follows it, so a "1" written directly after the last escape would become part
  // of that escape.
  CheckFeeds({
      {"rss2_entities.xml",
       u"http://ent.example.com/rss",
       "Entities \xE2\x80\x94 and\xC2\xA0HTML",
       "",
       "",
       "",
       {{"Caf\xC3\xA9 \xE2\x80\x94 day",
         "http://ent.example.com/posts/1",
         "tag\xE2\x80\x94"
         "1",
         {},
         {"http://ent.example.com/1.jpg -1x-1 image/jpeg"}}}},
  });
}

// Latin-1 labels are read as windows-1252; without a declaration the HTTP
// charset decides.
TEST_F(RssParseTest, Latin1FeedsAreWindows1252) {
  // Read by hand because this test needs the raw text, to cut off its declaration, and passes a
  // charset to ParseXml, which LoadFixture has no parameter for.
  std::ifstream in(std::string(VISTRAMA_TEST_DATA_DIR) + "/rss2_latin1.xml", std::ios::binary);
  const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fixture.empty());
  // Drops everything up to and including the two characters that close the XML declaration. This
  // relies on the fixture starting with one.
  const std::string undeclared = fixture.substr(fixture.find("?>") + 2);
  struct Case {
    std::string name;
    std::string text;
    std::string charset;
  };
  // The second case is the one that fixes precedence: the document's own declaration wins over a
  // charset of utf-8 from HTTP. Only the third, with the declaration cut off, depends on the HTTP
  // value. All three must give the same title and item.
  const std::vector<Case> cases = {
      {"declared", fixture, ""},
      {"declared, other charset ignored", fixture, "utf-8"},
      {"HTTP charset", undeclared, "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags are 0, without the windows-1252 fallback that LoadFixture asks for. The result
    // therefore has to come from the declared or the HTTP label, and not from a guess made after
    // UTF-8 decoding fails.
    DomDocumentPtr document =
        DomDocument::ParseXml(c.text, u"http://latin.example.com/rss", 0, c.charset);
    ASSERT_TRUE(document);
    RssFeedData data;
    ASSERT_TRUE(ParseRssDocument(document, u"http://latin.example.com/rss", &data));
    EXPECT_EQ(Utf16ToUtf8(data.title), "\xE2\x80\x9CLatin\xE2\x80\x9D \xE2\x80\x93 feed");
    ExpectItems(data.items, {{"Caf\xC3\xA9 \xE2\x80\xA6 \xE2\x82\xAC 5",
                              "",
                              "l\xC3\xA9-1",
                              {},
                              {"http://latin.example.com/1.jpg -1x-1 image/jpeg"}}});
  }
}

// Links, media and page links resolve against the xml:base in scope.
TEST_F(RssParseTest, XmlBaseInScope) {
  CheckFeeds({
      {"atom_xml_base.xml",
       u"http://www.example.com/atom.xml",
       "Based",
       "http://cdn.example.com/feeds/page2.xml",
       "",
       "http://cdn.example.com/feeds/icons/i.ico",
       // The third entry's base is a local folder: its media are refused.
       {{"One",
         "http://cdn.example.com/feeds/entries/1/post.html",
         "one",
         {"http://cdn.example.com/t/1.jpg -1x-1 image"},
         {"http://cdn.example.com/feeds/entries/1/big.jpg -1x-1 image"}},
        {"Two",
         "http://other.example.com/x/post2.html",
         "two",
         {},
         {"http://cdn.example.com/feeds/g/a.jpg -1x-1 image",
          "http://cdn.example.com/h/b.jpg -1x-1 image"}}}},
      {"rss2_xml_base.xml",
       u"http://www.example.com/rss.xml",
       "RSS Based",
       "http://a.example.com/root/chan/?page=2",
       "",
       "",
       {{"",
         "http://a.example.com/root/chan/items/p1",
         "http://a.example.com/root/chan/items/p1",
         {},
         {"http://a.example.com/root/chan/items/e.jpg -1x-1 image/jpeg"}},
        {"",
         "http://a.example.com/root/chan/p2",
         "http://a.example.com/root/chan/p2",
         {},
         {"http://a.example.com/root/chan/e2.jpg -1x-1 image/jpeg"}}}},
  });
  // An item read alone still sees the bases of its ancestors.
  DomDocumentPtr document = LoadFixture("atom_xml_base.xml", u"http://www.example.com/atom.xml");
  DomNodeList entries;
  // Looks entries up by namespace as well as name, then hands one node to ParseRssItem together
  // with the document URL. The expected link lies on the cdn host, so the bases must have been
  // collected by walking up from the node.
  document->GetElementsByTagNameNS(kAtomNamespace, u"entry", &entries);
  ASSERT_FALSE(entries.empty());
  ContentItemPtr item = ParseRssItem(document, entries[0], u"http://www.example.com/atom.xml");
  EXPECT_EQ(item->link_, u"http://cdn.example.com/feeds/entries/1/post.html");

  // The next page of a paged feed comes from the same reading.
  auto feed = std::make_shared<RssContentFeed>(u"http://www.example.com/atom.xml");
  // Each test in this file that uses an RssContentFeed calls Initialize before its first
  // ParsePage. Keep that order when adding one.
  feed->Initialize();
  ParsedPage page;
  // The fixture is loaded again instead of reusing the document above, because parsing an item may
  // already have changed that document's nodes.
  ASSERT_TRUE(feed->ParsePage(LoadFixture("atom_xml_base.xml", u"http://www.example.com/atom.xml"),
                              u"http://www.example.com/atom.xml", &page));
  EXPECT_EQ(page.nextUrl, u"http://cdn.example.com/feeds/page2.xml");
}

// Checks fields that the shared tables do not cover: the referer of a resource and the style sheet
// of a single entry.
TEST_F(RssParseTest, RelativeRefererAndStylesheetEntry) {
  DomDocumentPtr document = LoadFixture("rss2_relative.xml", u"http://rel.example.com/feeds/x/r");
  RssFeedData data;
  ASSERT_TRUE(ParseRssDocument(document, u"http://rel.example.com/feeds/x/r", &data));
  ASSERT_EQ(data.items.size(), 1u);
  // Describe leaves the referer out, so it is checked here. It must come back as an absolute URL
  // on the feed's host, like the links.
  EXPECT_EQ(data.items[0]->contents_[0].referer, u"http://rel.example.com/gallery");

  document = LoadFixture("atom10.xml", u"http://atom.example.com/feeds/main.xml");
  RssFeedData atom;
  ASSERT_TRUE(ParseRssDocument(document, u"http://atom.example.com/feeds/main.xml", &atom));
  ASSERT_EQ(atom.items.size(), 2u);
  EXPECT_EQ(atom.items[0]->description_, u"An entry");
  // FixturesGiveTheirItems expects this same entry to have no link, thumbnail or content. It is
  // still kept, and the style sheet checked here is what it has to offer.
  EXPECT_EQ(atom.items[1]->stylesheetUrl_, u"http://atom.example.com/style.xsl");
}

TEST_F(RssParseTest, ContentsAreGroupedInOrder) {
  std::string xml;
  // The smaller picture is given first, so finding the larger one at the front proves that the
  // contents were sorted and not just copied in document order.
  ContentItemPtr item = ParseOneItem(
      "<media:content url='http://x/s.jpg' width='640' height='480'/>"
      "<media:content url='http://x/l.jpg' width='1280' height='800'/>",
      &xml);
  ASSERT_EQ(item->contents_.size(), 2u);
  EXPECT_EQ(item->contents_[0].url, u"http://x/l.jpg");
  // Both moved, best first, into one new group.
  const size_t group = xml.find("<media:group>");
  ASSERT_NE(group, std::string::npos) << xml;
  const size_t large = xml.find("l.jpg"), small = xml.find("s.jpg");
  EXPECT_LT(group, large);
  EXPECT_LT(large, small);
  // The first media:content in the whole text is also the first one after the group opens, so none
  // was left behind in front of the group.
  EXPECT_EQ(xml.find("<media:content", 0), xml.find("<media:content", group));

  // With a single content there is nothing to group, and the item's markup must not gain a
  // media:group. The call overwrites xml, so the text searched next belongs to this item alone.
  item = ParseOneItem("<media:content url='http://x/only.jpg' width='1' height='1'/>", &xml);
  EXPECT_EQ(xml.find("group"), std::string::npos) << xml;
  EXPECT_EQ(item->contents_.size(), 1u);
}

TEST_F(RssParseTest, OrderingAndPrecedenceExamples) {
  struct Case {
    std::string inner;
    std::vector<std::string> contents;
    // Unlike an absent description in ExpectedItem, a title or link left out here is still
    // checked, and must then be empty.
    std::string title = "";
    std::string link = "";
  };
  // Ordering first: isDefault counts only as the exact text "true", so "TRUE" leaves the document
  // order, and a sized content goes ahead of an enclosure written before it. Then precedence: the
  // plain title beats media:title whichever comes first, an explicit alternate link beats an
  // earlier one without rel, and the RSS link beats the Atom link. The Flash type is recognised in
  // any case.
  const std::vector<Case> cases = {
      {"<media:content url='http://x/1'/><media:content url='http://x/2' isDefault='true'/>",
       {"http://x/2", "http://x/1"}},
      {"<media:content url='http://x/1'/><media:content url='http://x/2' isDefault='TRUE'/>",
       {"http://x/1", "http://x/2"}},
      {"<enclosure url='http://x/e' type='image/jpeg'/>"
       "<media:content url='http://x/c' width='10' height='10'/>",
       {"http://x/c", "http://x/e"}},
      {"<media:title>M</media:title><title>Plain</title>", {}, "Plain"},
      {"<title>Plain</title><media:title>M</media:title>", {}, "Plain"},
      {"<atom:link href='http://x/first'/><atom:link rel='alternate' href='http://x/second'/>",
       {},
       "",
       "http://x/second"},
      {"<link>http://x/rss</link><atom:link href='http://x/atom'/>", {}, "", "http://x/rss"},
      {"<link>page</link>", {}, "", "http://feed.example.com/f/page"},
      // Sizes that are not numbers stay unknown.
      {"<media:content url='http://x/a' width='big' height='10'/>"
       "<media:content url='http://x/b' width='1280' height='800'/>",
       {"http://x/b", "http://x/a"}},
      // No Flash plug-in here: Flash contents are dropped.
      {"<media:content url='http://x/f' type='application/X-Shockwave-Flash'/>"
       "<media:content url='http://x/i'/>",
       {"http://x/i"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    ContentItemPtr item = ParseOneItem(c.inner);
    ASSERT_TRUE(item);
    std::vector<std::string> contents;
    for (const auto& r : item->contents_) contents.push_back(Utf16ToUtf8(r.url));
    EXPECT_EQ(contents, c.contents);
    EXPECT_EQ(Utf16ToUtf8(item->title_), c.title);
    EXPECT_EQ(Utf16ToUtf8(item->link_), c.link);
    // None of these inner texts has a guid, so each item must take its link as one. Where there is
    // no link either, both are empty.
    EXPECT_EQ(item->guid_, item->link_);
  }
}

// Both the scheme and the text have to match for the kind to become 1. The text "ad" under another
// scheme gives 0, and so does "Ad" under the right one, because the text is compared with its
// case.
TEST_F(RssParseTest, AdvertisementNeedsTheServiceScheme) {
  EXPECT_EQ(ParseOneItem("<media:category scheme='http://schemas.vistrama.com/category/2008'>"
                         "ad</media:category>")
                ->kind_,
            1);
  EXPECT_EQ(ParseOneItem("<media:category scheme='http://other/'>ad</media:category>")->kind_, 0);
  EXPECT_EQ(ParseOneItem("<media:category scheme='http://schemas.vistrama.com/category/2008'>"
                         "Ad</media:category>")
                ->kind_,
            0);
}

// Icon and logo feed the same field, and the one standing later in the document wins. In the first
// case i.ico resolves beside the feed, giving "/a/i.ico"; in the second the logo's "/l.png"
// replaces it and resolves from the host root. A logo is read from its url attribute and an icon
// from its text.
TEST_F(RssParseTest, LogoThenIconTakesTheIcon) {
  struct Case {
    std::string body;
    string16 icon;
  };
  const std::vector<Case> cases = {
      {"<logo url='/l.png'/><icon>i.ico</icon>", u"http://h.example.com/a/i.ico"},
      {"<icon>i.ico</icon><logo url='/l.png'/>", u"http://h.example.com/l.png"},
      {"<icon>file:///etc/icon.png</icon>", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    DomDocumentPtr document =
        DomDocument::ParseXml("<feed xmlns='http://www.w3.org/2005/Atom'>" + c.body + "</feed>",
                              u"http://h.example.com/a/feed", DomDocument::kMergeCdata);
    RssFeedData data;
    ASSERT_TRUE(ParseRssDocument(document, u"http://h.example.com/a/feed", &data));
    EXPECT_EQ(data.iconUrl, c.icon);
  }
}

TEST_F(RssParseTest, FeedPageCarriesStylesheetAndFeedData) {
  auto feed = std::make_shared<RssContentFeed>(u"http://styled.example.com/rss");
  feed->Initialize();
  DomDocumentPtr document = LoadFixture("rss2_stylesheet.xml", u"http://styled.example.com/rss");
  ParsedPage page;
  ASSERT_TRUE(feed->ParsePage(document, u"http://styled.example.com/rss", &page));
  EXPECT_EQ(page.stylesheetUrl, u"http://styled.example.com/s.xsl");
  EXPECT_EQ(page.title, u"Styled");
  // Kept without media because the feed has a style sheet.
  ASSERT_EQ(page.items.size(), 1u);
  // A reference into page, so the page has to stay unchanged while it is in use. The second parse
  // below writes to a page of its own.
  const ContentItemPtr& item = page.items[0];
  EXPECT_EQ(item->GetFeed(), feed);
  EXPECT_EQ(item->stylesheetUrl_, u"http://styled.example.com/s.xsl");
  EXPECT_EQ(item->propertyHandler_, u"http://styled.example.com/props");
  // The item's markup must hold the channel's style sheet link along with the item's own text,
  // because this string is what the style sheet works on.
  const std::string xml = Utf16ToUtf8(item->mediaRssXml_);
  EXPECT_NE(xml.find("rel=\"stylesheet\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Only text"), std::string::npos) << xml;
  // Asked for only after ParsePage has succeeded. The check goes by local name, which leaves the
  // element's namespace prefix open.
  DomNodePtr feed_data = feed->GetFeedData();
  ASSERT_TRUE(feed_data);
  EXPECT_EQ(feed_data->GetLocalName(), u"feedData");

  // Without the style sheet link the same item is dropped.
  document = DomDocument::ParseXml(
      "<rss><channel><item><title>t</title><link>http://h/x</link></item></channel></rss>",
      u"http://h/rss", DomDocument::kMergeCdata);
  ParsedPage plain;
  // The same feed object has just read a page with a style sheet. That the item is dropped here
  // shows that the sheet is taken from the document being parsed and is not remembered from the
  // earlier page.
  ASSERT_TRUE(feed->ParsePage(document, u"http://h/rss", &plain));
  EXPECT_TRUE(plain.items.empty());
}

// The channel's style sheet link goes into the markup of each item that has
// no style sheet of its own, whatever else stands between the items.
TEST_F(RssParseTest, FeedStylesheetLinkGoesToTheItemsWithoutTheirOwn) {
  auto feed = std::make_shared<RssContentFeed>(u"http://styled.example.com/rss");
  feed->Initialize();
  // The foreign x:item and the channel title between the items are there to upset any pairing by
  // position. If the x:item were counted, the link meant for "third" would end up in another
  // item's markup.
  DomDocumentPtr document = DomDocument::ParseXml(
      "<rss xmlns:atom='http://www.w3.org/2005/Atom' xmlns:x='http://other.example.com/'>"
      "<channel><atom:link rel='stylesheet' href='http://styled.example.com/s.xsl'/>"
      "<item><title>first</title></item>"
      "<x:item><title>foreign</title></x:item><title>Channel</title>"
      "<item><title>second</title>"
      "<atom:link rel='stylesheet' href='http://styled.example.com/own.xsl'/></item>"
      "<item><title>third</title></item></channel></rss>",
      u"http://styled.example.com/rss", DomDocument::kMergeCdata);
  ParsedPage page;
  ASSERT_TRUE(feed->ParsePage(document, u"http://styled.example.com/rss", &page));
  // Three and not four: the item in the other namespace is no feed item. The loop below depends on
  // this count, as it indexes want by position in the page.
  ASSERT_EQ(page.items.size(), 3u);
  const struct {
    const char* title;
    const char* stylesheet;
  } want[] = {{"first", "s.xsl"}, {"second", "own.xsl"}, {"third", "s.xsl"}};
  for (size_t i = 0; i < page.items.size(); ++i) {
    SCOPED_TRACE(want[i].title);
    const std::string xml = Utf16ToUtf8(page.items[i]->mediaRssXml_);
    EXPECT_EQ(Utf16ToUtf8(page.items[i]->title_), want[i].title);
    EXPECT_EQ(Utf16ToUtf8(page.items[i]->stylesheetUrl_),
              std::string("http://styled.example.com/") + want[i].stylesheet);
    // Ties the markup to the item it is stored on. The right style sheet URL next to another
    // item's markup would pass the check above but fail here.
    EXPECT_NE(xml.find(std::string("<title>") + want[i].title + "</title>"), std::string::npos)
        << xml;
    // One link each: the item's own or the channel's.
    const size_t link = xml.find("rel=\"stylesheet\"");
    ASSERT_NE(link, std::string::npos) << xml;
    EXPECT_EQ(xml.find("rel=\"stylesheet\"", link + 1), std::string::npos) << xml;
    EXPECT_NE(xml.find(want[i].stylesheet), std::string::npos) << xml;
  }
}

// The item's markup goes to its style sheet alone: the prefixes and default
// namespace its channel declared come with it, or the sheet finds no
// thumbnail.
TEST_F(RssParseTest, ItemMarkupCarriesTheNamespacesDeclaredAboveIt) {
  // The two cases need different things carried down: the RSS item only the media prefix, the Atom
  // entry also the default namespace, since without it the entry element itself would be in no
  // namespace.
  const struct {
    const char* document;
    const char16* item;
  } cases[] = {
      {"<rss xmlns:media='http://search.yahoo.com/mrss/'><channel><item><title>t</title>"
       "<link>http://h/x</link><media:thumbnail url='http://h/t.png'/></item></channel></rss>",
       u"item"},
      {"<feed xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/'>"
       "<entry><title>t</title><link href='http://h/x'/><media:thumbnail url='http://h/t.png'/>"
       "</entry></feed>",
       u"entry"},
  };
  auto feed = std::make_shared<RssContentFeed>(u"http://h/rss");
  feed->Initialize();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    DomDocumentPtr document =
        DomDocument::ParseXml(c.document, u"http://h/rss", DomDocument::kMergeCdata);
    ParsedPage page;
    ASSERT_TRUE(feed->ParsePage(document, u"http://h/rss", &page));
    ASSERT_EQ(page.items.size(), 1u);
    const std::string xml = Utf16ToUtf8(page.items[0]->mediaRssXml_);
    // Parses the stored markup with nothing around it, as its reader would. Declarations that
    // existed only on the original root would be missing at this point.
    DomDocumentPtr alone = DomDocument::ParseXml(xml, u"http://h/rss", 0);
    ASSERT_TRUE(alone) << xml;
    DomNodePtr root = alone->GetDocumentElement();
    EXPECT_EQ(root->GetLocalName(), c.item);
    EXPECT_EQ(root->GetNamespaceUri(), document->GetDocumentElement()->GetNamespaceUri()) << xml;
    DomNodeList thumbnails;
    // Searches by namespace, so the thumbnail is found only if its prefix is bound to the right
    // URI in the stand-alone markup.
    root->GetElementsByTagNameNS(kMediaRssNamespace, u"thumbnail", &thumbnails);
    EXPECT_EQ(thumbnails.size(), 1u) << xml;
  }
}

TEST_F(RssParseTest, RefusedUrlsLeaveNoTraceInTheItemXml) {
  auto feed = std::make_shared<RssContentFeed>(u"http://hostile.example.com/rss");
  feed->Initialize();
  DomDocumentPtr document = LoadFixture("rss2_local_urls.xml", u"http://hostile.example.com/rss");
  ParsedPage page;
  ASSERT_TRUE(feed->ParsePage(document, u"http://hostile.example.com/rss", &page));
  ASSERT_EQ(page.items.size(), 1u);
  const std::string xml = Utf16ToUtf8(page.items[0]->mediaRssXml_);
  // Leaving a refused URL out of the item's contents is not enough. The markup is handed on as
  // well, so the element that held the URL has to be cleared from the item's nodes before they are
  // written out.
  EXPECT_EQ(xml.find("FILE:"), std::string::npos) << xml;
  EXPECT_NE(xml.find("http://ok.example.com/m.jpg"), std::string::npos) << xml;

  // Style sheets and page links are web URLs too.
  document = DomDocument::ParseXml(
      "<feed xmlns='http://www.w3.org/2005/Atom'><link rel='stylesheet' href='file:///x.xsl'/>"
      "<link rel='next' href='resource:/n'/><entry><title>t</title></entry></feed>",
      u"http://h/atom", DomDocument::kMergeCdata);
  RssFeedData data;
  ASSERT_TRUE(ParseRssDocument(document, u"http://h/atom", &data));
  EXPECT_TRUE(data.stylesheetUrl.empty());
  // The link node must be absent along with the URL, or the refused link could still be copied
  // into the items' markup. The refused sheet does not count as a style sheet either, so the
  // entry, which has only a title, is dropped.
  EXPECT_FALSE(data.stylesheetLink);
  EXPECT_TRUE(data.nextUrl.empty());
  EXPECT_TRUE(data.items.empty());
}

// A remote feed's links reach only the web, whatever the case of their
// scheme; web links come back with a lower-case scheme.
TEST(WebUrlOrEmpty, SchemesInAnyCase) {
  // Wrapped forms such as "THUMBNAIL:file:" and "Feed:FILE:" are refused as a whole.
  // "Resource:x.png" has no slash after its scheme and must still be seen as having one, not be
  // resolved as a relative path the way "rel/a.jpg" is.
  ExpectWebUrls({
      {u"HTTP://x.example.com/a", u"HTTP://x.example.com/a"},
      {u"hTtPs://x.example.com/a", u"hTtPs://x.example.com/a"},
      {u"FILE:///etc/passwd", u""},
      {u"File://localhost/etc/passwd", u""},
      {u"fIlE:/etc/passwd", u""},
      {u"THUMBNAIL:file:///home/u/a.jpg", u""},
      {u"Thumbnail:FILE:///home/u/a.jpg", u""},
      {u"RESOURCE:/skin/x.png", u""},
      {u"Resource:x.png", u""},
      {u"JavaScript:alert(1)", u""},
      {u"Feed:FILE:///x", u""},
      {u"rel/a.jpg", u"http://h.example.com/a/rel/a.jpg"},
  });
}

TEST_F(RssParseTest, BadDocumentsFailOrKeepWhatTheyCan) {
  struct Case {
    std::string text;
    bool parses;
    size_t items;
  };
  std::string deep = "<rss><channel>";
  for (int i = 0; i < 5000; ++i) deep += "<x>";
  deep += "</channel></rss>";
  // Builds 2000 items that each have one content, so none may be dropped and the count must come
  // out exactly. It covers long feeds as the deep text covers deep ones.
  std::string many = "<rss xmlns:media='http://search.yahoo.com/mrss/'><channel>";
  for (int i = 0; i < 2000; ++i) many += "<item><media:content url='http://h/i.jpg'/></item>";
  many += "</channel></rss>";
  // A missing channel fails the whole document, and element names are compared with their case, so
  // RSS in capitals is no feed. An empty channel parses with no items, and items without anything
  // to show are dropped without making the document fail.
  const std::vector<Case> cases = {
      {"<html><body>no feed</body></html>", false, 0},
      {"<rss version='2.0'><title>no channel</title></rss>", false, 0},
      {"<RSS><channel/></RSS>", false, 0},
      {"<rss><channel></channel></rss>", true, 0},
      {"<rss><channel><item/><item><enclosure/></item></channel></rss>", true, 0},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>caf\xc3\xa9</title>"
       "<enclosure url='http://h/e.jpg'/></item></channel></rss>",
       true, 1},
      // Truncated and absurdly deep documents are refused by the XML parser.
      {"<rss><channel><item><enclosure url='http://h/e.jpg'/></item><item><title>cut", false, 0},
      {deep, false, 0},
      {many, true, 2000},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because two of the texts are generated; the deep one alone has more
    // than 15000 characters and would swamp the failure message.
    SCOPED_TRACE(c.text.substr(0, 80));
    DomDocumentPtr document =
        DomDocument::ParseXml(c.text, u"http://h/rss", DomDocument::kMergeCdata);
    RssFeedData data;
    // The parser may give no document at all, and the && then makes parsed false without calling
    // ParseRssDocument. A case that should parse is still compared below, and fails, when that
    // happens.
    const bool parsed = document && ParseRssDocument(document, u"http://h/rss", &data);
    if (document || c.parses) {
      EXPECT_EQ(parsed, c.parses);
    }
    // Also checked for documents that were refused: a failed parse must leave no items behind in
    // data.
    EXPECT_EQ(data.items.size(), c.items);
  }
  RssFeedData data;
  // A null document is an ordinary failure for ParseRssDocument: it returns false, so a caller may
  // pass on the result of a failed ParseXml.
  EXPECT_FALSE(ParseRssDocument(nullptr, u"http://h/rss", &data));

  auto feed = std::make_shared<RssContentFeed>(u"http://h/rss");
  feed->Initialize();
  ParsedPage page;
  // A marker value: a failed ParsePage has to leave the caller's page as it was, so this text must
  // still be there afterwards. A page cleared or half filled before the failure would lose it.
  page.nextUrl = u"untouched";
  EXPECT_FALSE(
      feed->ParsePage(DomDocument::ParseXml("<html/>", u"http://h/rss", DomDocument::kMergeCdata),
                      u"http://h/rss", &page));
  EXPECT_EQ(page.nextUrl, u"untouched");
  EXPECT_TRUE(page.items.empty());
}

// An empty type becomes "image" and other types are put in lower case, which is why expected
// resources show either a bare "image" or a lower-case type. The Flash type is passed in lower
// case here; the mixed-case spelling is covered through a whole item in
// OrderingAndPrecedenceExamples.
TEST(MediaTypeTest, NormalizesAndChecksFlash) {
  EXPECT_EQ(NormalizeMediaType(u""), u"image");
  EXPECT_EQ(NormalizeMediaType(u"Image/JPEG"), u"image/jpeg");
  EXPECT_TRUE(IsPlayableMediaType(u"video/mp4"));
  EXPECT_FALSE(IsPlayableMediaType(u"application/x-shockwave-flash"));
}

}  // namespace
}  // namespace tesselo
