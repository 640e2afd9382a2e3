/*
 * Exercises the parts of HttpRequest that need no network: creation, product headers, body
 * conversion and listener calls. HttpRequest::Create goes through the FakeFactory installed for
 * each test and gives a FakeRequest, which records the headers and body it receives. The trusted
 * hosts and the product information sources decide which headers are added and with what values.
 * Both are settings outside the fixture, so they are put back after each test. A request lives
 * until its Release call.
 */
#include "core/foundation/http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/build_info.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "support/responseless_http_request.h"

namespace tesselo {
namespace {

using Headers16 = std::vector<std::pair<string16, string16>>;

// Records what the base class asks of an implementation.
class FakeRequest final : public testing_support::ResponselessHttpRequest {
 public:
  FakeRequest(const string16& method, const string16& url) : method_(method), url_(url) {}

  // The object deletes itself and the destructor is private, so tests must end each request with
  // Release and not touch it afterwards.
  void Release() override { delete this; }
  // Pairs are appended without merging names, so a test can compare the exact order and would see
  // duplicates.
  bool SetRequestHeader(const string16& name, const string16& value) override {
    headers_.emplace_back(name, value);
    return true;
  }
  bool Start() override { return false; }
  // Copies the bytes, so sent_ stays valid after the caller's buffer is gone.
  bool StartWithData(const void* data, uint32_t length) override {
    sent_.assign(static_cast<const char*>(data), length);
    return true;
  }
  void Cancel() override {}
  int GetState() const override { return 0; }
  bool GetUrl(string16* url) const override {
    *url = url_;
    return true;
  }
  bool GetFinalUrl(string16*) const override { return false; }

  void FireStateChanged() { NotifyStateChanged(); }
  void FireDataReceived() { NotifyDataReceived(); }

  const string16 method_;
  const string16 url_;
  Headers16 headers_;
  std::string sent_;

 private:
  ~FakeRequest() override = default;
};

class FakeFactory : public HttpRequestFactory {
 public:
  HttpRequest* Create(const string16& method, const string16& url) override {
    // Stands for a factory that declines a URL; Create has to hand the null on to its caller.
    if (url == u"refused:") return nullptr;
    return new FakeRequest(method, url);
  }
};

class HttpRequestTest : public ::testing::Test {
 protected:
  // The vendor's hosts that get the client headers.
  void SetUp() override { SetTrustedHostsForTesting({u"vistrama.com", u"tesselo.com"}, {}); }
  // Without this, a fixed locale or cookie set by one test would reach the next one, which expects
  // the default sources.
  void TearDown() override {
    HttpRequest::SetProductInfoSources({});
    ResetTrustedHostsForTesting();
  }

  // The cast is valid only while factory_ is the installed factory, because that one makes
  // FakeRequest objects. A null result stays null, so callers check before use.
  static FakeRequest* CreateFake(const string16& method, const string16& url) {
    return static_cast<FakeRequest*>(HttpRequest::Create(method, url));
  }

  FakeFactory factory_;
  // Optional so that a test can uninstall the factory early. Declared after factory_, it is
  // destroyed first, while the factory still exists.
  std::optional<HttpRequestFactory::ScopedInstall> installed_{&factory_};
};

TEST_F(HttpRequestTest, MethodNames) {
  EXPECT_EQ(HttpRequest::GetMethodName(HttpRequest::kGet), u"GET");
  EXPECT_EQ(HttpRequest::GetMethodName(HttpRequest::kHead), u"HEAD");
  EXPECT_EQ(HttpRequest::GetMethodName(HttpRequest::kPost), u"POST");
  EXPECT_EQ(HttpRequest::GetMethodName(HttpRequest::kPut), u"PUT");
  EXPECT_EQ(HttpRequest::GetMethodName(4), u"");
  EXPECT_EQ(HttpRequest::GetMethodName(-1), u"");
}

TEST_F(HttpRequestTest, CreateUpperCasesTheMethodAndRefusesEmptyTexts) {
  FakeRequest* request = CreateFake(u"post", u"http://example.org/");
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->method_, u"POST");
  request->Release();
  EXPECT_EQ(HttpRequest::Create(u"", u"http://example.org/"), nullptr);
  EXPECT_EQ(HttpRequest::Create(u"GET", u""), nullptr);
  EXPECT_EQ(HttpRequest::Create(u"GET", u"refused:"), nullptr);
  installed_.reset();
  EXPECT_EQ(HttpRequest::Create(u"GET", u"http://example.org/"), nullptr);
}

TEST_F(HttpRequestTest, VendorHostsGetTheSevenClientHeadersInOrder) {
  // The fixed callbacks for locale, Flash and cookie keep those three expected values independent
  // of the machine; the false shows up as "0".
  HttpRequest::SetProductInfoSources(
      {[] { return string16(u"de-DE"); }, [] { return false; }, [] { return string16(u"c=1"); }});
  FakeRequest* request = CreateFake(u"GET", u"https://www.vistrama.com/feed");
  ASSERT_NE(request, nullptr);
  const Headers16 expected = {
      {u"X-Vistrama-Version", GetClientVersion()},
      {u"X-Vistrama-Guid", GetInstanceId()},
      {u"X-Vistrama-Locale", u"de-DE"},
      {u"X-Vistrama-Partner", GetDownloadPartnerId()},
      {u"X-Vistrama-HasFlash", u"0"},
      {u"X-Vistrama-ClientType", u"kProductDesktop"},
      {u"X-Vistrama-Cookie", u"c=1"},
  };
  EXPECT_EQ(request->headers_, expected);
  // The comparison above only shows that the headers agree with these functions; these lines pin
  // down the values themselves. An id has 32 hexadecimal digits and four hyphens, hence 36.
  EXPECT_EQ(GetClientVersion(), u"1.12.3.55472");
  EXPECT_EQ(GetInstanceId().size(), 36u);
  EXPECT_EQ(GetDownloadPartnerId().size(), 12u);
  request->Release();
}

TEST_F(HttpRequestTest, DefaultSourcesAndOtherHostsGetNone) {
  // The header order is fixed, so index 2 is the locale, 4 is Flash and 6 is the cookie. A header
  // without a value is still present, with empty text.
  const Headers16 defaults = HttpRequest::GetProductHeaders(u"https://tesselo.com/");
  ASSERT_EQ(defaults.size(), 7u);
  EXPECT_EQ(defaults[2].second, DetectLocale());
  EXPECT_EQ(defaults[4].second, IsFlashPluginAvailable() ? u"1" : u"0");
  // No configuration installed: no cookie.
  EXPECT_EQ(defaults[6].second, u"");
  {
    struct FixedCookie : ConfigCookieSource {
      string16 GetCookie() const override { return u"from-config"; }
    } config;
    // Declared after config, so it is uninstalled before config goes away at the end of the block.
    ConfigCookieSource::ScopedInstall install(&config);
    EXPECT_EQ(HttpRequest::GetProductHeaders(u"https://tesselo.com/")[6].second, u"from-config");
  }

  for (const char16_t* url :
       {u"https://example.org/feed", u"https://vistrama.com.com/feed", u"https://vistrama.net/",
        u"http://www.vistrama.com/feed", u"http://localhost.evil.example/", u"http://localhost/",
        u"file:///tmp/x"}) {
    SCOPED_TRACE(testing::Message() << Utf16ToUtf8(url));
    FakeRequest* request = CreateFake(u"GET", url);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->headers_.empty());
    request->Release();
  }
}

TEST_F(HttpRequestTest, StartWithBodySendsUtf8AndRefusesMalformedText) {
  FakeRequest* request = CreateFake(u"POST", u"http://example.org/");
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->StartWithBody(u"h\u00e9llo"));
  // U+00E9 becomes the two bytes C3 A9, so five characters are sent as six bytes.
  EXPECT_EQ(request->sent_, "h\xc3\xa9llo");
  // A lone surrogate has no UTF-8 form. The fake's StartWithData returns true for any data, so
  // this false can only come from before that call.
  EXPECT_FALSE(request->StartWithBody(string16(1, char16(0xD800))));
  request->Release();
}

TEST_F(HttpRequestTest, NotificationsReachTheListenerOnlyWhenSet) {
  struct Recorder : HttpRequest::Listener {
    void OnHttpRequestStateChanged(HttpRequest* request) override { calls.push_back("state"); }
    void OnHttpRequestDataReceived(HttpRequest* request) override { calls.push_back("data"); }
    std::vector<std::string> calls;
  } recorder;
  FakeRequest* request = CreateFake(u"GET", u"http://example.org/");
  ASSERT_NE(request, nullptr);
  request->FireStateChanged();  // No listener yet: nothing happens.
  request->SetListener(&recorder);
  EXPECT_EQ(request->GetListener(), &recorder);
  request->FireStateChanged();
  request->FireDataReceived();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state", "data"}));
  int tag = 0;
  EXPECT_EQ(request->GetUserData(), nullptr);
  // The pointer is handed back as given; its target is not used here.
  request->SetUserData(&tag);
  EXPECT_EQ(request->GetUserData(), &tag);
  request->Release();
}

}  // namespace
}  // namespace tesselo
