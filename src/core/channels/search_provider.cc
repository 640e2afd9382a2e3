/*
 * Builds result feeds for search queries and keeps each provider's icon current. CreateResultFeed
 * passes the query to ExpandQuery, which fills in the URL that the subclass returns from GetUrl,
 * and then wraps the outcome in a script feed or an RSS feed. Icons follow a separate path:
 * SetIcon stores the part and observes its bitmap, and OnBitmapLoaded comes back to SetIcon with
 * the finished bitmap.
 */
#include "core/channels/search_provider.h"

#include <map>

#include "core/feeds/javascript_content_feed.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/url_template.h"
#include "core/service/fargrove_config.h"

namespace tesselo {

SearchProvider::SearchProvider(const string16& name, const string16& icon_url) : name_(name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetIcon(UIPart::FromUrl(icon_url));
}

void SearchProvider::OnBitmapLoaded(Bitmap* bitmap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (bitmap != icon_.bitmap.get()) return;
  SetIcon(UIPart::FromBitmap(BitmapPtr(bitmap)));
}

void SearchProvider::SetIcon(const UIPart& icon) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // At most one connection, and only to the bitmap shown: an icon replaced
  // while loading must not come back when it finishes.
  if (icon_.bitmap) icon_.bitmap->SignalDone.disconnect(this);
  icon_ = icon;
  ObserveBitmap(icon_.bitmap);
}

string16 SearchProvider::ExpandQuery(const string16& query) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::map<string16, string16> values = FargroveConfig::Instance()->GetUrlVariables();
  // Written after the configuration's variables, so that a variable of the same name cannot
  // displace the query.
  values[u"{searchTerms}"] = query;
  // With the template "find?q={searchTerms}&x={y}", the query "cat" and no value for {y}, this
  // gives "find?q=cat&x={y}"; the second pass then leaves "find?q=cat&x=".
  const string16 expanded = ExpandUrlTemplate(GetUrl(), values);
  // Placeholders nobody filled must not reach the server as written.
  return ExpandUrlTemplate(expanded, {{u"{.*?}", string16()}});
}

JavaScriptSearchProvider::JavaScriptSearchProvider(const string16& name, const string16& script_url,
                                                   const string16& icon_url)
    : SearchProvider(name, icon_url), scriptUrl_(script_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

ContentFeedPtr JavaScriptSearchProvider::CreateResultFeed(const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return JavaScriptContentFeed::Create(ExpandQuery(query));
}

LegacySearchProvider::LegacySearchProvider(uint32_t source_kind, const string16& name,
                                           const string16& icon_url, const string16& url)
    : SearchProvider(name, icon_url), sourceKind_(source_kind), url_(url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

OpenSearchProvider::OpenSearchProvider(uint32_t source_kind, const string16& name,
                                       const string16& url, const string16& icon_url)
    : LegacySearchProvider(source_kind, name, icon_url, url), baseUrl_(url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The base constructors have already set url_ and the icon. Setting the icon again replaces the
  // connection to its bitmap and does not add a second one.
  ResetUrl();
}

void OpenSearchProvider::SetUrl(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Both members change, so a later ResetUrl comes back to this URL and no longer to the one
  // before it.
  baseUrl_ = url;
  url_ = baseUrl_;
}

ContentFeedPtr OpenSearchProvider::CreateResultFeed(const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto feed = std::make_shared<RssContentFeed>(ExpandQuery(query));
  feed->Initialize();
  return feed;
}

void OpenSearchProvider::ResetUrl() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  url_ = baseUrl_;
  // A copy: SetIcon assigns the member it would otherwise be handed.
  const UIPart current = icon();
  SetIcon(current);
}

LayoutSearchProvider::LayoutSearchProvider(uint32_t source_kind, const string16& name,
                                           const string16& url, const string16& icon_url)
    : OpenSearchProvider(source_kind, name, url, icon_url), layoutName_(name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

}  // namespace tesselo
