// What the page handlers that scan a page's document share: the feeds they
// registered for each page, the item index those feeds fill once loaded, and
// the image questions answered from that index.
#ifndef VISTRAMA_CORE_FEEDS_SCANNING_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_SCANNING_PAGE_HANDLER_H_

#include <map>
#include <memory>

#include "core/feeds/web_page_handler.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The URL of a link found on the page at `page_url`: `href` resolved against
// it by ResolvePageUrl. False when a web page names anything but a web URL (a local file, a
// thumbnail or resource URL): a remote page never makes the engine read local
// files. An empty result is not refused.
bool ResolvePageLink(const string16& page_url, const string16& href, string16* url);

// Main thread only, like every page handler.
class ScanningPageHandler : public WebPageHandler, public sigslot::has_slots<> {
 public:
  // A context with the page's item index; the scanning handlers' contexts
  // derive from it.
  class IndexedContext : public Context {
   public:
    ItemIndex index;
  };

  // Disconnects from and drops the feeds registered for `page`; contexts go
  // with the page.
  void ForgetPage(BrowserPage* page) override;

  // Only for "img" elements (any case) of pages this handler scanned.
  bool AcceptsImage(BrowserPage* page, const PageElementInfo& element) override;
  bool GetImageItem(BrowserPage* page, const PageElementInfo& element,
                    std::shared_ptr<ContentFeed>* feed,
                    std::shared_ptr<ContentItem>* item) override;

  // Slot of every registered feed's first update: indexes its items for the
  // page, marks the page launchable when there are any, and disconnects.
  void OnFeedLoaded(const std::shared_ptr<ContentFeed>& feed);

  // How many feeds are registered (for `page`; null: all pages).
  size_t RegistrationCount(BrowserPage* page) const;

 protected:
  // Asks `feed` for its first item, listens for its first update, and adds it
  // to the page. `link_id` is the "id" of the link it came from.
  void RegisterFeed(const std::shared_ptr<ContentFeed>& feed, const string16& link_id,
                    BrowserPage* page);

  // The page's context, or null when this handler never scanned it.
  IndexedContext* GetIndexedContext(BrowserPage* page) const;

  // Looks up the item `element` stands for in `context`'s index.
  virtual bool FindElementItem(BrowserPage* page, IndexedContext* context,
                               const PageElementInfo& element, std::shared_ptr<ContentFeed>* feed,
                               std::shared_ptr<ContentItem>* item);

  // The first feed of the page, in the order of the document's "link"
  // elements (any type), that already has items.
  static bool FindLoadedLinkedFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed);

 private:
  struct FeedRegistration {
    string16 linkId;
    // The page is held by id: a page destroyed without being forgotten is
    // then simply not found.
    int pageId = 0;
  };

  // Drops registrations whose page no longer exists.
  void DropOrphans();

  std::map<std::shared_ptr<ContentFeed>, FeedRegistration> registrations_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_SCANNING_PAGE_HANDLER_H_
