// The wall's link policy as a table: each scheme, engine prefix, relative
// form and ill-formed link, from no feed, local sources, trusted and remote
// feeds; and the check of URLs that leave the wall.
#include "core/ui/screen/link_router.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/feeds/content_feed.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {
namespace {

// Origins a link can come from. kVendorOverHttp and kLocalMachine look close to home, but the
// tables expect both to be treated as remote. kTabHost shares its host with the service tab, so a
// relative link can resolve to the tab's own URL.
enum class From {
  kNoFeed,
  kLocalFolder,
  kPhotoLibrary,
  kTrusted,
  kTrustedSubdomain,
  kVendorOverHttp,
  kLocalMachine,
  kTabHost,
  kRemote,
};

// The switch has no default, so a compiler that checks enum switches can point out a new
// enumerator without a name. The final "?" is reached only by a value outside the enum.
const char* Name(From from) {
  switch (from) {
    case From::kNoFeed:
      return "no feed";
    case From::kLocalFolder:
      return "local folder";
    case From::kPhotoLibrary:
      return "photo library";
    case From::kTrusted:
      return "trusted";
    case From::kTrustedSubdomain:
      return "trusted subdomain";
    case From::kVendorOverHttp:
      return "vendor over http";
    case From::kLocalMachine:
      return "local machine";
    case From::kTabHost:
      return "tab host";
    case From::kRemote:
      return "remote";
  }
  return "?";
}

// Builds a new feed on each call. The URL is the base for relative links, so its ending matters:
// the web feeds end in "rss", which resolving replaces ("page.html" gives /f/page.html), while the
// local ones end in a slash and keep their whole path ("b.jpg" gives /home/u/pics/b.jpg).
ContentFeedPtr FeedFrom(From from) {
  switch (from) {
    case From::kNoFeed:
      return nullptr;
    case From::kLocalFolder:
      return std::make_shared<ContentFeed>(kContentSourceLocalFolder, u"file:///home/u/pics/");
    case From::kPhotoLibrary:
      return std::make_shared<ContentFeed>(kContentSourceIPhoto, u"file:///home/u/photos/");
    case From::kTrusted:
      return std::make_shared<ContentFeed>(kContentSourceRss, u"https://vendor.example/f/rss");
    case From::kTrustedSubdomain:
      // This host is not in the fixture's trusted list. It counts as trusted only because it is a
      // subdomain of vendor.example.
      return std::make_shared<ContentFeed>(kContentSourceRss, u"https://cdn.vendor.example/f/rss");
    case From::kVendorOverHttp:
      return std::make_shared<ContentFeed>(kContentSourceRss, u"http://vendor.example/f/rss");
    case From::kLocalMachine:
      return std::make_shared<ContentFeed>(kContentSourceRss, u"http://localhost:8080/f/rss");
    case From::kTabHost:
      return std::make_shared<ContentFeed>(kContentSourceRss, u"https://tab.example/f/rss");
    case From::kRemote:
      return std::make_shared<ContentFeed>(kContentSourceRss, u"http://remote.example/f/rss");
  }
  return nullptr;
}

// Link text for traces and expectations: ASCII as it is, anything else as
// "\u" and four hexadecimal digits.
std::string Shown(const string16& text) {
  std::string out;
  // Only the first 100 units are printed, so a failure on a link of maximum length stays readable.
  for (char16 unit : text.substr(0, 100)) {
    if (unit >= 0x20 && unit < 0x7F) {
      out.push_back(static_cast<char>(unit));
    } else {
      // The longest output is a backslash, "u" and four digits, six characters and the terminator,
      // because a char16 never exceeds ffff.
      char code[8];
      std::snprintf(code, sizeof(code), "\\u%04x", static_cast<unsigned>(unit));
      out += code;
    }
  }
  // The full length is printed because a link at the limit and one a unit longer share their first
  // 100 units. Without the count their texts would look the same.
  if (text.size() > 100) out += "...(" + std::to_string(text.size()) + " units)";
  return out;
}

const char* KindName(LinkRoute::Kind kind) {
  switch (kind) {
    case LinkRoute::kNothing:
      return "nothing";
    case LinkRoute::kRefused:
      return "refused";
    case LinkRoute::kLinkedFeed:
      return "linked feed";
    case LinkRoute::kLayout:
      return "layout";
    case LinkRoute::kFeedQuery:
      return "feed query";
    case LinkRoute::kBrowser:
      return "browser";
    case LinkRoute::kFileManager:
      return "file manager";
  }
  return "?";
}

// One route as text: "<kind> <url>", then " query=<query>" for a feed query
// and " (<reason>)" for a refusal.
std::string Describe(const LinkRoute& route) {
  std::string out = KindName(route.kind);
  // A route to nothing must carry no URL. No expected text contains the added words, so a stray
  // URL makes the comparison fail.
  if (route.kind == LinkRoute::kNothing) return route.url.empty() ? out : out + " with a url?";
  out += " " + Shown(route.url);
  // The query is printed even when it is empty, so the tab's URL without a "?" is expected to end
  // in a bare "query=".
  if (route.kind == LinkRoute::kFeedQuery) out += " query=" + Shown(route.query);
  // The reason is tested for null first, since a std::string cannot be made from a null pointer.
  // It is printed for any kind but kNothing, so an accepted route that carries a reason also fails
  // its row.
  if (route.refusal != nullptr) out += " (" + std::string(route.refusal) + ")";
  return out;
}

// Puts one unit between two literals. The zero unit needs this: a string made from a plain pointer
// ends at the first zero, whereas push_back keeps it as part of the text.
string16 WithUnit(const char16* head, char16 unit, const char16* tail) {
  string16 text = head;
  text.push_back(unit);
  return text + tail;
}

// Sets up the two things the routes depend on besides the link and its feed: the trusted hosts and
// the service tab's URL. Both are shared by the whole process, so TearDown takes them back and
// other tests do not inherit them.
class LinkRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTrustedHostsForTesting({u"vendor.example"}, {});
    // The table's "feed query" rows match this exact URL up to the "?". A longer path such as
    // /wall/more, or http in place of https, goes to the browser.
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab",
                                    u"https://tab.example/wall");
  }
  void TearDown() override {
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
    ResetTrustedHostsForTesting();
  }

  // Constructed with the fixture, before SetUp runs. The tests therefore pass only if the router
  // does not fix the trusted hosts or the tab's URL at construction.
  LinkRouter router_;
};

// Compares the whole description of each route, so a row fixes the kind, the final URL, the query
// and the reason together. The URL also shows how far a link got: "page%4" is refused as written,
// while "jsfeed:s.js" from the remote feed is refused in its resolved form.
TEST_F(LinkRouterTest, RoutesEachLinkByItsKindAndWhereItCameFrom) {
  struct Case {
    From from;
    string16 url;
    std::string expected;
  };
  const string16 longest = u"http://a.example/" + string16(LinkRouter::kMaxLinkLength - 17, u'a');
  const Case cases[] = {
      // Empty links name nothing, whatever the feed.
      {From::kNoFeed, u"", "nothing"},
      {From::kRemote, u"", "nothing"},
      // Ill-formed links are refused as given, before any resolving.
      {From::kNoFeed, u"http://a.example/%zz", "refused http://a.example/%zz (malformed)"},
      {From::kTrusted, u"page%4", "refused page%4 (malformed)"},
      {From::kNoFeed, u"http://a.example/%", "refused http://a.example/% (malformed)"},
      {From::kNoFeed, u"http://a.example/%2F", "browser http://a.example/%2F"},
      {From::kNoFeed, u"http://a.example/%aF", "browser http://a.example/%aF"},
      {From::kLocalFolder, WithUnit(u"file:///tmp/a", 0, u".jpg"),
       "refused file:///tmp/a\\u0000.jpg (malformed)"},
      {From::kNoFeed, WithUnit(u"http://a.example/", u'\n', u"x"),
       "refused http://a.example/\\u000ax (malformed)"},
      {From::kNoFeed, WithUnit(u"http://a.example/", u'\t', u"x"),
       "refused http://a.example/\\u0009x (malformed)"},
      {From::kNoFeed, WithUnit(u"http://a.example/", 0x7F, u"x"),
       "refused http://a.example/\\u007fx (malformed)"},
      {From::kTrusted, WithUnit(u"feed:", 1, u"x"), "refused feed:\\u0001x (malformed)"},
      {From::kNoFeed, longest, "browser " + Shown(longest)},
      {From::kNoFeed, longest + u"a", "refused " + Shown(longest + u"a") + " (malformed)"},
      // Schemes the wall does not know are refused from any feed; without a
      // scheme a link is relative.
      {From::kNoFeed, u"javascript:alert(1)", "refused javascript:alert(1) (scheme)"},
      {From::kTrusted, u"JavaScript:alert(1)", "refused JavaScript:alert(1) (scheme)"},
      {From::kLocalFolder, u"data:text/html,<b>x</b>", "refused data:text/html,<b>x</b> (scheme)"},
      {From::kTrusted, u"ftp://files.example/x", "refused ftp://files.example/x (scheme)"},
      {From::kNoFeed, u"mailto:a@b.example", "refused mailto:a@b.example (scheme)"},
      {From::kNoFeed, u"about:blank", "refused about:blank (scheme)"},
      // The engine's other prefixes are no links of content.
      {From::kNoFeed, u"vistrama:x", "refused vistrama:x (scheme)"},
      {From::kTrusted, u"resource:/a.png", "refused resource:/a.png (scheme)"},
      {From::kNoFeed, u"thumbnail:x", "refused thumbnail:x (scheme)"},
      {From::kNoFeed, u"urn:x", "refused urn:x (scheme)"},
      // Feeds open in the wall, resolved against the current feed; remote
      // content may open only a "feed:" of an http or https target.
      {From::kNoFeed, u"feed:rss.xml", "linked feed feed:rss.xml"},
      {From::kRemote, u"feed:rss.xml", "linked feed feed:http://remote.example/f/rss.xml"},
      {From::kRemote, u"feed:https://other.example/rss",
       "linked feed feed:https://other.example/rss"},
      {From::kRemote, u"Feed:http://other.example/rss",
       "linked feed feed:http://other.example/rss"},
      {From::kRemote, u"feed:file:///etc/passwd",
       "refused feed:file:///etc/passwd (feed from remote content)"},
      {From::kRemote, u"feed:layout:x", "refused feed:layout:x (feed from remote content)"},
      {From::kLocalFolder, u"feed:file:///home/u/other.xml",
       "linked feed feed:file:///home/u/other.xml"},
      {From::kLocalFolder, u"feed:other.xml", "linked feed feed:file:///home/u/pics/other.xml"},
      // Script feeds never from remote content.
      {From::kRemote, u"jsfeed:s.js",
       "refused jsfeed:http://remote.example/f/s.js (feed from "
       "remote content)"},
      {From::kRemote, u"jsfeed:https://x.example/s.js",
       "refused jsfeed:https://x.example/s.js (feed from remote content)"},
      {From::kVendorOverHttp, u"jsfeed:s.js",
       "refused jsfeed:http://vendor.example/f/s.js (feed from remote content)"},
      {From::kLocalMachine, u"jsfeed:s.js",
       "refused jsfeed:http://localhost:8080/f/s.js (feed from remote content)"},
      {From::kTrusted, u"jsfeed:s.js", "linked feed jsfeed:https://vendor.example/f/s.js"},
      {From::kTrustedSubdomain, u"jsfeed:/s.js",
       "linked feed jsfeed:https://cdn.vendor.example/s.js"},
      {From::kPhotoLibrary, u"jsfeed:http://x.example/s.js",
       "linked feed jsfeed:http://x.example/s.js"},
      {From::kNoFeed, u"jsfeed:s.js", "linked feed jsfeed:s.js"},
      // Layouts, not from remote content.
      {From::kRemote, u"layout:home",
       "refused layout:http://remote.example/f/home (layout from remote content)"},
      {From::kVendorOverHttp, u"layout:home",
       "refused layout:http://vendor.example/f/home (layout from remote content)"},
      {From::kTrusted, u"layout:home", "layout layout:https://vendor.example/f/home"},
      {From::kTrustedSubdomain, u"LAYOUT:home", "layout layout:https://cdn.vendor.example/f/home"},
      {From::kLocalFolder, u"layout:home", "layout layout:file:///home/u/pics/home"},
      {From::kNoFeed, u"layout:home", "layout layout:home"},
      // The service tab's URL, as given, is a feed query from any feed; the
      // query itself is judged where it is read.
      {From::kRemote, u"https://tab.example/wall?f=Home&x=1",
       "feed query https://tab.example/wall?f=Home&x=1 query=f=Home&x=1"},
      {From::kNoFeed, u"https://tab.example/wall", "feed query https://tab.example/wall query="},
      {From::kRemote, u"https://tab.example/wall?url=jsfeed:http://x.example/s.js",
       "feed query https://tab.example/wall?url=jsfeed:http://x.example/s.js "
       "query=url=jsfeed:http://x.example/s.js"},
      {From::kRemote, u"https://tab.example/wall/more?f=x",
       "browser https://tab.example/wall/more?f=x"},
      {From::kRemote, u"http://tab.example/wall?f=x", "browser http://tab.example/wall?f=x"},
      // A relative link that resolves to the tab is a page, not a query.
      {From::kTabHost, u"/wall?f=x", "browser https://tab.example/wall?f=x"},
      // Files go to the file manager, not from remote content.
      {From::kLocalFolder, u"file:///home/u/pics/a%20b.jpg",
       "file manager file:///home/u/pics/a%20b.jpg"},
      {From::kLocalFolder, u"b.jpg", "file manager file:///home/u/pics/b.jpg"},
      {From::kPhotoLibrary, u"../pics/c.jpg", "file manager file:///home/u/pics/c.jpg"},
      {From::kTrusted, u"file:///tmp/x.jpg", "file manager file:///tmp/x.jpg"},
      {From::kNoFeed, u"FILE:///tmp/x.jpg", "file manager FILE:///tmp/x.jpg"},
      {From::kTrusted, u"FILE:///tmp/x.jpg", "file manager file:///tmp/x.jpg"},
      {From::kRemote, u"file:///tmp/x.jpg", "refused file:///tmp/x.jpg (file from remote content)"},
      {From::kLocalMachine, u"file:///tmp/x.jpg",
       "refused file:///tmp/x.jpg (file from remote content)"},
      // Pages: http and https, also relative to a web feed.
      {From::kNoFeed, u"https://a.example/", "browser https://a.example/"},
      {From::kNoFeed, u"HTTP://a.example/", "browser HTTP://a.example/"},
      {From::kRemote, u"http://a.example/", "browser http://a.example/"},
      {From::kLocalFolder, u"https://a.example/", "browser https://a.example/"},
      {From::kRemote, u"page.html", "browser http://remote.example/f/page.html"},
      {From::kRemote, u"/top", "browser http://remote.example/top"},
      {From::kRemote, u"//cdn.example/x", "browser http://cdn.example/x"},
      {From::kRemote, u"?q=1", "browser http://remote.example/f/rss?q=1"},
      {From::kTrusted, u"../../up", "browser https://vendor.example/up"},
      // Relative links without a feed, and a scheme without its slashes,
      // name no page.
      {From::kNoFeed, u"page.html", "refused page.html (scheme)"},
      {From::kNoFeed, u" javascript:alert(1)", "refused  javascript:alert(1) (scheme)"},
      {From::kNoFeed, u"http:page.html", "refused http:page.html (scheme)"},
      {From::kRemote, u"http:page.html", "refused http:page.html (scheme)"},
      // A relative link of a local folder is a file, never a page.
      {From::kLocalFolder, u"//a.example/x", "file manager file://a.example/x"},
  };
  for (const Case& c : cases) {
    // All rows share one expectation in a loop, so the trace is what tells which link and origin
    // failed.
    SCOPED_TRACE(Shown(c.url) + " from " + Name(c.from));
    // The shared pointer is held in a local because Route gets only the raw pointer. It is null
    // for kNoFeed.
    const ContentFeedPtr feed = FeedFrom(c.from);
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of those after it.
    EXPECT_EQ(Describe(router_.Route(c.url, feed.get())), c.expected);
  }
}

// RouteOutside takes no feed, so it neither resolves a link nor weighs its origin. Only http,
// https and file get through, in any letter case and with the URL left as written. "feed:" and
// "layout:" are refused here although Route opens them inside the wall.
TEST_F(LinkRouterTest, URLsLeavingTheWallAreCheckedAsTheyAre) {
  struct Case {
    string16 url;
    std::string expected;
  };
  // The empty URL is refused here, where Route would answer "nothing". Its expected text has two
  // spaces because Describe prints a space before the URL and another before the reason. The last
  // row has 17 units of prefix on top of kMaxLinkLength, so it is 17 over the limit.
  const Case cases[] = {
      {u"http://a.example/", "browser http://a.example/"},
      {u"HTTPS://a.example/x?y#z", "browser HTTPS://a.example/x?y#z"},
      {u"file:///tmp/x.jpg", "file manager file:///tmp/x.jpg"},
      {u"File://otherhost/x", "file manager File://otherhost/x"},
      // Nothing is resolved here: an empty or relative URL names no page.
      {u"", "refused  (scheme)"},
      {u"page.html", "refused page.html (scheme)"},
      {u"http:page.html", "refused http:page.html (scheme)"},
      {u"javascript:alert(1)", "refused javascript:alert(1) (scheme)"},
      {u"feed:http://a.example/rss", "refused feed:http://a.example/rss (scheme)"},
      {u"layout:home", "refused layout:home (scheme)"},
      {u"data:,x", "refused data:,x (scheme)"},
      {u"http://a.example/%zz", "refused http://a.example/%zz (malformed)"},
      {WithUnit(u"file:///tmp/a", 0, u""), "refused file:///tmp/a\\u0000 (malformed)"},
      {u"http://a.example/" + string16(LinkRouter::kMaxLinkLength, u'a'),
       "refused " + Shown(u"http://a.example/" + string16(LinkRouter::kMaxLinkLength, u'a')) +
           " (malformed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.url));
    EXPECT_EQ(Describe(router_.RouteOutside(c.url)), c.expected);
  }
}

// The kind of source is judged before the URL. A local folder is not remote even with an http URL,
// and an RSS feed is remote even with a file URL. Other sources must have https and a trusted
// host.
TEST_F(LinkRouterTest, RemoteContentIsWhatIsNeitherLocalNorTrusted) {
  struct Case {
    ContentSources source;
    const char16* url;
    bool remote;
  };
  // The host is compared by whole labels from its end. "evilvendor.example" ends in the trusted
  // name but without a dot before it, and "vendor.example.evil.example" only begins with it, so
  // both are remote. Letter case and port do not count, as VENDOR.example:8443 shows.
  const Case cases[] = {
      // Local sources are never remote, whatever their URL says.
      {kContentSourceLocalFolder, u"file:///home/u/pics/", false},
      {kContentSourceLocalFolder, u"http://remote.example/", false},
      {kContentSourceIPhoto, u"http://remote.example/", false},
      // Trusted: https at the vendor's hosts and their subdomains.
      {kContentSourceRss, u"https://vendor.example/f/rss", false},
      {kContentSourceRss, u"https://VENDOR.example:8443/f/rss", false},
      {kContentSourceJavaScript, u"https://a.b.vendor.example/s.js", false},
      // Everything else.
      {kContentSourceRss, u"http://vendor.example/f/rss", true},
      {kContentSourceRss, u"https://vendor.example.evil.example/", true},
      {kContentSourceRss, u"https://evilvendor.example/", true},
      {kContentSourceRss, u"http://localhost/f/rss", true},
      {kContentSourceRss, u"http://127.0.0.1/f/rss", true},
      {kContentSourceRss, u"file:///home/u/rss.xml", true},
      {kContentSourcePlain, u"", true},
  };
  // No feed counts as not remote. This agrees with the routing table, where script feeds, layouts
  // and files open when the link comes from no feed.
  EXPECT_FALSE(LinkRouter::IsRemoteContent(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.url) + " source " + std::to_string(c.source));
    const ContentFeed feed(c.source, c.url);
    EXPECT_EQ(LinkRouter::IsRemoteContent(&feed), c.remote);
  }
}

#if VISTRAMA_DCHECK_IS_ON

// Built only when the debug checks are on, since the expected abort comes from such a check. It is
// a plain TEST without the fixture because neither call depends on the trusted hosts or the tab's
// URL.
TEST(LinkRouterDeathTest, RoutingOffTheMainThreadAborts) {
  // The statement under test starts a thread. In this style the child process runs the test again
  // from its beginning instead of going on from a bare fork, which is unreliable once threads
  // exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ThreadQueue::Main();  // this thread is main
  LinkRouter router;
  // Shows that the router works on the main thread, so the death below can be put down to the
  // thread and not to the router or its setup.
  EXPECT_EQ(router.RouteOutside(u"http://a.example/").kind, LinkRoute::kBrowser);
  // The statement runs in the child process, where the abort ends everything before join returns.
  // The text is matched against what the child writes to its error output.
  EXPECT_DEATH(std::thread([&router] { router.Route(u"http://a.example/", nullptr); }).join(),
               "Route: called off the main thread");
}

#endif

}  // namespace
}  // namespace tesselo
