/*
 * Turns the feed links of a web page into feeds and maps elements of that page back to feed items.
 * ScanPage reads the document's link elements, registers a feed for most of them and keeps the
 * marked ones in a context stored on the page. The look-ups use that context later: they try its
 * index of known items first, then its table of marked links by id, from which a feed is made on
 * demand. A page must therefore be scanned before its marked links can be found.
 */
#include "core/feeds/rss_page_handler.h"

#include <set>
#include <utility>

#include "core/feeds/browser_page.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/regex.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

// Settings of the build: the site names whose pages are never scanned (a
// software-hosting site and a snippet site, whose pages show feeds as code).
const char16* const kExcludedSites[] = {u"codehost", u"snippethost"};

const char16* const kFeedLinkTypes[] = {u"application/rss+xml", u"application/atom+xml",
                                        u"text/xml"};

// "#feed-id guid", spaces around allowed. Compiled on first use (static
// initialization is thread-safe) and released at exit.
const Regex& ItemSpanExpression() {
  // The id's character class holds no space, so the id ends at the first one: in "#news a b" group
  // 1 is "news" and the guid starts at "a".
  static const Regex expression(u"\\s*#([\\-A-Za-z0-9_:.]+) (.+?)\\s*");
  return expression;
}

bool IsFeedLink(const DomNodePtr& link) {
  const string16 type = link->GetAttribute(u"type");
  for (const char16* feed_type : kFeedLinkTypes) {
    // A substring test, so a type with parameters such as "application/rss+xml; charset=utf-8"
    // still counts.
    if (ContainsIgnoreCase(type, feed_type)) return true;
  }
  return false;
}

// Two calls with the same URL give two separate feeds, so ScanPage asks the page for an existing
// one first.
ContentFeedPtr MakeRssFeed(const string16& url) {
  auto feed = std::make_shared<RssContentFeed>(url);
  feed->Initialize();
  return feed;
}

}  // namespace

RssPageHandler::RssPageHandler() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  names_ = {u"mediarss"};
}

bool RssPageHandler::IsExcludedSite(const string16& page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 site = ParsedUrl(page_url).GetSiteName();
  for (const char16* excluded : kExcludedSites) {
    if (site == excluded) return true;
  }
  return false;
}

void RssPageHandler::ScanPage(BrowserPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !page->document() || IsExcludedSite(page->url())) return;
  DomNodeList links;
  page->document()->GetElementsByTagName(u"link", &links);
  if (links.empty()) return;

  // A context left by an earlier scan is reused, so its marked links stay known when the page is
  // scanned again.
  auto* context = static_cast<RssContext*>(GetIndexedContext(page));
  if (!context) {
    auto made = std::make_unique<RssContext>();
    context = made.get();
    page->SetHandlerContext(this, std::move(made));
  }

  std::set<string16> seen;
  for (const DomNodePtr& link : links) {
    if (!IsFeedLink(link)) continue;
    string16 url;
    if (!ResolvePageLink(page->url(), link->GetAttribute(u"href"), &url)) continue;
    // Duplicates are judged by resolved URL and the first link wins: a marked link after a plain
    // one with the same URL is skipped, class and id included.
    if (!seen.insert(url).second) continue;
    const string16 id = link->GetAttribute(u"id");
    if (ContainsIgnoreCase(link->GetAttribute(u"class"), u"mbf-only")) {
      // The first marked link keeps this place, also across later scans; a marked link without an
      // id goes on to be registered like a plain one.
      if (context->markedFeedUrl.empty()) {
        context->markedFeedUrl = url;
        page->SetLaunchable(true, false);
      }
      // A marked link with an id is opened only on demand.
      if (!id.empty()) {
        context->feedUrlsById[id] = url;
        continue;
      }
    }
    if (page->FindFeed(url)) continue;
    RegisterFeed(MakeRssFeed(url), id, page);
  }
}

bool RssPageHandler::GetPageFeed(BrowserPage* page, ContentFeedPtr* feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !page->document()) return false;
  DomNodeList links;
  page->document()->GetElementsByTagName(u"link", &links);
  auto* context = static_cast<RssContext*>(GetIndexedContext(page));
  for (const DomNodePtr& link : links) {
    ContentFeedPtr found = page->FindFeed(ResolvePageUrl(page->url(), link->GetAttribute(u"href")));
    // A registered feed that holds no items yet does not count as found.
    if (found && !found->items().empty()) {
      *feed = found;
      return true;
    }
    if (context && !context->markedFeedUrl.empty()) {
      *feed = MakeRssFeed(context->markedFeedUrl);
      return true;
    }
  }
  return false;
}

// True means that a feed was found or made, not that there is an item. On an index miss the scope
// is taken as a marked link's id, and only the kind "uid" also gets an item: scope "news" with uid
// "42" yields a new feed and an item carrying just the guid "42". For other kinds `item` is left
// as it was.
bool RssPageHandler::FindOrCreateItem(RssContext* context, const string16& scope,
                                      const string16& kind, const string16& value,
                                      ContentFeedPtr* feed, ContentItemPtr* item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LookupItem(context->index, scope, kind, value, feed, item)) return true;
  auto it = context->feedUrlsById.find(scope);
  if (it == context->feedUrlsById.end()) return false;
  ContentFeedPtr made = MakeRssFeed(it->second);
  *feed = made;
  if (kind == u"uid") {
    auto made_item = std::make_shared<ContentItem>(made);
    made_item->guid_ = value;
    *item = std::move(made_item);
  }
  return true;
}

bool RssPageHandler::FindMarkedImageItem(RssContext* context, const string16& page_url,
                                         const PageElementInfo& element, ContentFeedPtr* feed,
                                         ContentItemPtr* item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DomNodePtr node = element.node;
  // For an image inside a link this steps up to the link; only one level is climbed, and the spans
  // are sought among that node's direct children.
  if (node && !EqualsIgnoreCase(element.nodeName, u"a")) node = node->GetParentElement();
  if (node) {
    DomNodeList children;
    node->GetChildNodes(&children);
    for (const DomNodePtr& child : children) {
      if (child->GetNodeType() != DomNode::kElementNode ||
          !EqualsIgnoreCase(child->GetNodeName(), u"span") ||
          !ContainsIgnoreCase(child->GetAttribute(u"class"), u"mbf-item")) {
        continue;
      }
      RegexMatch match;
      // A span whose text does not fit the pattern is passed over, and the next one is tried.
      if (!ItemSpanExpression().Match(child->GetTextContent(), &match)) continue;
      string16 feed_id, guid;
      match.GetGroup(1, &feed_id);
      match.GetGroup(2, &guid);
      // The first matching span decides, found or not.
      return FindOrCreateItem(context, feed_id, u"uid", guid, feed, item);
    }
    if (node->HasAttribute(u"href") &&
        FindOrCreateItem(context, u"*", u"linkUrl",
                         ResolvePageUrlUnescaped(page_url, node->GetAttribute(u"href")), feed,
                         item)) {
      return true;
    }
  }
  if (!element.node) return false;
  // The source comes from the element itself, not from `node`, which may by now be its parent. It
  // is tried as a thumbnail first, then as content.
  const string16 src = ResolvePageUrlUnescaped(page_url, element.node->GetAttribute(u"src"));
  return FindOrCreateItem(context, u"*", u"thumbnailUrl", src, feed, item) ||
         FindOrCreateItem(context, u"*", u"contentUrl", src, feed, item);
}

bool RssPageHandler::FindElementItem(BrowserPage* page, IndexedContext* context,
                                     const PageElementInfo& element, ContentFeedPtr* feed,
                                     ContentItemPtr* item) {
  // A marked link whose id is "*" answers every look-up with a new feed but
  // no item; an element stands for an item only when there is one.
  ContentFeedPtr found_feed;
  // Results are gathered in locals so that the caller's pointers stay untouched when this returns
  // false.
  ContentItemPtr found_item;
  if (!FindMarkedImageItem(static_cast<RssContext*>(context), page->url(), element, &found_feed,
                           &found_item) ||
      !found_item) {
    return false;
  }
  *feed = std::move(found_feed);
  *item = std::move(found_item);
  return true;
}

}  // namespace tesselo
