// Finds the syndication feeds a page links to, and the page markup that marks
// feed links to open on demand and names the items that page images stand
// for.
#ifndef VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_

#include <map>
#include <memory>

#include "core/feeds/scanning_page_handler.h"

namespace tesselo {

// Main thread only.
class RssPageHandler : public ScanningPageHandler {
 public:
  class RssContext : public IndexedContext {
   public:
    // Marked links that carry an "id": id -> feed URL.
    std::map<string16, string16> feedUrlsById;
    // The first marked link of the page; empty until one is seen.
    string16 markedFeedUrl;
  };

  RssPageHandler();

  // Pages of the excluded sites are never scanned.
  static bool IsExcludedSite(const string16& page_url);

  void ScanPage(BrowserPage* page) override;
  bool GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) override;

  // The indexed item (scope, kind, value); else, when `scope` is the id of a
  // marked link, a new feed for that link (and for "uid" a new item with that
  // guid). The feed is neither registered nor added to the page.
  static bool FindOrCreateItem(RssContext* context, const string16& scope, const string16& kind,
                               const string16& value, std::shared_ptr<ContentFeed>* feed,
                               std::shared_ptr<ContentItem>* item);
  // The image look-up extended by item spans in the image's anchor.
  static bool FindMarkedImageItem(RssContext* context, const string16& page_url,
                                  const PageElementInfo& element,
                                  std::shared_ptr<ContentFeed>* feed,
                                  std::shared_ptr<ContentItem>* item);

 protected:
  bool FindElementItem(BrowserPage* page, IndexedContext* context, const PageElementInfo& element,
                       std::shared_ptr<ContentFeed>* feed,
                       std::shared_ptr<ContentItem>* item) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RSS_PAGE_HANDLER_H_
