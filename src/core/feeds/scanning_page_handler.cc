/*
 * Carries a feed from discovery to look-up for the handlers that scan a page's document.
 * RegisterFeed records which page and link a feed came from and asks for its first item; the
 * feed's first update reaches OnFeedLoaded, which finds the page again by id and fills the item
 * index in that page's context. Image questions are answered from that index, so an image is not
 * recognized before a matching feed has loaded. A registration outlives the load: it goes when its
 * page is forgotten or can no longer be found.
 */
#include "core/feeds/scanning_page_handler.h"

#include <utility>
#include <vector>

#include "core/feeds/browser_page.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

// Files each value twice, under the feed's own scope and under "*". An item with a link, one
// content, two thumbnails and a guid, all different, gives 5 values and so 10 entries. IndexItem
// keeps the first entry of a key, so when two feeds share a link, "*" answers with the feed that
// loaded first.
void IndexFeedItems(ItemIndex* index, const string16& scope, const ContentFeedPtr& feed) {
  auto add = [&](const char16* kind, const string16& value, const ContentItemPtr& item) {
    // An empty value names nothing; indexed, it would match every element
    // without that attribute.
    if (value.empty()) return;
    IndexItem(index, scope, kind, value, feed, item);
    IndexItem(index, u"*", kind, value, feed, item);
  };
  for (const ContentItemPtr& item : feed->items()) {
    add(u"linkUrl", item->link_, item);
    for (const MediaResource& content : item->contents_) add(u"contentUrl", content.url, item);
    for (const MediaResource& thumbnail : item->thumbnails_) {
      add(u"thumbnailUrl", thumbnail.url, item);
    }
    add(u"uid", item->guid_, item);
  }
}

}  // namespace

// `*url` is written even when the link is refused, and is then empty, so callers must test the
// result and not the string.
bool ResolvePageLink(const string16& page_url, const string16& href, string16* url) {
  *url = ResolvePageUrl(page_url, href);
  // A local page may name local files; every other page only the web.
  if (url->empty() || StartsWithIgnoreCase(page_url, u"file:")) return true;
  *url = WebUrlOrEmpty(page_url, href);
  return !url->empty();
}

void ScanningPageHandler::RegisterFeed(const ContentFeedPtr& feed, const string16& link_id,
                                       BrowserPage* page) {
  if (!feed || !page) return;
  // Each registration also sweeps out entries of pages that went away without ForgetPage; the map
  // would otherwise keep their feeds alive.
  DropOrphans();
  // Registered and connected before the load starts, so that even an update
  // sent at once finds its registration.
  registrations_[feed] = FeedRegistration{link_id, page->page_id()};
  feed->feedUpdated_.connect(this, &ScanningPageHandler::OnFeedLoaded);
  // The page's context must be set before this call: if the update is sent from inside LoadRange,
  // OnFeedLoaded runs here and needs that context to index the items.
  feed->LoadRange(IndexRange{0, 1});
  page->AddFeed(feed);
}

void ScanningPageHandler::OnFeedLoaded(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!feed) return;
  // Only the first update counts.
  feed->feedUpdated_.disconnect(this);
  auto it = registrations_.find(feed);
  if (it == registrations_.end()) return;
  BrowserPage* page = BrowserPage::FindById(it->second.pageId);
  if (!page) {
    // The page went away without ForgetPage, so its entry is dropped here.
    registrations_.erase(it);
    return;
  }
  // Items of a link with the id "news" are filed under "news"; those of a link without an id under
  // the feed's web link.
  const string16 scope = it->second.linkId.empty() ? feed->webLink_ : it->second.linkId;
  if (IndexedContext* context = GetIndexedContext(page)) {
    IndexFeedItems(&context->index, scope, feed);
  }
  if (!feed->items().empty()) page->SetLaunchable(true, false);
}

void ScanningPageHandler::ForgetPage(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return;
  const int page_id = page->page_id();
  // Holds the feeds past the erase, so that disconnecting waits until the walk over the map is
  // done.
  std::vector<ContentFeedPtr> forgotten;
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    if (it->second.pageId == page_id) {
      forgotten.push_back(it->first);
      it = registrations_.erase(it);
    } else {
      ++it;
    }
  }
  for (const ContentFeedPtr& feed : forgotten) feed->feedUpdated_.disconnect(this);
  DropOrphans();
}

void ScanningPageHandler::DropOrphans() {
  for (auto it = registrations_.begin(); it != registrations_.end();) {
    if (BrowserPage::FindById(it->second.pageId)) {
      ++it;
      continue;
    }
    // This copy keeps the feed alive: erasing the entry destroys the map's pointer, which may be
    // the last one, and the feed is still needed for the disconnect.
    ContentFeedPtr feed = it->first;
    it = registrations_.erase(it);
    feed->feedUpdated_.disconnect(this);
  }
}

size_t ScanningPageHandler::RegistrationCount(BrowserPage* page) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return registrations_.size();
  size_t count = 0;
  for (const auto& entry : registrations_) {
    if (entry.second.pageId == page->page_id()) ++count;
  }
  return count;
}

ScanningPageHandler::IndexedContext* ScanningPageHandler::GetIndexedContext(
    BrowserPage* page) const {
  // Every context this handler stores is one of its own.
  return static_cast<IndexedContext*>(GetContext(page));
}

// Runs the full look-up and discards the item, so it agrees with GetImageItem. The answer for one
// element can turn from false to true once a feed has loaded.
bool ScanningPageHandler::AcceptsImage(BrowserPage* page, const PageElementInfo& element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentFeedPtr feed;
  ContentItemPtr item;
  return GetImageItem(page, element, &feed, &item);
}

bool ScanningPageHandler::GetImageItem(BrowserPage* page, const PageElementInfo& element,
                                       ContentFeedPtr* feed, ContentItemPtr* item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A null page gives a null context, so the test below also covers it before FindElementItem uses
  // the page.
  IndexedContext* context = GetIndexedContext(page);
  if (!context || !element.node || !EqualsIgnoreCase(element.nodeName, u"img")) return false;
  return FindElementItem(page, context, element, feed, item);
}

bool ScanningPageHandler::FindElementItem(BrowserPage* page, IndexedContext* context,
                                          const PageElementInfo& element, ContentFeedPtr* feed,
                                          ContentItemPtr* item) {
  return FindImageItem(context->index, page->url(), element, feed, item);
}

bool ScanningPageHandler::FindLoadedLinkedFeed(BrowserPage* page, ContentFeedPtr* feed) {
  if (!page || !page->document()) return false;
  DomNodeList links;
  page->document()->GetElementsByTagName(u"link", &links);
  for (const DomNodePtr& link : links) {
    // A linked feed that is still without items is passed over: if only the second of three has
    // some, the second is returned. `*feed` stays untouched when none has.
    ContentFeedPtr found = page->FindFeed(ResolvePageUrl(page->url(), link->GetAttribute(u"href")));
    if (found && !found->items().empty()) {
      *feed = found;
      return true;
    }
  }
  return false;
}

}  // namespace tesselo
