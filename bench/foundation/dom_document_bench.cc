// Parsing a 5 MB feed through DomDocument against libxml2's xmlReadMemory of
// the same bytes with the same options.

#include <libxml/parser.h>

#include <string>

#include "baseline.h"
#include "libxml2_baseline.h"
#include "core/foundation/dom_document.h"

namespace tesselo {
namespace {

// Builds one feed text on first use and hands the same bytes to both parsers, so their times can
// be compared directly. The text is never freed, and building it happens before the timed loop of
// whichever side asks first. Items mix escaped text, CDATA, non-ASCII characters and prefixed
// elements.
const std::string& Feed() {
  static const std::string* feed = [] {
    auto* text = new std::string(
        "<?xml version='1.0' encoding='UTF-8'?>\n<rss version='2.0' "
        "xmlns:media='http://search.yahoo.com/mrss/'><channel><title>Photos</title>\n");
    // Bounded by size, not by item count. The size is tested before an item is added, so the text
    // ends past 5,242,880 bytes by less than one item, plus the closing tags.
    for (int i = 0; text->size() < 5 * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      *text += "  <item>\n    <title>Photo number " + n + " &amp; friends</title>\n" +
               "    <link>http://photos.example.test/p/" + n + "</link>\n" +
               "    <description><![CDATA[<p>A caf\xC3\xA9 picture, <b>" + n +
               "</b></p>]]></description>\n" + "    <media:content url='http://img.example.test/" +
               n + ".jpg' width='640' height='480'/>\n" +
               "    <media:thumbnail url='http://img.example.test/t/" + n + ".jpg'/>\n" +
               "  </item>\n";
    }
    *text += "</channel></rss>\n";
    return text;
  }();
  return *feed;
}

void ParseWithDomDocument(benchmark::State& state) {
  const std::string& feed = Feed();
  for (auto _ : state) {
    // The document is local to the pass, so letting go of it is timed together with the parse.
    DomDocumentPtr document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(feed.data()),
                                                    feed.size(), string16(), 0);
    benchmark::DoNotOptimize(document.get());
  }
  state.SetBytesProcessed(state.iterations() * feed.size());
}

void ParseWithLibxml2(benchmark::State& state) { ReadWithLibxml2(state, Feed()); }

VISTRAMA_BENCHMARK_WITH_BASELINE("ParseXml/5MB feed", ParseWithDomDocument, "libxml2",
                                 ParseWithLibxml2);

}  // namespace
}  // namespace tesselo
