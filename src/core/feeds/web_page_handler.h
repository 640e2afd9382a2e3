// The engine's own page handlers: scanners of a page's document that create
// feeds for what they understand (feed links, quick-rule links, local folder
// listings), and answer which feed the wall opens for the page and which item
// a page element stands for. They serve pages that no site script drives.
#ifndef VISTRAMA_CORE_FEEDS_WEB_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_WEB_PAGE_HANDLER_H_

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class ContentItem;
class BrowserPage;

// A page element as the page handlers see it. Main thread only.
struct PageElementInfo {
  PageElementInfo() = default;
  // Fills every field for `element` of the page at `page_url`.
  PageElementInfo(const DomNodePtr& element, const string16& page_url);

  DomNodePtr node;
  string16 nodeName;
  // The element's "src", resolved against the page URL and unescaped.
  string16 src;
  // The element itself or its nearest "a" ancestor; null when none.
  DomNodePtr anchor;
  // The anchor's "href", resolved and unescaped like `src`.
  string16 href;
  ParsedUrl pageUrl;
};

// `link` (an href or src of the page at `page_url`) without the XML white
// space around it, as feed links are read, resolved against the page. Any
// thread.
string16 ResolvePageUrl(const string16& page_url, const string16& link);
// ResolvePageUrl, then unescaped: the form element URLs of a page are
// compared with items' in.
string16 ResolvePageUrlUnescaped(const string16& page_url, const string16& link);

// Maps URLs found on a page to the items of loaded feeds.
struct ItemIndexKey {
  string16 scope;  // the feed's link id, or "*" for every feed
  string16 kind;   // "linkUrl", "thumbnailUrl", "contentUrl" or "uid"
  string16 value;
  bool operator<(const ItemIndexKey& other) const {
    return std::tie(scope, kind, value) < std::tie(other.scope, other.kind, other.value);
  }
};
struct ItemIndexEntry {
  std::shared_ptr<ContentFeed> feed;
  std::shared_ptr<ContentItem> item;
};
using ItemIndex = std::map<ItemIndexKey, ItemIndexEntry>;

// The first entry of a key wins.
void IndexItem(ItemIndex* index, const string16& scope, const string16& kind, const string16& value,
               const std::shared_ptr<ContentFeed>& feed, const std::shared_ptr<ContentItem>& item);
// True with both outputs set when the key is present; outputs untouched
// otherwise.
bool LookupItem(const ItemIndex& index, const string16& scope, const string16& kind,
                const string16& value, std::shared_ptr<ContentFeed>* feed,
                std::shared_ptr<ContentItem>* item);
// The item an image element stands for: its anchor's link, else its "src"
// as a thumbnail, else as a content URL (all under "*").
bool FindImageItem(const ItemIndex& index, const string16& page_url, const PageElementInfo& element,
                   std::shared_ptr<ContentFeed>* feed, std::shared_ptr<ContentItem>* item);

// Handlers live for the process and run on the main thread only.
class WebPageHandler {
 public:
  // What a handler keeps for one page; owned by the page.
  class Context {
   public:
    virtual ~Context() = default;
  };

  WebPageHandler() = default;
  WebPageHandler(const WebPageHandler&) = delete;
  WebPageHandler& operator=(const WebPageHandler&) = delete;
  virtual ~WebPageHandler() = default;

  // The process-wide handlers, made on first call: RSS, quick rules, local
  // folders, in that order.
  static const std::vector<WebPageHandler*>& GetHandlers();

  // Looks at the page's document, creates and registers feeds.
  virtual void ScanPage(BrowserPage* page) {}
  // The host's further page notification; no handler needs it.
  virtual void NotifyPage(BrowserPage* page) {}
  // The page is unloading: drop what the handler keeps about it.
  virtual void ForgetPage(BrowserPage* page) {}
  virtual bool AcceptsImage(BrowserPage* page, const PageElementInfo& element) { return false; }
  virtual bool GetImageItem(BrowserPage* page, const PageElementInfo& element,
                            std::shared_ptr<ContentFeed>* feed,
                            std::shared_ptr<ContentItem>* item) {
    return false;
  }
  // The feed the wall opens for the page.
  virtual bool GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) { return false; }

  // The page's context for this handler; null before the handler made one.
  Context* GetContext(BrowserPage* page) const;

  const std::vector<string16>& names() const { return names_; }

 protected:
  std::vector<string16> names_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_WEB_PAGE_HANDLER_H_
