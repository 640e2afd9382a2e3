#include "core/foundation/resolve_url.h"

#include <gtest/gtest.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

struct ResolveCase {
  string16 base;
  string16 url;
  string16 expected;
};

void CheckCases(const std::vector<ResolveCase>& cases) {
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.base) + " + " + testing::PrintToString(c.url));
    EXPECT_EQ(ResolveUrl(c.base, c.url), c.expected);
    // A base split once resolves the same.
    EXPECT_EQ(UrlResolver(c.base).Resolve(c.url), c.expected);
    // So does a link in UTF-8, whether it takes the short way or not.
    EXPECT_EQ(UrlResolver(c.base).ResolveUtf8(Utf16ToUtf8(c.url)), Utf16ToUtf8(c.expected));
  }
}

TEST(ResolveUrl, RelativeLinks) {
  const string16 page = u"http://host/dir/page.html";
  CheckCases({
      {page, u"img/a.jpg", u"http://host/dir/img/a.jpg"},
      {page, u"/img/a.jpg", u"http://host/img/a.jpg"},
      {page, u"../a.jpg", u"http://host/a.jpg"},
      {page, u"./a.jpg", u"http://host/dir/a.jpg"},
      {page, u"a/./b/../c.jpg", u"http://host/dir/a/c.jpg"},
      {page, u"/", u"http://host/"},
      {u"http://host", u"a.jpg", u"http://host/a.jpg"},
      {u"http://host", u"/a.jpg", u"http://host/a.jpg"},
      {u"http://host/", u"a.jpg", u"http://host/a.jpg"},
      {u"file:///home/u/pics/index.html", u"b.png", u"file:///home/u/pics/b.png"},
      // The base's query and fragment take no part, even when they hold "/".
      {u"http://host/p?a=1#f", u"x", u"http://host/x"},
      {u"http://host/p?a=/b", u"c", u"http://host/c"},
      {u"http://host/index.php?/feeds/rss2", u"uploads/p.jpg", u"http://host/uploads/p.jpg"},
      {u"http://host/a/b#x/y/z", u"c", u"http://host/a/c"},
      // A base that is only a path.
      {u"/home/u/feed.xml", u"a.jpg", u"/home/u/a.jpg"},
  });
}

TEST(ResolveUrl, FragmentsQueriesAndAbsoluteLinks) {
  const string16 base = u"http://host/p?old=1#f";
  CheckCases({
      {base, u"#top", u"http://host/p?old=1#top"},
      {base, u"?q=2", u"http://host/p?q=2"},
      {u"about:blank", u"?q", u"about:blank?q"},
      // Dot segments of a query or fragment are text.
      {base, u"a?b=/./c/../d#e/../f", u"http://host/a?b=/./c/../d#e/../f"},
      // Any scheme makes a link absolute.
      {base, u"data:image/png;base64,AA==", u"data:image/png;base64,AA=="},
      {base, u"Ftp://x/../y", u"ftp://x/y"},
      {base, u"https://x/y", u"https://x/y"},
      {base, u"chrome://x", u"chrome://x"},
      {base, u"mailto:a@b", u"mailto:a@b"},
      {base, u"mailto:a@b", u"mailto:a@b"},
      // Absolute links keep their text but for the scheme's case; a dot
      // segment anywhere in the path, even first, still goes.
      {base, u"HTTP://x/caf\u00e9/a.jpg?s=1#t", u"http://x/caf\u00e9/a.jpg?s=1#t"},
      {base, u"http:./a", u"http:a"},
      {base, u"http:.", u"http:"},
      {base, u"http://x/a/./b/../c", u"http://x/a/c"},
      {base, u"http://x/.hidden/a", u"http://x/.hidden/a"},
      {base, u"http://x/a?q=/./b#/../c", u"http://x/a?q=/./b#/../c"},
      {base, u"http:", u"http:"},
      // Network-path links take the base's scheme only.
      {base, u"//cdn.example.org/a.jpg", u"http://cdn.example.org/a.jpg"},
      {u"", u"img/a.jpg", u"img/a.jpg"},
      {base, u"", u""},
      {u"", u"", u""},
  });
}

TEST(ResolveUrl, EnginePrefixes) {
  const string16 page = u"http://host/dir/p.html";
  CheckCases({
      {page, u"feed:rss.xml", u"feed:http://host/dir/rss.xml"},
      {page, u"layout:/l/grid.xml", u"layout:http://host/l/grid.xml"},
      {page, u"jsfeed:../s.js", u"jsfeed:http://host/s.js"},
      {page, u"feed:http://other/rss", u"feed:http://other/rss"},
      {page, u"feed:", u"feed:"},
      {u"", u"layout:x", u"layout:x"},
      {page, u"thumbnail:abc", u"thumbnail:abc"},
      {page, u"vistrama:open?x=1", u"vistrama:open?x=1"},
      {page, u"urn:uuid:1234", u"urn:uuid:1234"},
      // Without a resource folder (no host object) "resource:" is an
      // ordinary absolute link of an unknown scheme.
      {page, u"resource:/img/a.png", u"resource:/img/a.png"},
  });
}

// Schemes are matched in any case, and what the result starts with is lower
// case, so that no later test of the scheme can be passed by its case: a
// file URL never leaves as "FILE:".
TEST(ResolveUrl, SchemesInAnyCaseComeBackLowerCase) {
  const string16 page = u"http://host/dir/p.html";
  CheckCases({
      {page, u"HTTP://x/Path", u"http://x/Path"},
      {page, u"Https://X/y", u"https://X/y"},
      {page, u"FILE:///etc/passwd", u"file:///etc/passwd"},
      {page, u"File://localhost/etc/passwd", u"file://localhost/etc/passwd"},
      {page, u"fIlE:///etc/passwd", u"file:///etc/passwd"},
      {u"", u"FILE:///etc/passwd", u"file:///etc/passwd"},
      {page, u"JavaScript:void(0)", u"javascript:void(0)"},
      {page, u"FEED:x", u"feed:http://host/dir/x"},
      {page, u"Feed:FILE:///x", u"feed:file:///x"},
      {page, u"LAYOUT:/l.xml", u"layout:http://host/l.xml"},
      {page, u"JsFeed:s.js", u"jsfeed:http://host/dir/s.js"},
      {page, u"THUMBNAIL:FILE:///a.jpg", u"thumbnail:FILE:///a.jpg"},
      {page, u"Thumbnail:file:///a.jpg", u"thumbnail:file:///a.jpg"},
      {page, u"VISTRAMA:open", u"vistrama:open"},
      {page, u"URN:uuid:1", u"urn:uuid:1"},
  });
}

// Dot segments stop at the path root instead of eating the authority and
// the scheme.
TEST(ResolveUrl, DotSegmentsNeverClimbAboveThePathRoot) {
  CheckCases({
      {u"http://host/a/b.html", u"../../../../a", u"http://host/a"},
      {u"http://host/a", u"../../..", u"http://host/"},
      {u"http://host/a/b", u"..", u"http://host/"},
      {u"http://host/a", u"/../x", u"http://host/x"},
      {u"http://host/d/p", u"feed:../../../x", u"feed:http://host/x"},
      {u"http://u@host:8080/d/p", u"../../../../x/../y", u"http://u@host:8080/y"},
      {u"file:///a/b", u"../../../etc/hosts", u"file:///etc/hosts"},
  });
}

// Every example of RFC 3986, section 5.4, against its base. The one row that
// differs is the empty reference: the engine gives "" for it (an absent
// attribute must not name the page itself), where the RFC gives the base.
TEST(ResolveUrl, Rfc3986Examples) {
  const string16 base = u"http://a/b/c/d;p?q";
  {
    SCOPED_TRACE("normal examples, section 5.4.1");
    CheckCases({
        {base, u"g:h", u"g:h"},
        {base, u"g", u"http://a/b/c/g"},
        {base, u"./g", u"http://a/b/c/g"},
        {base, u"g/", u"http://a/b/c/g/"},
        {base, u"/g", u"http://a/g"},
        {base, u"//g", u"http://g"},
        {base, u"?y", u"http://a/b/c/d;p?y"},
        {base, u"g?y", u"http://a/b/c/g?y"},
        {base, u"#s", u"http://a/b/c/d;p?q#s"},
        {base, u"g#s", u"http://a/b/c/g#s"},
        {base, u"g?y#s", u"http://a/b/c/g?y#s"},
        {base, u";x", u"http://a/b/c/;x"},
        {base, u"g;x", u"http://a/b/c/g;x"},
        {base, u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
        {base, u"", u""},  // the RFC: "http://a/b/c/d;p?q"
        {base, u".", u"http://a/b/c/"},
        {base, u"./", u"http://a/b/c/"},
        {base, u"..", u"http://a/b/"},
        {base, u"../", u"http://a/b/"},
        {base, u"../g", u"http://a/b/g"},
        {base, u"../..", u"http://a/"},
        {base, u"../../", u"http://a/"},
        {base, u"../../g", u"http://a/g"},
    });
  }
  {
    SCOPED_TRACE("abnormal examples, section 5.4.2");
    CheckCases({
        {base, u"../../../g", u"http://a/g"},
        {base, u"../../../../g", u"http://a/g"},
        {base, u"/./g", u"http://a/g"},
        {base, u"/../g", u"http://a/g"},
        {base, u"g.", u"http://a/b/c/g."},
        {base, u".g", u"http://a/b/c/.g"},
        {base, u"g..", u"http://a/b/c/g.."},
        {base, u"..g", u"http://a/b/c/..g"},
        {base, u"./../g", u"http://a/b/g"},
        {base, u"./g/.", u"http://a/b/c/g/"},
        {base, u"g/./h", u"http://a/b/c/g/h"},
        {base, u"g/../h", u"http://a/b/c/h"},
        {base, u"g;x=1/./y", u"http://a/b/c/g;x=1/y"},
        {base, u"g;x=1/../y", u"http://a/b/c/y"},
        {base, u"g?y/./x", u"http://a/b/c/g?y/./x"},
        {base, u"g?y/../x", u"http://a/b/c/g?y/../x"},
        {base, u"g#s/./x", u"http://a/b/c/g#s/./x"},
        {base, u"g#s/../x", u"http://a/b/c/g#s/../x"},
        {base, u"http:g", u"http:g"},  // strict parsers
    });
  }
}

class ResolveResourceUrl : public ::testing::Test {
 protected:
  void SetUp() override { SetResourceFolder(u"/opt/vistrama/chrome/content"); }
  void TearDown() override { SetResourceFolder(string16()); }
};

TEST_F(ResolveResourceUrl, ResolvesInsideTheResourceFolderOnly) {
  const string16 page = u"http://host/dir/p.html";
  CheckCases({
      {page, u"resource:/img/a.png", u"file:///opt/vistrama/chrome/content/img/a.png"},
      {u"", u"resource:/strings.xml", u"file:///opt/vistrama/chrome/content/strings.xml"},
      {page, u"resource:/a b%2E\u00E9.png",
       u"file:///opt/vistrama/chrome/content/a%20b%252E%C3%A9.png"},
      // Escapes from the folder are refused.
      {page, u"resource:/../../../etc/passwd", u""},
      {page, u"resource:/img/../../x", u""},
      {page, u"resource:/img/..", u""},
      {page, u"resource://etc/passwd", u""},
      {page, u"resource:/./a.png", u""},
      {page, u"resource:/img//a.png", u""},
      {page, u"resource:/img/", u""},
      {page, u"resource:/", u""},
      {page, string16(u"resource:/a") + char16(0) + u"b", u""},
      // Anything but "/" after the prefix is an ordinary link.
      {page, u"resource:other.html", u"http://host/dir/other.html"},
      {page, u"resource:", u"resource:"},
      // Kept prefixes never reach the resource rule.
      {page, u"feed:resource:/x", u"feed:resource:/x"},
      // Any case of the prefix, with the same checks.
      {page, u"RESOURCE:/img/a.png", u"file:///opt/vistrama/chrome/content/img/a.png"},
      {page, u"Resource:/../../etc/passwd", u""},
      {page, u"rEsOuRcE:other.html", u"http://host/dir/other.html"},
  });
}

TEST_F(ResolveResourceUrl, FolderWithTrailingSlash) {
  SetResourceFolder(u"/opt/v/");
  EXPECT_EQ(ResolveUrl(u"", u"resource:/a"), u"file:///opt/v/a");
}

}  // namespace
}  // namespace tesselo
