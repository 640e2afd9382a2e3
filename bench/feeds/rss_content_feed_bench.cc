// Parsing a 10,000-item Media RSS feed into items (document parse, item
// reading, content ordering and each item's XML) against libxml2's
// xmlReadMemory of the same bytes.

#include <libxml/parser.h>

#include <memory>
#include <string>

#include "baseline.h"
#include "libxml2_baseline.h"
#include "core/feeds/rss_content_feed.h"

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

void ParseIntoItems(benchmark::State& state) {
  const std::string& feed = Feed();
  auto rss = std::make_shared<RssContentFeed>(u"http://photos.example.test/rss");
  rss->Initialize();
  for (auto _ : state) {
    DomDocumentPtr document =
        DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(feed.data()), feed.size(),
                              u"http://photos.example.test/rss", DomDocument::kMergeCdata);
    ParsedPage page;
    rss->ParsePage(document, u"http://photos.example.test/rss", &page);
    if (page.items.size() != 10000) state.SkipWithError("wrong item count");
    benchmark::DoNotOptimize(page.items.data());
  }
  state.SetBytesProcessed(state.iterations() * feed.size());
}

void ParseWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Feed()); }

VISTRAMA_BENCHMARK_WITH_BASELINE("RssParsePage/10000 Media RSS items", ParseIntoItems, "libxml2",
                                 ParseWithLibxml2);

}  // namespace
}  // namespace tesselo
