// Parsing a 10,000-item Media RSS feed into items (document parse, item
// reading, content ordering and each item's XML) against libxml2's
// xmlReadMemory of the same bytes: whole (ParsePage on the document), and as
// the feed's loader reads pages (the page reader while the document is
// parsed, each item's element dropped once read). Both sides free what they
// built in each iteration.

#include <libxml/parser.h>

#include <memory>
#include <string>

#include "baseline.h"
#include "core/feeds/rss_content_feed.h"
#include "core/render/screen.h"
#include "libxml2_baseline.h"

namespace tesselo {
namespace {

const std::string& Feed() {
  static const std::string* feed = [] {
    auto* text = new std::string(
        "<?xml version='1.0' encoding='UTF-8'?>\n<rss version='2.0' "
        "xmlns:media='http://search.yahoo.com/mrss/'><channel><title>Photos</title>\n");
    for (int i = 0; i < 10000; ++i) {
      std::string n = std::to_string(i);
      *text += "  <item>\n    <title>Photo number " + n + " &amp; friends</title>\n" +
               "    <link>http://photos.example.test/p/" + n + "</link>\n" +
               "    <description>A picture</description>\n" +
               "    <media:content url='http://img.example.test/s/" + n +
               ".jpg' width='640' height='480' type='image/jpeg'/>\n" +
               "    <media:content url='http://img.example.test/l/" + n +
               ".jpg' width='1280' height='960' type='image/jpeg'/>\n" +
               "    <media:thumbnail url='http://img.example.test/t/" + n + ".jpg'/>\n" +
               "  </item>\n";
    }
    *text += "</channel></rss>\n";
    return text;
  }();
  return *feed;
}

size_t ParseOnce(RssContentFeed* rss, const std::string& feed) {
  DomDocumentPtr document =
      DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(feed.data()), feed.size(),
                            u"http://photos.example.test/rss", DomDocument::kMergeCdata);
  ParsedPage page;
  rss->ParsePage(document, u"http://photos.example.test/rss", &page);
  benchmark::DoNotOptimize(page.items.data());
  return page.items.size();
}

void ParseIntoItems(benchmark::State& state) {
  // A fixed 1280 x 800 screen, as on a headless host.
  FixedScreens screens({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)});
  Screens::ScopedInstall screens_installed(&screens);
  const std::string& feed = Feed();
  auto rss = std::make_shared<RssContentFeed>(u"http://photos.example.test/rss");
  rss->Initialize();
  // One untimed pass first: the process's first pass pays for faulting in
  // the heap, which the baseline (run after this, in a warm heap) never does,
  // and a first pass slower than the minimum time would be the only one timed.
  ParseOnce(rss.get(), feed);
  for (auto _ : state) {
    if (ParseOnce(rss.get(), feed) != 10000) state.SkipWithError("wrong item count");
  }
  state.SetBytesProcessed(state.iterations() * feed.size());
}

void ParseWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Feed()); }

size_t ReadOnce(RssContentFeed* rss, const std::string& feed) {
  const string16 url = u"http://photos.example.test/rss";
  std::shared_ptr<PageReader> reader = rss->MakePageReader(url, 10000, false);
  DomDocumentPtr document = DomDocument::ParseXml(
      reinterpret_cast<const uint8_t*>(feed.data()), feed.size(), url,
      DomDocument::kKeepBlanks | DomDocument::kWindows1252Fallback, {}, reader.get());
  ParsedPage page;
  if (!document || !reader->Finish(document, url, &page)) return 0;
  benchmark::DoNotOptimize(page.items.data());
  return page.items.size();
}

void ReadWhileParsing(benchmark::State& state) {
  FixedScreens screens({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)});
  Screens::ScopedInstall screens_installed(&screens);
  const std::string& feed = Feed();
  auto rss = std::make_shared<RssContentFeed>(u"http://photos.example.test/rss");
  rss->Initialize();
  ReadOnce(rss.get(), feed);  // the heap's first pass, untimed
  for (auto _ : state) {
    if (ReadOnce(rss.get(), feed) != 10000) state.SkipWithError("wrong item count");
  }
  state.SetBytesProcessed(state.iterations() * feed.size());
}

VISTRAMA_BENCHMARK_WITH_BASELINE("RssParsePage/10000 Media RSS items", ParseIntoItems, "libxml2",
                                 ParseWithLibxml2);
VISTRAMA_BENCHMARK_WITH_BASELINE("RssPageReader/10000 Media RSS items", ReadWhileParsing, "libxml2",
                                 ParseWithLibxml2);

}  // namespace
}  // namespace tesselo
