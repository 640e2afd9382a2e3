// The loopback service server as the service tests use it, and the client
// headers of service requests over the real HTTP layer: what the server
// records of a request, its scripted replies, how it points the engine at
// itself, and a configuration cookie that could break the request framing.
#include "support/service_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/config_cookie_source.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/gzip.h"
#include "core/foundation/http_request.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/http_request_curl.h"
#include "service/service_test_support.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using Reply = ServiceServer::Reply;

// One request to its end: the status (0 for none) and the body.
class Exchange : public HttpRequest::Listener {
 public:
  void OnHttpRequestStateChanged(HttpRequest* request) override {
    // Earlier state changes are ignored; only the final one carries the result.
    if (request->GetState() != HttpRequest::kStateDone) return;
    uint32_t code = 0;
    // When no status can be read, as after a dropped connection, status keeps its initial 0.
    if (request->GetStatusCode(&code)) status = static_cast<int>(code);
    std::vector<char> bytes;
    if (request->GetResponseBody(&bytes)) body.assign(bytes.begin(), bytes.end());
    // The listener gives up the request here, so the body and status must be read before this
    // line, and whoever started the request must not use it after done turns true.
    request->Release();
    done = true;
  }
  bool done = false;
  int status = 0;
  std::string body;
};

class ServiceServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  void TearDown() override {
    // The server stops before the pump is drained, so main-queue work left over from ending its
    // connections can still run while the fixture's members exist.
    server_.Stop();
    pump_.Drain();
  }

  // Sends one request and waits for its end.
  Exchange Send(const std::string& path, const std::string& body,
                const std::vector<std::pair<string16, string16>>& headers = {},
                const char16* method = u"POST") {
    Exchange exchange;
    HttpRequest* request = HttpRequest::Create(method, Utf8ToUtf16(server_.Url(path)));
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // untouched Exchange goes back, with status 0 and done false.
    EXPECT_NE(request, nullptr);
    if (request == nullptr) return exchange;
    request->SetListener(&exchange);
    for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
    // A GET starts without data, and the body argument is then ignored.
    const bool started =
        string16(method) == u"GET"
            ? request->Start()
            : request->StartWithData(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_TRUE(started);
    // The request holds a pointer to the local exchange, so this waits for the end before the
    // function returns it.
    EXPECT_TRUE(pump_.RunUntil([&] { return exchange.done; }));
    return exchange;
  }

  // Members are destroyed in reverse order: the server goes first, then the installation of the
  // factory, then the factory it points to, and the pump last.
  MainQueuePump pump_;
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  ServiceServer server_;
};

TEST_F(ServiceServerTest, RecordsRequestsAsTheyArrived) {
  std::string packed;
  GzipString("the usage log", &packed);
  Send("/log?session=7&part=2", packed,
       {{u"Content-Type", u"binary/octet-stream"},
        {u"Content-Encoding", u"gzip"},
        {u"x-Mixed-CASE", u"v"}});
  Send("/log", "not packed", {{u"Content-Encoding", u"gzip"}});
  const Exchange missing = Send("/welcome", "", {}, u"GET");
  EXPECT_EQ(missing.status, 404);

  // A copy of the record, which keeps the reference below valid for the rest of the test.
  const std::vector<ServiceServer::Request> requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  const ServiceServer::Request& log = requests[0];
  EXPECT_EQ(log.method, "POST");
  EXPECT_EQ(log.path, "/log");
  EXPECT_EQ(log.query, "session=7&part=2");
  EXPECT_EQ(log.body, packed);
  EXPECT_TRUE(log.inflatedOk);
  EXPECT_EQ(log.inflated, "the usage log");
  const std::vector<std::string> names = log.HeaderNames();
  const auto type = std::find(names.begin(), names.end(), "Content-Type");
  const auto encoding = std::find(names.begin(), names.end(), "Content-Encoding");
  const auto mixed = std::find(names.begin(), names.end(), "x-Mixed-CASE");
  ASSERT_NE(mixed, names.end());
  // Together with the check that mixed was found, these two comparisons also prove that the other
  // names are present: type < encoding < mixed < end. They show that headers are kept in the order
  // they were sent.
  EXPECT_LT(type, encoding);
  EXPECT_LT(encoding, mixed);
  // Lookup ignores case, while HeaderNames keeps the spelling that arrived.
  EXPECT_EQ(*log.Header("X-MIXED-case"), "v");
  // Said to be gzip, but not gzip bytes: kept raw only.
  EXPECT_FALSE(requests[1].inflatedOk);
  EXPECT_EQ(requests[1].body, "not packed");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].path, "/welcome");
  // The filter compares the path without its query, so "/log?session=7&part=2" counts along with
  // the plain "/log".
  EXPECT_EQ(server_.requests("/log").size(), 2u);
}

TEST_F(ServiceServerTest, ScriptedRepliesInOrderThenTheDefault) {
  // Scripted replies queue up per path, and each is used once. A default set for a path is used
  // whenever its queue is empty.
  server_.Script("/config", Reply::Bytes("one", 201));
  server_.Script("/config", Reply::Status(500));
  server_.Script("/config", Reply::Dropped());
  server_.SetDefault("/ads", Reply::Bytes("ad"));
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  // The first three "/config" rows use up the script: 201, 500, then a dropped connection, seen as
  // status 0. The fourth falls back to 200 with an empty body, as "/siteconfig" does without any
  // script. "/ads" repeats its default.
  const Case cases[] = {
      {"/config", 201, "one"}, {"/config", 500, ""}, {"/config", 0, ""},       {"/config", 200, ""},
      {"/ads", 200, "ad"},     {"/ads", 200, "ad"},  {"/siteconfig", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Exchange exchange = Send(c.path, "x");
    EXPECT_EQ(exchange.status, c.status);
    EXPECT_EQ(exchange.body, c.body);
  }
}

TEST_F(ServiceServerTest, AHeldReplyWaitsForItsRelease) {
  server_.Script("/log", Reply::Held(Reply::Bytes("released")));
  Exchange exchange;
  // Started by hand because Send waits for the end of the request, which cannot come before
  // Release.
  HttpRequest* request = HttpRequest::Create(u"POST", Utf8ToUtf16(server_.Url("/log")));
  ASSERT_NE(request, nullptr);
  request->SetListener(&exchange);
  ASSERT_TRUE(request->StartWithBody(u"x"));
  // Once the server reports one held reply, the request has reached it. Draining the pump then
  // shows that nothing has been delivered yet, rather than that the request was still on its way.
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  pump_.Drain();
  EXPECT_FALSE(exchange.done);
  server_.Release();
  ASSERT_TRUE(pump_.RunUntil([&] { return exchange.done; }));
  EXPECT_EQ(exchange.body, "released");
  EXPECT_EQ(server_.held(), 0);
}

TEST_F(ServiceServerTest, PointingTheEngineAtItIsUndoneByStop) {
  const string16 base = Utf8ToUtf16(server_.Url(""));
  // Checked before pointing as well, so that the trust seen later is known to come from
  // PointEngineAtIt.
  EXPECT_FALSE(IsTrustedUrl(base + u"/log", false));
  server_.PointEngineAtIt();
  const struct {
    const char16* service;
    const char* route;
  } kRoutes[] = {{u"kServiceFargroveConfig", "/config"},
                 {u"kServiceSiteFargroveConfig", "/siteconfig"},
                 {u"kServiceFargroveLog", "/log"},
                 {u"kServiceFargroveAds", "/ads"}};
  for (const auto& route : kRoutes) {
    EXPECT_EQ(ConfigSettings::Instance()->Get(u"Fargrove", route.service, u""),
              Utf8ToUtf16(server_.Url(route.route)));
  }
  EXPECT_TRUE(IsTrustedUrl(base + u"/log", false));
  // TearDown stops the server once more, so Stop has to accept a second call.
  server_.Stop();
  for (const auto& route : kRoutes) {
    // The fallback is "none" here, not empty, so a setting left behind as empty text would be
    // noticed.
    EXPECT_EQ(ConfigSettings::Instance()->Get(u"Fargrove", route.service, u"none"), u"none");
  }
  EXPECT_FALSE(IsTrustedUrl(base + u"/log", false));
}

// The configuration's cookie goes out as "X-Vistrama-Cookie"; one holding a
// line break would start a header of its own, so the request layer refuses
// it and the request goes without it.
TEST_F(ServiceServerTest, ACookieWithALineBreakIsNeverSent) {
  server_.PointEngineAtIt();
  testing_support::ScriptedRandom random;
  ServiceRandom::ScopedInstall installRandom(&random);
  FargroveConfig config(FargroveConfig::Sources{});
  // Declared after config, so the installation ends before the object it points to is destroyed.
  ConfigCookieSource::ScopedInstall installCookie(&config);
  struct Case {
    std::string cookie;
    bool sent;
  };
  // The plain cookie proves that the header is sent at all; without that row the others could pass
  // for the wrong reason. The rest cover CR LF, LF alone and CR alone.
  const Case cases[] = {
      {"plain=1", true},
      {"a=1\r\nX-Injected: 1", false},
      {"a=1\nX-Injected: 1", false},
      {"a=1\rX-Injected: 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookie);
    ClientConfig download;
    download.set_cookie(c.cookie);
    // Loading accepts a cookie with a line break, so the refusal is left to the moment the request
    // header is set.
    ASSERT_TRUE(config.LoadConfigBytes(testing_support::Encode(download), false));
    const size_t before = server_.requests().size();
    Send("/config", "record");
    const std::vector<ServiceServer::Request> requests = server_.requests();
    // Exactly one more request must arrive, which shows that a refused cookie does not stop the
    // request itself and that back() is the one just sent.
    ASSERT_EQ(requests.size(), before + 1);
    const ServiceServer::Request& request = requests.back();
    // The other client headers still go.
    EXPECT_TRUE(request.Header("X-Vistrama-Version").has_value());
    EXPECT_FALSE(request.Header("X-Injected").has_value());
    const std::optional<std::string> cookie = request.Header("X-Vistrama-Cookie");
    // A refused cookie is left out whole, not cut at the line break: for "a=1\nX-Injected: 1" even
    // "a=1" must not arrive.
    EXPECT_EQ(cookie.has_value(), c.sent);
    if (c.sent) {
      EXPECT_EQ(*cookie, c.cookie);
    }
  }
}

}  // namespace
}  // namespace tesselo
