/*
 * Resolves the URLs found on a page, keeps the index from such URLs to feed items, and makes the
 * process-wide list of handlers. Index look-ups compare plain strings, so an element's "href" and
 * "src" are trimmed, resolved and unescaped in one fixed way before they are looked up. Handlers
 * fill the index as feeds load, and FindImageItem queries it.
 */
#include "core/feeds/web_page_handler.h"

#include "core/feeds/browser_page.h"
#include "core/feeds/local_file_page_handler.h"
#include "core/feeds/rss_page_handler.h"
#include "core/feeds/vistrama_quick_page_handler.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/url_escape.h"

namespace tesselo {

namespace {

// `attribute` of `node` resolved against the page and unescaped; empty when
// the node or the attribute is missing.
string16 ResolvedAttribute(const DomNodePtr& node, const char16* attribute,
                           const string16& page_url) {
  // Asking first keeps a missing attribute empty instead of resolving an empty link against the
  // page.
  if (!node || !node->HasAttribute(attribute)) return string16();
  return ResolvePageUrlUnescaped(page_url, node->GetAttribute(attribute));
}

}  // namespace

string16 ResolvePageUrl(const string16& page_url, const string16& link) {
  // Pretty-printed pages put line breaks and indentation around values.
  return ResolveUrl(page_url, TrimXmlWhitespace(link));
}

string16 ResolvePageUrlUnescaped(const string16& page_url, const string16& link) {
  // Unescaping comes last: done first, the "%23" in "a%23b.jpg" would become "#" and the rest
  // would be read as a fragment.
  return UrlUnescape(ResolvePageUrl(page_url, link));
}

PageElementInfo::PageElementInfo(const DomNodePtr& element, const string16& page_url)
    : node(element), pageUrl(page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A null element leaves every field but the page URL at its default.
  if (!element) return;
  nodeName = element->GetNodeName();
  for (DomNodePtr candidate = element; candidate; candidate = candidate->GetParentElement()) {
    if (EqualsIgnoreCase(candidate->GetNodeName(), u"a")) {
      anchor = candidate;
      break;
    }
  }
  // `anchor` may still be null here; ResolvedAttribute then gives an empty string.
  href = ResolvedAttribute(anchor, u"href", page_url);
  src = ResolvedAttribute(element, u"src", page_url);
}

void IndexItem(ItemIndex* index, const string16& scope, const string16& kind, const string16& value,
               const std::shared_ptr<ContentFeed>& feed, const std::shared_ptr<ContentItem>& item) {
  // emplace leaves an existing entry alone; assigning instead would hand a shared key to whichever
  // feed loaded last.
  index->emplace(ItemIndexKey{scope, kind, value}, ItemIndexEntry{feed, item});
}

bool LookupItem(const ItemIndex& index, const string16& scope, const string16& kind,
                const string16& value, std::shared_ptr<ContentFeed>* feed,
                std::shared_ptr<ContentItem>* item) {
  auto it = index.find(ItemIndexKey{scope, kind, value});
  if (it == index.end()) return false;
  *feed = it->second.feed;
  *item = it->second.item;
  return true;
}

bool FindImageItem(const ItemIndex& index, const string16& page_url, const PageElementInfo& element,
                   std::shared_ptr<ContentFeed>* feed, std::shared_ptr<ContentItem>* item) {
  DomNodePtr node = element.node;
  // Takes just the direct parent, whatever its name, and not the nearest anchor that
  // PageElementInfo finds. An image in a span in an "a" thus gets the span, which normally has no
  // "href", and is looked up by its "src".
  if (node && !EqualsIgnoreCase(element.nodeName, u"a")) node = node->GetParentElement();
  if (node && node->HasAttribute(u"href") &&
      LookupItem(index, u"*", u"linkUrl", ResolvedAttribute(node, u"href", page_url), feed, item)) {
    return true;
  }
  // Also reached when the link is present but not indexed. If one URL is both a thumbnail and a
  // content URL, the thumbnail's item wins.
  const string16 src = ResolvedAttribute(element.node, u"src", page_url);
  return LookupItem(index, u"*", u"thumbnailUrl", src, feed, item) ||
         LookupItem(index, u"*", u"contentUrl", src, feed, item);
}

const std::vector<WebPageHandler*>& WebPageHandler::GetHandlers() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The handlers live for the process; none is destroyed at exit.
  static const auto* handlers = new std::vector<WebPageHandler*>{
      new RssPageHandler, new VistramaQuickPageHandler, new LocalFilePageHandler};
  return *handlers;
}

WebPageHandler::Context* WebPageHandler::GetContext(BrowserPage* page) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The handler passes itself as the key, so it gets back the context stored under its own name,
  // which GetIndexedContext relies on for its cast.
  return page ? page->GetHandlerContext(this) : nullptr;
}

}  // namespace tesselo
