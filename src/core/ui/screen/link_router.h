// The wall's link policy: where a link found in content (an item, a layout,
// a panel, a toolbar) goes, and which links are refused, by the link's form
// and scheme and by whether the feed it came from is remote content.
#ifndef VISTRAMA_CORE_UI_SCREEN_LINK_ROUTER_H_
#define VISTRAMA_CORE_UI_SCREEN_LINK_ROUTER_H_

#include <cstddef>

#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;

// Where one link goes. A value: any thread.
struct LinkRoute {
  enum Kind {
    // An empty link: it names nothing; nothing opens and nothing is printed.
    kNothing,
    // Nothing opens; `refusal` says why.
    kRefused,
    // A "feed:" or "jsfeed:" URL the wall opens as its linked feed.
    kLinkedFeed,
    // A "layout:" URL for the layout manager.
    kLayout,
    // The service tab's URL: its query is a feed query for the wall.
    kFeedQuery,
    // An http or https URL for the host browser.
    kBrowser,
    // A "file:" URL whose file the file manager reveals.
    kFileManager,
  };

  Kind kind = kNothing;
  // The link resolved against the feed's URL; the link as given for
  // kFeedQuery and for the refusals "malformed" and "scheme" of the link
  // itself. For kRefused, the text to print with the refusal.
  string16 url;
  // kFeedQuery only: the link's query, not unescaped.
  string16 query;
  // kRefused only: a static reason, as refusal.h prints it: "malformed",
  // "scheme", "feed from remote content", "layout from remote content" or
  // "file from remote content". Null otherwise.
  const char* refusal = nullptr;
};

// Decides, acts on nothing: the caller opens or prints what the route says.
// It keeps no state; it reads the trusted hosts (trusted_url.h) and the
// service configuration in force (fargrove_config.h).
//
// Main thread only.
class LinkRouter {
 public:
  // Links are page or feed text: longer ones are refused whole.
  static constexpr size_t kMaxLinkLength = 64 * 1024;

  LinkRouter();

  // Routes a link of the content of `feed` (null: no feed is shown; the
  // caller keeps ownership). In order:
  // - an empty link goes nowhere (kNothing);
  // - a link longer than kMaxLinkLength, holding a control unit, or with a
  //   "%" not followed by two hexadecimal digits is refused as "malformed";
  // - a scheme other than http, https, file, feed, jsfeed and layout (as
  //   "javascript:", "data:", "ftp:", "vistrama:") is refused as "scheme";
  //   a link without a scheme is relative;
  // - the link is resolved against the feed's URL (ResolveUrl), as it is
  //   without a feed;
  // - "feed:" and "jsfeed:" open in the wall, except from remote content,
  //   which may open only a "feed:" whose target is http or https;
  // - "layout:" opens in the layout manager, except from remote content;
  // - the service tab's URL (the link as given, without its query) is a
  //   feed query, whatever the feed;
  // - "file:" goes to the file manager, except from remote content;
  // - http and https go to the browser; anything else (a relative link
  //   without a feed) is refused as "scheme".
  // A kBrowser or kFileManager route's resolved URL is checked for its form
  // by RouteOutside when it leaves the wall.
  LinkRoute Route(const string16& url, const ContentFeed* feed) const;

  // Routes a URL that leaves the wall as it is, unresolved: "malformed" as
  // for Route (an empty URL is well formed), then "file:" to the file
  // manager, http and https to the browser, anything else refused as
  // "scheme". Never kNothing.
  LinkRoute RouteOutside(const string16& url) const;

  // Whether `feed` is remote content: neither a local source (a folder, a
  // photo library) nor at a trusted URL (IsTrustedUrl, without the local
  // machine). False for null.
  static bool IsRemoteContent(const ContentFeed* feed);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_LINK_ROUTER_H_
