/*
 * Scans a page for links to quick-rules documents and registers a feed for each new URL, built
 * over the "img" elements the page has at that moment. The page's context is set before any feed
 * is registered, because the shared registration code indexes loaded items into it.
 */
#include "core/feeds/vistrama_quick_page_handler.h"

#include <set>
#include <utility>

#include "core/feeds/browser_page.h"
#include "core/feeds/vistrama_quick_content_feed.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

const char16 kQuickRulesLinkType[] = u"application/x-vistrama-quick";

VistramaQuickPageHandler::VistramaQuickPageHandler() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  names_ = {u"vistramaquick"};
}

void VistramaQuickPageHandler::ScanPage(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !page->document()) return;
  DomNodeList links;
  page->document()->GetElementsByTagName(u"link", &links);
  if (links.empty()) return;
  DomNodeList images;
  page->document()->GetElementsByTagName(u"img", &images);

  // Kept on a second scan: a fresh context would lose the items that loaded feeds have already
  // indexed, and those feeds no longer report here.
  if (!GetIndexedContext(page)) {
    page->SetHandlerContext(this, std::make_unique<VistramaQuickContext>());
  }

  std::set<string16> seen;
  for (const DomNodePtr& link : links) {
    if (!ContainsIgnoreCase(link->GetAttribute(u"type"), kQuickRulesLinkType)) continue;
    string16 url;
    if (!ResolvePageLink(page->url(), link->GetAttribute(u"href"), &url)) continue;
    // `seen` catches a URL repeated within this scan, FindFeed one the page already has. The first
    // link to a URL therefore decides the id its items are filed under.
    if (!seen.insert(url).second || page->FindFeed(url)) continue;
    auto feed = std::make_shared<VistramaQuickContentFeed>(url, images, page->url());
    // Must come before RegisterFeed, which starts loading at once.
    feed->Initialize();
    RegisterFeed(feed, link->GetAttribute(u"id"), page);
  }
}

bool VistramaQuickPageHandler::GetPageFeed(BrowserPage* page, std::shared_ptr<ContentFeed>* feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return FindLoadedLinkedFeed(page, feed);
}

}  // namespace tesselo
