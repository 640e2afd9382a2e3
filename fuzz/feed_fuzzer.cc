// Bytes as a fetched feed document: parsed, read as RSS or Atom, then read
// again as a page of a paging feed (which also adds the style sheet link to
// each item's markup).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/feeds/rss_content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/render/screen.h"

namespace tesselo {
namespace {

constexpr char16 kFeedUrl[] = u"http://feed.example.com/f/rss";
// As the feed loader parses.
constexpr int kFlags = DomDocument::kMergeCdata | DomDocument::kWindows1252Fallback;

// Item sizes are fitted to the main screen.
struct Environment {
  Environment() { Screens::Install(&screens); }
  FixedScreens screens{{FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}};
};

}  // namespace
}  // namespace tesselo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tesselo;  // NOLINT
  static Environment environment;
  DomDocumentPtr document = DomDocument::ParseXml(data, size, kFeedUrl, kFlags);
  if (!document) return 0;
  RssFeedData feed_data;
  ParseRssDocument(document, kFeedUrl, &feed_data);

  document = DomDocument::ParseXml(data, size, kFeedUrl, kFlags);
  auto feed = std::make_shared<RssContentFeed>(kFeedUrl);
  feed->Initialize();
  ParsedPage page;
  feed->ParsePage(document, kFeedUrl, &page);
  return 0;
}
