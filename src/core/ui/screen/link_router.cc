/*
 * Sorts a link into a destination or a refusal by a chain of tests in which the first match
 * decides. Route checks the form and scheme of the link as written, resolves it against the feed's
 * URL and then matches prefixes, allowing remote content fewer destinations. RouteOutside repeats
 * the form check but resolves nothing, for URLs about to leave the wall.
 */
#include "core/ui/screen/link_router.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/service/fargrove_config.h"

namespace tesselo {

namespace {

bool IsHexDigit(char16 unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
         (unit >= u'A' && unit <= u'F');
}

// A link the wall may act on at all: bounded, no control units (a NUL or a
// line break would let the browser or a file path see another link), and
// every "%" followed by two hexadecimal digits.
bool IsWellFormedLink(const string16& url) {
  if (url.size() > LinkRouter::kMaxLinkLength) return false;
  for (size_t i = 0; i < url.size(); ++i) {
    const char16 unit = url[i];
    if (unit < 0x20 || unit == 0x7F) return false;
    // The length is tested first, so no unit past the end is read: in "a%4" the "%" is at 1, and 1
    // + 2 reaches the size 3, so the link is refused.
    if (unit == u'%' &&
        (i + 2 >= url.size() || !IsHexDigit(url[i + 1]) || !IsHexDigit(url[i + 2]))) {
      return false;
    }
  }
  return true;
}

// The schemes a link may name before it is resolved; ResolveUrl takes any
// other ("data:", "ftp:") for a relative path.
bool IsKnownLinkScheme(const string16& url) {
  const ParsedUrl parsed(url);
  if (!(parsed.parts & ParsedUrl::kScheme)) return true;
  for (const char16* scheme : {u"http", u"https", u"file", u"feed", u"jsfeed", u"layout"}) {
    if (EqualsIgnoreCase(parsed.scheme, scheme)) return true;
  }
  return false;
}

// Asks for the slashes too, so "http:page" does not pass as a web URL.
bool IsWebUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, u"https://");
}

bool IsFileUrl(const string16& url) { return StartsWithIgnoreCase(url, u"file:"); }

// The route keeps the pointer, not a copy, so `reason` must outlive it, as a string literal does.
LinkRoute Refused(const char* reason, const string16& url) {
  LinkRoute route;
  route.kind = LinkRoute::kRefused;
  route.url = url;
  route.refusal = reason;
  return route;
}

LinkRoute To(LinkRoute::Kind kind, const string16& url) {
  LinkRoute route;
  route.kind = kind;
  route.url = url;
  return route;
}

}  // namespace

LinkRouter::LinkRouter() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

LinkRoute LinkRouter::Route(const string16& url, const ContentFeed* feed) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (url.empty()) return LinkRoute();
  if (!IsWellFormedLink(url)) return Refused("malformed", url);
  if (!IsKnownLinkScheme(url)) return Refused("scheme", url);
  const string16 resolved = feed != nullptr ? ResolveUrl(feed->GetUrl(), url) : url;
  // False without a feed, so the remote content refusals below then do not apply.
  const bool remote = IsRemoteContent(feed);

  const bool is_feed = StartsWithIgnoreCase(resolved, u"feed:");
  if (is_feed || StartsWithIgnoreCase(resolved, u"jsfeed:")) {
    if (remote && (!is_feed || !IsWebUrl(resolved.substr(5)))) {
      return Refused("feed from remote content", resolved);
    }
    return To(LinkRoute::kLinkedFeed, resolved);
  }
  if (StartsWithIgnoreCase(resolved, u"layout:")) {
    if (remote) return Refused("layout from remote content", resolved);
    return To(LinkRoute::kLayout, resolved);
  }
  // Must come before the web test at the end, which would send an http or https URL to the
  // browser.
  if (FargroveConfig::Instance()->IsServiceUrl(kServiceVistramaTab, url)) {
    LinkRoute route = To(LinkRoute::kFeedQuery, url);
    route.query = ParsedUrl(url).query;
    return route;
  }
  if (IsFileUrl(resolved)) {
    if (remote) return Refused("file from remote content", resolved);
    return To(LinkRoute::kFileManager, resolved);
  }
  if (!IsWebUrl(resolved)) return Refused("scheme", resolved);
  return To(LinkRoute::kBrowser, resolved);
}

LinkRoute LinkRouter::RouteOutside(const string16& url) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsWellFormedLink(url)) return Refused("malformed", url);
  if (IsFileUrl(url)) return To(LinkRoute::kFileManager, url);
  if (!IsWebUrl(url)) return Refused("scheme", url);
  return To(LinkRoute::kBrowser, url);
}

bool LinkRouter::IsRemoteContent(const ContentFeed* feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed == nullptr) return false;
  const ContentSources source = feed->source();
  // Local sources are settled by their kind, before the URL is judged, so a folder's feed needs no
  // trusted URL.
  if (source == kContentSourceLocalFolder || source == kContentSourceIPhoto) return false;
  return !IsTrustedUrl(feed->GetUrl(), false);
}

}  // namespace tesselo
