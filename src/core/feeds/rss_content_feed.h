// RSS 2.0 (with Media RSS) and Atom feeds: one fetched document parsed into
// items, page links, a title, an icon and a style sheet.
#ifndef VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_

#include <unordered_map>
#include <vector>

#include "core/feeds/relative_paging_content_feed.h"

namespace tesselo {

extern const char16 kAtomNamespace[];          // RFC 4287
extern const char16 kAtom03NamespacePrefix[];  // the 0.3 namespace up to its last "/"
extern const char16 kMediaRssNamespace[];      // with the trailing "/"
extern const char16 kMediaRssNamespaceNoSlash[];
extern const char16 kServiceCategoryScheme[];  // marks advertisements in media:category
// The namespaces some RSS 2.0 feeds put their elements in; read as none.
extern const char16 kRssUserlandNamespace[];  // ".../rss2"
extern const char16 kRssUserlandNamespaceNoVersion[];
extern const char16 kRssUserland21Namespace[];
extern const char16 kRssHarvardNamespace[];

// What one feed document gives.
struct RssFeedData {
  std::vector<ContentItemPtr> items;  // document order
  string16 previousUrl;
  string16 nextUrl;
  string16 iconUrl;
  string16 title;
  string16 stylesheetUrl;
  DomNodePtr stylesheetLink;  // the feed-level link element, or null
  DomNodePtr feedData;        // deep copy of the layout-namespace feedData, or null
  DomDocumentPtr document;
  std::unordered_map<ContentItem*, DomNodePtr> itemNodes;
};

// `url`, without the XML white space around it, resolved against `base` when
// the result is an http or https URL; otherwise (file:, thumbnail:,
// resource: and every other scheme) empty. Links of remote documents and
// pages go through this before use.
string16 WebUrlOrEmpty(const string16& base, string16 url);

// False when the document is neither an "rss" (in no namespace or one of the
// RSS 2.0 namespaces above) with a "channel" nor a "feed" (Atom, Atom 0.3 or
// no namespace), whatever their prefixes. RSS elements are read in no
// namespace or those, Atom's in Atom's, Media RSS's in its own; a Dublin Core
// title or description stands in where none of those gives one, and other
// vocabularies are ignored. Items get links resolved against the xml:base in
// scope (the feed URL at the top); an RSS item without a link takes its
// permalink guid (isPermaLink="true", or no attribute and an http or https
// URL). Media and links other than http and https are dropped (a remote
// document never names local files). May modify the
// document (contents are grouped). Any thread; the document is this call's.
bool ParseRssDocument(const DomDocumentPtr& document, const string16& feed_url, RssFeedData* data);

// One "item" or "entry" element; never null. The item has no feed yet. Links
// resolve against `base_url` with the xml:base of the element and its
// ancestors applied. The element is modified: several contents are moved, in
// their order, into a media:group.
ContentItemPtr ParseRssItem(const DomDocumentPtr& document, const DomNodePtr& element,
                            const string16& base_url);

// "image" for the empty text, else the text in lower case.
string16 NormalizeMediaType(const string16& type);
// False only for Flash content while no Flash plug-in is available.
bool IsPlayableMediaType(const string16& type);

class RssContentFeed : public RelativePagingContentFeed {
 public:
  explicit RssContentFeed(const string16& url)
      : RelativePagingContentFeed(kContentSourceRss, url) {}

  bool IsHtmlDocument() override { return false; }
  // Runs on the loader's thread: fills `page` and touches nothing of the
  // feed but SetFeedData (the style sheet goes out in the page).
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override;
  // Reads the items while the page is parsed and lets go of each element
  // at once; gives what ParsePage would.
  std::shared_ptr<PageReader> MakePageReader(const string16& url, size_t keep,
                                             bool keep_last) override;
  // Main thread: the page's icon becomes the navigation-bar icon.
  void OnPageInfo(const string16& url, const string16& page_info) override;

  // The feed-level part of ParsePage: the page's links, icon, title and
  // style sheet (the feed's, else the configured override, which is given
  // back) and the feed data. Loader's thread.
  string16 TakeFeedLevel(const RssFeedData& data, ParsedPage* page);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_
