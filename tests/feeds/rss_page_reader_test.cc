// The RSS feed's page reader, which reads items while the loader parses a
// page and drops each element at once, against ParsePage on the whole
// document: the same page every time, or a request for the whole document.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/rss_content_feed.h"
#include "core/foundation/utf.h"
#include "core/render/screen.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

// As the loader parses pages.
constexpr int kLoaderFlags = DomDocument::kKeepBlanks | DomDocument::kWindows1252Fallback;

using testing_support::U8;

std::string DescribeResource(const MediaResource& r) {
  return U8(r.url) + " " + U8(r.referer) + " " + U8(r.type) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Everything a page gives, as text, item by item.
std::vector<std::string> DescribePage(bool ok, const ParsedPage& page,
                                      const std::shared_ptr<ContentFeed>& feed) {
  std::vector<std::string> out;
  out.push_back(std::string(ok ? "ok" : "not a feed") + " title=" + U8(page.title) +
                " prev=" + U8(page.previousUrl) + " next=" + U8(page.nextUrl) +
                " icon=" + U8(page.pageInfo) + " sheet=" + U8(page.stylesheetUrl));
  const DomNodePtr data = feed->GetFeedData();
  out.push_back("feedData=" + (data ? U8(data->ToXml()) : std::string("none")));
  for (const ContentItemPtr& item : page.items) {
    std::string text = U8(item->title_) + "|" + U8(item->description_) + "|" + U8(item->link_) +
                       "|" + U8(item->guid_) + "|" + U8(item->stylesheetUrl_) + "|" +
                       U8(item->propertyHandler_) + "|kind " + std::to_string(item->kind_) +
                       "|feed " + (item->GetFeed() == feed ? "set" : "unset");
    for (const MediaResource& r : item->thumbnails_) text += "|t " + DescribeResource(r);
    for (const MediaResource& r : item->contents_) text += "|c " + DescribeResource(r);
    text += "|" + U8(item->mediaRssXml_);
    out.push_back(text);
  }
  return out;
}

struct Reading {
  bool ok = false;
  bool wholeAsked = false;
  std::vector<std::string> page;
};

// ParsePage on the whole document.
Reading ParseWhole(const std::string& bytes, const string16& url) {
  auto feed = std::make_shared<RssContentFeed>(url);
  feed->Initialize();
  Reading reading;
  ParsedPage page;
  DomDocumentPtr document = DomDocument::ParseXml(bytes, url, kLoaderFlags);
  reading.ok = document && feed->ParsePage(document, url, &page);
  reading.page = DescribePage(reading.ok, page, feed);
  return reading;
}

// The reader while the document is parsed, then its Finish.
Reading ParseStreamed(const std::string& bytes, const string16& url, size_t keep = 10000,
                      bool keep_last = false) {
  auto feed = std::make_shared<RssContentFeed>(url);
  feed->Initialize();
  std::shared_ptr<PageReader> reader = feed->MakePageReader(url, keep, keep_last);
  Reading reading;
  ParsedPage page;
  DomDocumentPtr document =
      DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), url,
                            kLoaderFlags, {}, reader.get());
  reading.wholeAsked = document && reader->NeedsWholeDocument();
  if (!reading.wholeAsked) {
    reading.ok = document && reader->Finish(document, url, &page);
    reading.page = DescribePage(reading.ok, page, feed);
  }
  return reading;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A long Media RSS page (many chunks of input): `items` items, every
// seventh without any picture; `before` and `after` go before the first
// item and after the last.
std::string LongPage(int items, const std::string& before, const std::string& after) {
  std::string xml =
      "<?xml version='1.0' encoding='UTF-8'?>\n<rss version='2.0' "
      "xmlns:media='http://search.yahoo.com/mrss/' xmlns:atom='http://www.w3.org/2005/Atom'>\n"
      "<channel>\n<title>Long</title>\n" +
      before;
  for (int i = 0; i < items; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item>\n  <title>Item " + n + " &amp; co</title>\n  <link>http://h.test/p/" + n +
           "</link>\n";
    if (i % 7 != 3) {
      xml += "  <media:thumbnail url='t/" + n + ".jpg'/>\n  <media:content url='http://h.test/c/" +
             n + "a.jpg' width='640' height='480'/>\n  <media:content url='http://h.test/c/" + n +
             "b.jpg' width='1280' height='800' type='image/JPEG'/>\n";
    }
    xml += "</item>\n";
  }
  return xml + after + "</channel>\n</rss>\n";
}

class RssPageReaderTest : public ::testing::Test {
 protected:
  // Content order depends on the screen: a fixed one.
  FixedScreens screens_{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
  Screens::ScopedInstall installed_{&screens_};
};

TEST_F(RssPageReaderTest, EveryFixtureReadsAsParsePageReadsIt) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VISTRAMA_TEST_DATA_DIR)) {
    if (entry.path().extension() != ".xml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const std::string bytes = ReadFile(entry.path());
    const string16 url = u"http://fixture.example.com/feed.xml";
    const Reading streamed = ParseStreamed(bytes, url);
    if (streamed.wholeAsked) continue;  // ParsePage reads those
    const Reading whole = ParseWhole(bytes, url);
    EXPECT_EQ(whole.ok, streamed.ok);
    EXPECT_EQ(whole.page, streamed.page);
  }
  EXPECT_GT(files, 10);
}

TEST_F(RssPageReaderTest, LongPagesReadAsParsePageReadsThem) {
  const std::string sheet =
      "<atom:link rel='stylesheet' href='http://h.test/sheet.xsl'/>\n"
      "<atom:link rel='next' href='http://h.test/page2'/>\n";
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"plain, items without pictures dropped", LongPage(3000, "", "")},
      {"feed style sheet first: every item kept, each with the link", LongPage(3000, sheet, "")},
      {"feed elements after the items", LongPage(3000, "",
                                                 "<atom:link rel='next' "
                                                 "href='http://h.test/p2'/>\n"
                                                 "<title>Late</title>\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading streamed = ParseStreamed(c.xml, u"http://h.test/rss");
    ASSERT_FALSE(streamed.wholeAsked);
    const Reading whole = ParseWhole(c.xml, u"http://h.test/rss");
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.page, streamed.page);
  }
}

TEST_F(RssPageReaderTest, AStyleSheetLinkAfterAnItemAsksForTheWholeDocument) {
  // The items read before it would have needed its copy.
  const std::string xml =
      LongPage(50, "", "<atom:link rel='stylesheet' href='http://h.test/late.xsl'/>\n");
  EXPECT_TRUE(ParseStreamed(xml, u"http://h.test/rss").wholeAsked);
}

TEST_F(RssPageReaderTest, TheCapKeepsWhatTheMergeWouldKeep) {
  // The merge appends the first items of a page up to the cap, and puts the
  // last ones in front of the items held for a page before them.
  const std::string sheet = "<atom:link rel='stylesheet' href='http://h.test/s.xsl'/>\n";
  for (const bool styled : {false, true}) {
    const std::string xml = LongPage(100, styled ? sheet : "", "");
    const Reading whole = ParseWhole(xml, u"http://h.test/rss");
    // Two header lines, then the items.
    const std::vector<std::string> items(whole.page.begin() + 2, whole.page.end());
    ASSERT_GT(items.size(), 40u);
    for (const bool keep_last : {false, true}) {
      SCOPED_TRACE(std::string(styled ? "styled" : "plain") + (keep_last ? ", last" : ", first"));
      const Reading streamed = ParseStreamed(xml, u"http://h.test/rss", 40, keep_last);
      ASSERT_TRUE(streamed.ok);
      std::vector<std::string> expected(whole.page.begin(), whole.page.begin() + 2);
      if (keep_last) {
        expected.insert(expected.end(), items.end() - 40, items.end());
      } else {
        expected.insert(expected.end(), items.begin(), items.begin() + 40);
      }
      EXPECT_EQ(expected, streamed.page);
    }
  }
}

TEST_F(RssPageReaderTest, ALongFeedLoadsThroughTheReaderInSlices) {
  // The feed as the wall loads it: fetched, read while parsed, its items
  // handed to the main thread a slice per task and one update at the end;
  // what it holds then is what ParsePage reads from the whole document.
  constexpr size_t kSlice = RelativePagingContentFeed::kItemsPerSlice;
  const std::string xml = LongPage(static_cast<int>(3 * kSlice), "", "");
  LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
    return LoopbackHttpServer::Response::Text(200, xml);
  });
  ASSERT_TRUE(server.Start());
  HttpRequestCurlFactory curl;
  HttpRequestFactory::ScopedInstall curl_installed(&curl);
  MainLoopLinux loop;
  const string16 url = Utf8ToUtf16(server.Url("/rss"));
  auto feed = std::make_shared<RssContentFeed>(url);
  feed->Initialize();
  struct Updates : sigslot::has_slots<> {
    void OnUpdated(const ContentFeedPtr&) { ++count; }
    int count = 0;
  } updates;
  feed->feedUpdated_.connect(&updates, &Updates::OnUpdated);
  feed->LoadRange({0, 10});
  std::vector<size_t> held;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (updates.count == 0 && std::chrono::steady_clock::now() < deadline) {
    loop.RunOnce(0.05);
    const size_t now_held = feed->items().size();
    if (now_held != 0 && (held.empty() || held.back() != now_held)) held.push_back(now_held);
  }
  ASSERT_EQ(1, updates.count);
  const Reading whole = ParseWhole(xml, url);
  const size_t items = whole.page.size() - 2;
  ASSERT_GT(items, 2 * kSlice);
  // Never more than a slice between two looks at the feed.
  EXPECT_EQ((std::vector<size_t>{kSlice, 2 * kSlice, items}), held);
  ParsedPage held_page;
  held_page.items = feed->items();
  const std::vector<std::string> got = DescribePage(true, held_page, feed);
  EXPECT_EQ(std::vector<std::string>(whole.page.begin() + 2, whole.page.end()),
            std::vector<std::string>(got.begin() + 2, got.end()));
  feed->CancelLoading();
  for (int i = 0; i < 5; ++i) loop.RunOnce(0.0);
}

TEST_F(RssPageReaderTest, NotAFeedAndBrokenDocumentsGiveNothing) {
  EXPECT_FALSE(ParseStreamed("<html><body>no</body></html>", u"http://h.test/").ok);
  std::string broken = LongPage(500, "", "");
  broken.resize(broken.size() / 2);
  EXPECT_FALSE(ParseStreamed(broken, u"http://h.test/").ok);
}

}  // namespace
}  // namespace tesselo
