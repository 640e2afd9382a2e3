/*
 * Checks how a URL is cut into parts, put together again and read in finer detail, mostly with
 * tables of input and expected output. Each row builds a fresh ParsedUrl, and the constructor does
 * the splitting; later calls work on the parts it left. The presence bits matter as much as the
 * texts, because they tell a part that is missing from one that is there but empty. The last test
 * goes the other way, changing the query and reading the URL back as text.
 */
#include "core/foundation/parsed_url.h"

#include <gtest/gtest.h>

#include <map>

namespace tesselo {
namespace {

constexpr uint32_t S = ParsedUrl::kScheme;
constexpr uint32_t A = ParsedUrl::kAuthority;
constexpr uint32_t P = ParsedUrl::kPath;
constexpr uint32_t Q = ParsedUrl::kQuery;
constexpr uint32_t F = ParsedUrl::kFragment;

// Rows fill this by position, so the order of the fields must match the tables. The last three
// hold what the shortened forms of the URL should give.
struct SplitCase {
  string16 url;
  uint32_t parts;
  string16 scheme, authority, path, query, fragment;
  string16 schemeAndAuthority, withoutQuery, withoutFragment;
};

TEST(ParsedUrl, SplitsIntoPartsWithPresenceBits) {
  // The shortened forms need a scheme and an authority to be more than a bare scheme: "mailto:a@b"
  // gives "mailto" for all three, and "//host/x" gives an empty text for all three.
  const SplitCase cases[] = {
      {u"http://u@p.name.com:8080/a/b.html?x=1&y=2#frag", S | A | P | Q | F, u"http",
       u"u@p.name.com:8080", u"/a/b.html", u"x=1&y=2", u"frag", u"http://u@p.name.com:8080",
       u"http://u@p.name.com:8080/a/b.html", u"http://u@p.name.com:8080/a/b.html?x=1&y=2"},
      {u"mailto:a@b", S | P, u"mailto", u"", u"a@b", u"", u"", u"mailto", u"mailto", u"mailto"},
      {u"//host/x", A | P, u"", u"host", u"/x", u"", u"", u"", u"", u""},
      {u"about:blank", S | P, u"about", u"", u"blank", u"", u"", u"about", u"about", u"about"},
      // Present but empty parts keep their bits.
      {u"http://host?", S | A | P | Q, u"http", u"host", u"", u"", u"", u"http://host",
       u"http://host", u"http://host?"},
      {u"file:///x", S | A | P, u"file", u"", u"/x", u"", u"", u"file://", u"file:///x",
       u"file:///x"},
      {u"http://h/p#", S | A | P | F, u"http", u"h", u"/p", u"", u"", u"http://h", u"http://h/p",
       u"http://h/p"},
      {u"", P, u"", u"", u"", u"", u"", u"", u"", u""},
      // A ":" after "/", "?" or "#" does not end a scheme; nor does a leading one.
      {u"a?b:c", P | Q, u"", u"", u"a", u"b:c", u"", u"", u"", u""},
      {u"dir/x:y", P, u"", u"", u"dir/x:y", u"", u"", u"", u"", u""},
      {u":foo", P, u"", u"", u":foo", u"", u"", u"", u"", u""},
      // The first "#" ends the query; the fragment takes the rest.
      {u"http://h/p?q#f?x#y", S | A | P | Q | F, u"http", u"h", u"/p", u"q", u"f?x#y", u"http://h",
       u"http://h/p", u"http://h/p?q"},
      {u"http://h#f?x", S | A | P | F, u"http", u"h", u"", u"", u"f?x", u"http://h", u"http://h",
       u"http://h"},
      {u"HTTP://H\u00E9/\u65E5?\U0001F600", S | A | P | Q, u"HTTP", u"H\u00E9", u"/\u65E5",
       u"\U0001F600", u"", u"HTTP://H\u00E9", u"HTTP://H\u00E9/\u65E5",
       u"HTTP://H\u00E9/\u65E5?\U0001F600"},
      // Not well-formed UTF-16: only the path bit, everything empty.
      {string16(u"http://h/") + char16(0xD800), P, u"", u"", u"", u"", u"", u"", u"", u""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    const ParsedUrl url(c.url);
    EXPECT_EQ(url.parts, c.parts);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.authority, c.authority);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.query, c.query);
    EXPECT_EQ(url.fragment, c.fragment);
    EXPECT_EQ(url.GetSchemeAndAuthority(), c.schemeAndAuthority);
    EXPECT_EQ(url.GetUrlWithoutQuery(), c.withoutQuery);
    EXPECT_EQ(url.GetUrlWithoutFragment(), c.withoutFragment);
    // Skips the round trip for a non-empty input that came out as a bare path bit with an empty
    // path. That is the row with the lone surrogate, whose text cannot be rebuilt. The empty URL
    // has the same parts but is still checked, since it must give back an empty text.
    if (c.parts != P || !c.path.empty() || c.url.empty()) {
      EXPECT_EQ(url.ToString(), c.url);
    }
  }
}

TEST(ParsedUrl, SiteName) {
  // The expected site is the label just before the ending, and the ending may be one label or two:
  // "p.name.com" and "p.name.co.uk" both give "name". When nothing stands before the ending, as in
  // "co.uk", or the host has no dot, the site is empty. User info and port must not disturb the
  // result.
  const struct {
    string16 url;
    string16 site;
  } cases[] = {
      {u"http://p.name.com/x", u"name"},
      {u"http://p.name.co.uk/", u"name"},
      {u"http://p.name.com.au", u"name"},
      {u"http://name.com", u"name"},
      {u"http://co.uk", u""},
      {u"http://u@p.name.com:8080/", u"name"},
      {u"http://host:80/", u""},
      {u"http://localhost/", u""},
      {u"http:///path", u""},
      {u"mailto:a@b.com", u""},
      {u"http://a.b.c.ac.jp", u"c"},
      {u"http://www.example.org", u"example"},
      {u"http://x.edu.y", u"x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    EXPECT_EQ(ParsedUrl(c.url).GetSiteName(), c.site);
  }
}

TEST(ParsedUrl, ParseAuthority) {
  const struct {
    string16 url;
    bool ok;
    string16 userInfo, host;
    uint32_t port;  // 7 when the port output is left alone.
  } cases[] = {
      {u"http://u@p.name.com:8080/", true, u"u", u"p.name.com", 8080},
      {u"http://host/", true, u"", u"host", 7},
      {u"http://a@b@host:1", true, u"a@b", u"host", 1},
      {u"http://user:pw@host:443", true, u"user:pw", u"host", 443},
      {u"http://host:/", true, u"", u"host", 7},
      {u"http://host:2147483647", true, u"", u"host", 2147483647u},
      {u"http://host:2147483648", true, u"", u"host", 7},
      {u"http://host:99999999999999999999", true, u"", u"host", 7},
      {u"file:///x", true, u"", u"", 7},
      {u"http://host:8x/", false, u"", u"", 7},
      {u"http://host:1:2/", false, u"", u"", 7},
      {u"http://[::1]:80/", false, u"", u"", 7},
      {u"mailto:a@b", false, u"", u"", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    string16 user_info, host;
    uint32_t port = 7;
    EXPECT_EQ(ParsedUrl(c.url).ParseAuthority(&user_info, &host, &port), c.ok);
    // After a failure the two texts are not looked at, but the port below must still hold its
    // starting 7.
    if (c.ok) {
      EXPECT_EQ(user_info, c.userInfo);
      EXPECT_EQ(host, c.host);
    }
    EXPECT_EQ(port, c.port);
  }
  // Each output may be null when the caller does not want it.
  EXPECT_TRUE(ParsedUrl(u"http://h:1").ParseAuthority(nullptr, nullptr, nullptr));
}

TEST(ParsedUrl, GetQueryParameters) {
  using Map = std::map<string16, string16>;
  // Keys are lower-cased and a later duplicate wins, so "A=1&b=2&a=3" ends with a=3. The first "="
  // splits a pair, percent escapes stay as they are, and empty pieces between "&" signs are
  // skipped.
  const struct {
    string16 url;
    bool ok;
    Map parameters;
  } cases[] = {
      {u"http://h/?A=1&b=2&a=3", true, Map{{u"a", u"3"}, {u"b", u"2"}}},
      {u"http://h/?a=1&&b=2&", true, Map{{u"a", u"1"}, {u"b", u"2"}}},
      {u"http://h/?a=1&b", false, Map{{u"a", u"1"}}},
      {u"http://h/?x=a=b&Y=%20", true, Map{{u"x", u"a=b"}, {u"y", u"%20"}}},
      {u"http://h/?=v", true, Map{{u"", u"v"}}},
      {u"http://h/", true, Map{}},
      {u"http://h/?", true, Map{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.url));
    Map parameters;
    EXPECT_EQ(ParsedUrl(c.url).GetQueryParameters(&parameters), c.ok);
    // Compared after failures too: "a=1&b" returns false at the piece without "=", but the pair
    // read before it stays in the map.
    EXPECT_EQ(parameters, c.parameters);
  }
}

TEST(ParsedUrl, SetQueryParametersEscapesBothSidesInKeyOrder) {
  ParsedUrl url(u"http://h/p");
  // Given out of order on purpose, as the result must come out sorted by key. Escaping works on
  // the UTF-8 bytes, so U+00E9 becomes %C3%A9, and it covers "-" as well, which turns "1-2" into
  // "1%2D2".
  url.SetQueryParameters({{u"b", u"x y"}, {u"a", u"1-2"}, {u"k\u00E9", u"a&b=c"}});
  EXPECT_EQ(url.parts & ParsedUrl::kQuery, ParsedUrl::kQuery);
  EXPECT_EQ(url.query, u"a=1%2D2&b=x%20y&k%C3%A9=a%26b%3Dc");
  EXPECT_EQ(url.ToString(), u"http://h/p?a=1%2D2&b=x%20y&k%C3%A9=a%26b%3Dc");

  // Appended to query text already there, with a separator.
  ParsedUrl with_query(u"http://h/p?x=1");
  with_query.SetQueryParameters({{u"a", u"2"}});
  EXPECT_EQ(with_query.ToString(), u"http://h/p?x=1&a=2");

  // An empty set of parameters does not append nothing; it removes the query already there. The
  // bit has to go too, or the text would keep a bare "?".
  ParsedUrl cleared(u"http://h/p?x=1");
  cleared.SetQueryParameters({});
  EXPECT_EQ(cleared.parts & ParsedUrl::kQuery, 0u);
  EXPECT_EQ(cleared.ToString(), u"http://h/p");
}

}  // namespace
}  // namespace tesselo
