#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

struct TrustCase {
  const char16_t* url;
  bool allowLocalMachine;
  bool trusted;
};

// With the vendor's hosts "vistrama.com" and "tesselo.com" (the build names
// none by default).
class TrustedUrlTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTrustedHostsForTesting({u"vistrama.com", u"tesselo.com"}, {}); }
  void TearDown() override { ResetTrustedHostsForTesting(); }
};

TEST_F(TrustedUrlTest, VendorHostsOverHttpsOnlyWithExactLabels) {
  const TrustCase cases[] = {
      {u"https://vistrama.com/", false, true},
      {u"https://www.vistrama.com/feed?x=1", false, true},
      {u"HTTPS://API.Vistrama.COM:8443/a", false, true},
      {u"https://user:pw@www.tesselo.com/", false, true},
      // Plain http carries the installation id in the clear: never trusted.
      {u"http://www.vistrama.com/", false, false},
      // Third-party names that merely contain or extend a vendor name.
      {u"https://vistrama.com.com/", false, false},
      {u"https://www.vistrama.com.evil.example/", false, false},
      {u"https://evilvistrama.com/", false, false},
      {u"https://vistrama.co.uk/", false, false},
      {u"https://vistrama.org/", false, false},
      {u"https://vistrama.com./", false, false},
      // The host is after the last '@', not before it.
      {u"https://www.vistrama.com@evil.example/", false, false},
      {u"https://www.vistrama.com:443@evil.example/", false, false},
      {u"https://vistrama%2Ecom/", false, false},
      {u"https://vistrama.com:x/", false, false},
      {u"ftp://vistrama.com/", false, false},
      {u"https:vistrama.com", false, false},
      {u"", false, false},
      // The local machine, exactly, and only when allowed.
      {u"http://localhost:8080/a", true, true},
      {u"http://LOCALHOST/", true, true},
      {u"http://127.0.0.1:1/", true, true},
      {u"http://[::1]:80/", true, true},
      {u"https://localhost/", true, true},
      {u"http://localhost:8080/a", false, false},
      {u"http://localhost.evil.example/", true, false},
      {u"http://localhost.evil.example/", false, false},
      {u"http://localhostx/", true, false},
      {u"http://127.0.0.10/", true, false},
      {u"http://localhost@evil.example/", true, false},
      {u"file:///etc/passwd", true, false},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "url " << Utf16ToUtf8(c.url) << " local " << c.allowLocalMachine);
    EXPECT_EQ(IsTrustedUrl(c.url, c.allowLocalMachine), c.trusted);
  }
}

// The whole literal, NULs included.
template <size_t N>
string16 Text(const char16_t (&literal)[N]) {
  return string16(literal, N - 1);
}

// A user of the URL that reads it as a C string, or strips control units,
// would see another host than the check did.
TEST_F(TrustedUrlTest, ControlUnitsAnywhereAreNeverTrusted) {
  const string16 cases[] = {
      Text(u"https://evil.example\0@vistrama.com/"),
      Text(u"https://vistrama.com\0.evil.example/"),
      Text(u"https://vistrama.com/\0"),
      Text(u"https://evil.example\t@vistrama.com/"),
      Text(u"https://www.vistrama.com/a\nb"),
      Text(u"https://www.vistrama.com/\r"),
      Text(u"https://www.vistrama.com/\x1f"),
      Text(u"https://www.vistrama.com/\x7f"),
      Text(u"\x01https://www.vistrama.com/"),
      Text(u"http://localhost\0@evil.example/"),
  };
  for (const string16& url : cases) {
    SCOPED_TRACE(testing::PrintToString(Utf16ToUtf8(url)));
    EXPECT_FALSE(IsTrustedUrl(url, true));
    EXPECT_FALSE(IsTrustedUrl(url, false));
  }
  EXPECT_TRUE(IsTrustedUrl(u"https://www.vistrama.com/a%00b", false)) << "escaped is fine";
}

TEST_F(TrustedUrlTest, LocalTestHostsAreTrustedOverHttpByExactName) {
  SetTrustedHostsForTesting({u"vistrama.com"}, {u"services.test"});
  EXPECT_TRUE(IsTrustedUrl(u"http://services.test:8080/config", false));
  EXPECT_TRUE(IsTrustedUrl(u"https://SERVICES.test/", false));
  EXPECT_FALSE(IsTrustedUrl(u"http://a.services.test/", false));
  EXPECT_FALSE(IsTrustedUrl(u"http://services.test.evil.example/", false));
  EXPECT_FALSE(IsTrustedUrl(u"https://tesselo.com/", false));
  EXPECT_TRUE(IsTrustedUrl(u"https://tesselo.vistrama.com/", false));
  EXPECT_EQ(GetVendorHost(), u"vistrama.com");
  // Back to the build's hosts: the first of them, when it names any, is
  // trusted again; the test host is not.
  ResetTrustedHostsForTesting();
  EXPECT_FALSE(IsTrustedUrl(u"http://services.test/", false));
  const string16 vendor = GetVendorHost();
  EXPECT_EQ(IsTrustedUrl(u"https://" + vendor + u"/", false), !vendor.empty());
}

// No vendor host: no URL is the vendor's, and no vendor host is handed out.
TEST_F(TrustedUrlTest, NoVendorHostTrustsNoSite) {
  SetTrustedHostsForTesting({}, {});
  EXPECT_EQ(GetVendorHost(), u"");
  for (const char16_t* url : {u"https://vistrama.com/", u"https://www.tesselo.com/", u"https://./",
                              u"https:///layout/default.xslt"}) {
    SCOPED_TRACE(Utf16ToUtf8(url));
    EXPECT_FALSE(IsTrustedUrl(url, false));
  }
  EXPECT_TRUE(IsTrustedUrl(u"http://127.0.0.1:8080/", true)) << "the local machine when allowed";
}

TEST(GetUrlHost, StripsUserInfoPortAndBrackets) {
  struct HostCase {
    const char16_t* url;
    bool ok;
    const char16_t* host;
  };
  const HostCase cases[] = {
      {u"http://a:b@Example.COM:81/x", true, u"example.com"},
      {u"http://[::1]:81/x", true, u"::1"},
      {u"http://[::1/x", false, u""},
      {u"http://[::1]x/", false, u""},
      {u"http://:80/", false, u""},
      {u"http://host:8o/", false, u""},
      {u"mailto:x@example.com", false, u""},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf16ToUtf8(c.url));
    string16 host;
    EXPECT_EQ(GetUrlHost(c.url, &host), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
    }
  }
}

}  // namespace
}  // namespace tesselo
