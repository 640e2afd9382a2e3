/*
 * Drives HttpRequestCurl against a loopback HTTP server, and against files on disk, and checks
 * what its listener hears and what the request reports afterwards. The fixture turns a request
 * path into a scripted response, creates requests through an installed factory, and turns the main
 * loop until a condition holds or patience runs out. A test sets its Recorder before the start,
 * keeps it alive until the last call can have come, and ends with Release. Release only queues the
 * deletion, so the loop needs one more turn before the fixture goes away.
 */
#include "platform/linux/http_request_curl.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/gzip.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using Response = LoopbackHttpServer::Response;
using Request = LoopbackHttpServer::Request;

using testing_support::kPatienceSeconds;

// Records the listener calls as "1", "2", "3" (states) and "data N" (the
// received length then); a test may act from inside a call.
class Recorder final : public HttpRequest::Listener {
 public:
  // The event is recorded before the hook runs, so a hook that cancels or releases the request
  // still leaves its own call in the list.
  void OnHttpRequestStateChanged(HttpRequest* request) override {
    events.push_back(std::to_string(request->GetState()));
    if (on_state) on_state(request);
  }
  // The number is a running total, not the size of the new piece: parts of 10 and 20 bytes give
  // "data 10" and then "data 30".
  void OnHttpRequestDataReceived(HttpRequest* request) override {
    events.push_back("data " + std::to_string(request->GetReceivedLength()));
    if (on_data) on_data(request);
  }
  // Looks at the last event alone: false while nothing has been heard, and false again if
  // something were recorded after state 3.
  bool done() const { return !events.empty() && events.back() == "3"; }

  std::vector<std::string> events;
  // Either hook may stay unset; the callers test it first, because calling an empty std::function
  // throws.
  std::function<void(HttpRequest*)> on_state;
  std::function<void(HttpRequest*)> on_data;
};

// 1 MB whose bytes depend on the path, so that crossed bodies show.
std::string LargeBody(const std::string& path) {
  std::string body(1u << 20, ' ');
  // std::hash gives the same value for the same string within one process, so a test can rebuild
  // the body the server sent from the path alone.
  const size_t seed = std::hash<std::string>()(path);
  // The step of 7 shares no factor with 26, so the letters run through the whole alphabet before
  // they repeat. With a seed divisible by 26 the body starts "ahovc".
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return body;
}

// googletest builds a new fixture object for each test, so the server's request list and
// connection count start empty and can be compared with absolute numbers, except where a test
// loops over several requests.
class HttpRequestCurlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler reads server_ itself to build absolute redirect targets, which works because the
    // assignment is complete before Start lets a request in.
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    server_->Stop();
    // A request released at the end of a test is still waiting for its deletion here; this turn
    // has to come while loop_ still exists.
    loop_.RunOnce(0.0);  // Runs the deferred deletions.
    // The veto and the host lists live outside the fixture and would carry over into later tests.
    // Undoing them here also covers a test that stopped at a failed ASSERT.
    HttpRequest::SetRedirectVeto(nullptr);
    ResetTrustedHostsForTesting();
  }

  // Matches the path exactly, and /large/ by its prefix. An unknown path answers 500 with the path
  // in its body, so a mistyped path is not mistaken for the 404 of /missing.
  Response Serve(const Request& r) {
    const std::string& path = r.target;
    if (path == "/echo") {
      // One string shows method, content type and body together, with "-" for a type that was not
      // sent: "PUT|text/plain|x=1".
      return Response::Text(200,
                            r.method + "|" + r.Header("Content-Type").value_or("-") + "|" + r.body);
    }
    if (path == "/missing") return Response::NotFound();
    if (path == "/two-parts") {
      Response response;
      response.parts = {std::string(10, 'a'), std::string(20, 'b')};
      // Holds the second part back until the test calls server_->Continue(), so the two parts
      // cannot reach the client as one piece.
      response.waitBetweenParts = true;
      return response;
    }
    if (path == "/headers") {
      Response response = Response::Text(200, "h");
      // B has an empty value, and "a" repeats A in another case; the header test relies on both.
      response.headers = {{"A", "1"}, {"B", ""}, {"C", "3"}, {"a", "one more"}};
      return response;
    }
    if (path == "/chunked") {
      Response response;
      response.parts = {"first,", "second,", "third"};
      response.chunked = true;
      return response;
    }
    if (path == "/gzip") {
      std::string packed;
      // The "end" after 5000 equal bytes shows a lost tail, which a body of one repeated letter
      // would show only by its length.
      GzipString(std::string(5000, 'z') + "end", &packed);
      Response response = Response::Text(200, packed);
      response.headers = {{"Content-Encoding", "gzip"}};
      return response;
    }
    // The first hop names its target by path and the second by full URL, so one request for /r1
    // covers both forms.
    if (path == "/r1") return Response::Redirect(302, "/r2");
    if (path == "/r2") return Response::Redirect(301, server_->Url("/final"));
    if (path == "/final") return Response::Text(200, "final " + r.method + " " + r.body);
    if (path == "/r303") return Response::Redirect(303, "/final");
    if (path == "/r307") return Response::Redirect(307, "/final");
    if (path == "/loop") return Response::Redirect(302, "/loop");
    if (path == "/to-file") return Response::Redirect(302, "file:///etc/hostname");
    if (path == "/to-FILE") return Response::Redirect(302, "FILE:///etc/hostname");
    if (path == "/to-File-localhost")
      return Response::Redirect(302, "File://localhost/etc/hostname");
    if (path == "/to-Thumbnail") return Response::Redirect(302, "THUMBNAIL:file:///etc/hostname");
    if (path == "/to-photo") return Response::Redirect(302, "/images/photo_unavailable.gif");
    if (path == "/to-ip") return Response::Redirect(302, server_->Url("/echo"));
    if (path == "/to-localhost") return Response::Redirect(302, server_->LocalhostUrl("/echo"));
    if (path == "/short") {
      Response response = Response::Text(200, "abc");
      // Promises 100 bytes, sends 3 and closes, so the client can tell that the body was cut off.
      response.contentLength = 100;
      response.end = Response::End::kClose;
      return response;
    }
    if (path == "/drop") {
      Response response;
      // Closes without a single byte, not even a status line; /silent below sends as little but
      // keeps the connection open.
      response.sendNothing = true;
      response.end = Response::End::kClose;
      return response;
    }
    if (path == "/silent") {
      Response response;
      response.sendNothing = true;
      response.end = Response::End::kHold;
      return response;
    }
    if (path == "/stall") {
      Response response;
      response.parts = {"first part"};
      // Ten bytes of a promised 1000 arrive and then nothing more, on a connection that stays
      // open, so the request is left in the middle of its body.
      response.contentLength = 1000;
      response.end = Response::End::kHold;
      return response;
    }
    if (path == "/big") return Response::Text(200, std::string(5000, 'x'));
    if (path == "/trickle") {
      // 20 bytes a second: never idle, never done.
      Response response;
      response.parts.assign(1000, "xx");
      response.pauseBetweenParts = std::chrono::milliseconds(100);
      return response;
    }
    if (path == "/to-trickle") return Response::Redirect(302, "/trickle");
    // A lead byte without its following bytes, a valid three-byte and a valid four-byte character,
    // then three bytes that spell the surrogate U+D800, which UTF-8 does not allow.
    if (path == "/bad-utf8")
      return Response::Text(200, "caf\xe9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\xa0\x80!");
    if (path.rfind("/large/", 0) == 0) return Response::Text(200, LargeBody(path));
    return Response::Text(500, "unexpected " + path);
  }

  // The downcast, needed for SetLimits, holds because the fixture's own factory is installed for
  // the whole test. Null comes back for a refused method or URL, so callers check before use; a
  // request that is returned must be released.
  HttpRequestCurl* Make(const std::string& method, const std::string& url) {
    return static_cast<HttpRequestCurl*>(
        HttpRequest::Create(Utf8ToUtf16(method), Utf8ToUtf16(url)));
  }

  // Returns false when the time runs out first, so callers wrap it in ASSERT_TRUE instead of
  // hanging.
  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, kPatienceSeconds);
  }

  // Starts `request` with `recorder` and runs the loop until state 3 is heard.
  void RunToEnd(HttpRequest* request, Recorder* recorder) {
    // Set before Start, so that the first state call cannot be missed.
    request->SetListener(recorder);
    ASSERT_TRUE(request->Start());
    ASSERT_TRUE(RunUntil([&] { return recorder->done(); }));
  }

  static std::string Body(HttpRequest* request) {
    std::vector<char> body;
    if (!request->GetResponseBody(&body)) return "<none>";
    return std::string(body.begin(), body.end());
  }

  // Folds a failed GetStatusCode into 0. The odd start value would come back if the call reported
  // success without writing a status, and would match no expected one.
  static uint32_t Status(HttpRequest* request) {
    uint32_t status = 12345;
    return request->GetStatusCode(&status) ? status : 0;
  }

  HttpRequestCurlFactory factory_;
  // Holds a pointer to factory_ and so must be declared after it: members are built top down and
  // destroyed bottom up.
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  MainLoopLinux loop_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

TEST_F(HttpRequestCurlTest, MethodsSendTheirBodiesAndReportStatuses) {
  struct Case {
    const char* method;
    const char* path;
    const char* body;  // Null: Start(); else StartWithBody.
    const char* contentType;
    uint32_t status;
    const char* response;
  };
  // A lower-case method goes out in capitals, and HEAD yields an empty text although the handler
  // wrote one. A POST or PUT without a type of its own is sent as text/plain, even with no body,
  // and UTF-16 text travels as UTF-8.
  const Case cases[] = {
      {"GET", "/echo", nullptr, nullptr, 200, "GET|-|"},
      {"get", "/echo", nullptr, nullptr, 200, "GET|-|"},
      {"HEAD", "/echo", nullptr, nullptr, 200, ""},
      {"POST", "/echo", "h\xc3\xa9llo", nullptr, 200, "POST|text/plain|h\xc3\xa9llo"},
      {"POST", "/echo", "{}", "application/json", 200, "POST|application/json|{}"},
      {"PUT", "/echo", nullptr, nullptr, 200, "PUT|text/plain|"},
      {"PUT", "/echo", "x=1", nullptr, 200, "PUT|text/plain|x=1"},
      {"GET", "/missing", nullptr, nullptr, 404, "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.path);
    HttpRequestCurl* request = Make(c.method, server_->Url(c.path));
    ASSERT_NE(request, nullptr);
    Recorder recorder;
    request->SetListener(&recorder);
    // This has to come before the start; afterwards SetRequestHeader returns false.
    if (c.contentType) {
      EXPECT_TRUE(request->SetRequestHeader(u"Content-Type", Utf8ToUtf16(c.contentType)));
    }
    EXPECT_TRUE(c.body ? request->StartWithBody(Utf8ToUtf16(c.body)) : request->Start());
    ASSERT_TRUE(RunUntil([&] { return recorder.done(); }));
    EXPECT_EQ(recorder.events.front(), "1");
    EXPECT_EQ(Status(request), c.status);
    string16 text;
    EXPECT_TRUE(request->GetResponseText(&text));
    EXPECT_EQ(Utf16ToUtf8(text), c.response);
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, MalformedUtf8BecomesReplacementCharacters) {
  HttpRequestCurl* request = Make("GET", server_->Url("/bad-utf8"));
  ASSERT_NE(request, nullptr);
  Recorder recorder;
  RunToEnd(request, &recorder);
  string16 text;
  ASSERT_TRUE(request->GetResponseText(&text));
  // The stray lead byte costs one replacement character and leaves the space after it alone; the
  // three surrogate bytes together also give one, not three.
  EXPECT_EQ(text, u"caf\uFFFD \u20AC \U0001F600 \uFFFD!");
  request->Release();
}

TEST_F(HttpRequestCurlTest, ConcurrentLargeDownloadsKeepTheirOwnBodies) {
  constexpr int kCount = 6;
  std::vector<HttpRequestCurl*> requests;
  // Sized once and not grown afterwards, because the requests keep pointers to its elements as
  // their listeners.
  std::vector<Recorder> recorders(kCount);
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(Make("GET", server_->Url("/large/" + std::to_string(i) + "/")));
    ASSERT_NE(requests.back(), nullptr);
    requests.back()->SetListener(&recorders[i]);
    ASSERT_TRUE(requests.back()->Start());
  }
  ASSERT_TRUE(RunUntil([&] {
    for (const Recorder& recorder : recorders) {
      if (!recorder.done()) return false;
    }
    return true;
  }));
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Status(requests[i]), 200u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of 1 MB.
    EXPECT_TRUE(Body(requests[i]) == LargeBody("/large/" + std::to_string(i) + "/"));
    // Every data call followed a state-2 call.
    const std::vector<std::string>& events = recorders[i].events;
    // Starts at 1 because each check looks one event back.
    for (size_t e = 1; e < events.size(); ++e) {
      if (events[e].rfind("data", 0) == 0) {
        EXPECT_EQ(events[e - 1], "2");
      }
    }
    requests[i]->Release();
  }
}

TEST_F(HttpRequestCurlTest, TakenBytesAreKeptOnceAndStillCounted) {
  HttpRequestCurl* request = Make("GET", server_->Url("/large/taken/"));
  ASSERT_NE(request, nullptr);
  std::vector<char> before;
  EXPECT_FALSE(request->TakeReceivedBytes(&before));  // no response yet
  Recorder recorder;
  std::string taken;
  // Once false it stays false, so a single bad data call is enough to fail the check after the
  // run.
  bool counted = true;
  recorder.on_data = [&](HttpRequest* r) {
    std::vector<char> bytes;
    ASSERT_TRUE(r->TakeReceivedBytes(&bytes));
    taken.append(bytes.begin(), bytes.end());
    // Taking bytes empties the buffer but does not lower the count: the length still includes what
    // has already been handed over.
    counted = counted && r->GetReceivedLength() == taken.size();
    // What was taken is no longer in the request.
    counted = counted && r->GetResponseBuffer()->empty();
  };
  RunToEnd(request, &recorder);
  EXPECT_TRUE(counted);
  EXPECT_TRUE(taken == LargeBody("/large/taken/"));
  EXPECT_EQ(request->GetReceivedLength(), taken.size());
  EXPECT_EQ(Body(request), "");
  request->Release();
}

TEST_F(HttpRequestCurlTest, ListenerHearsStatesAndDataInOrderForTwoChunks) {
  HttpRequestCurl* request = Make("GET", server_->Url("/two-parts"));
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->GetState(), 0);
  EXPECT_EQ(request->GetResponseBuffer(), nullptr);
  Recorder recorder;
  // Starts true so that the EXPECT_FALSE below also fails if state 2 is never heard. The whole
  // body cannot be taken while it is still arriving.
  bool took_in_state_2 = true;
  recorder.on_state = [&](HttpRequest* r) {
    if (r->GetState() == 2) took_in_state_2 = r->TakeResponseBody() != nullptr;
    // By state 1 the announced length is known, 10 + 20 = 30, but the status is not yet given out.
    if (r->GetState() == 1) {
      uint32_t status;
      EXPECT_FALSE(r->GetStatusCode(&status));  // Not readable in state 1.
      EXPECT_EQ(r->GetExpectedLength(), 30u);
    }
  };
  int data_calls = 0;
  recorder.on_data = [&](HttpRequest*) {
    if (++data_calls == 1) server_->Continue();  // Only now the second part goes out.
  };
  RunToEnd(request, &recorder);
  // State 2 is announced again before the second piece, so a data call is preceded by a state call
  // here too.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"1", "2", "data 10", "2", "data 30", "3"}));
  EXPECT_FALSE(took_in_state_2);
  EXPECT_EQ(request->GetReceivedLength(), 30u);
  EXPECT_EQ(request->GetExpectedLength(), 30u);
  EXPECT_EQ(Status(request), 200u);
  // The whole body now belongs to the caller. A second take gets null and the received length
  // falls to 0, unlike after TakeReceivedBytes, which keeps counting.
  std::unique_ptr<std::vector<char>> body = request->TakeResponseBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(body->begin(), body->end()), std::string(10, 'a') + std::string(20, 'b'));
  EXPECT_EQ(request->TakeResponseBody(), nullptr);
  EXPECT_EQ(request->GetReceivedLength(), 0u);
  request->Release();
}

TEST_F(HttpRequestCurlTest, ResponseHeadersSkipEmptyValuesAndEndWithABlankLine) {
  HttpRequestCurl* request = Make("GET", server_->Url("/headers"));
  ASSERT_NE(request, nullptr);
  string16 headers;
  EXPECT_FALSE(request->GetResponseHeaders(&headers));  // Not yet.
  Recorder recorder;
  RunToEnd(request, &recorder);
  ASSERT_TRUE(request->GetResponseHeaders(&headers));
  const std::string text = Utf16ToUtf8(headers);
  // The full text keeps A and a as separate lines, spelled and ordered as they were sent; only the
  // lookup by name further down joins them.
  EXPECT_EQ(text.find("A: 1\r\nC: 3\r\na: one more\r\n"), 0u) << text;
  EXPECT_EQ(text.find("B:"), std::string::npos);
  EXPECT_NE(text.find("Content-Length: 1\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  string16 value;
  // The lookup ignores case and joins repeated headers with a comma in their order of arrival. An
  // absent name is no failure: it returns true and overwrites the old value with an empty one.
  EXPECT_TRUE(request->GetResponseHeader(u"a", &value));
  EXPECT_EQ(value, u"1, one more");
  EXPECT_TRUE(request->GetResponseHeader(u"X-Absent", &value));
  EXPECT_EQ(value, u"");
  string16 url;
  EXPECT_TRUE(request->GetFinalUrl(&url));
  EXPECT_EQ(Utf16ToUtf8(url), server_->Url("/headers"));
  EXPECT_FALSE(request->WasRedirected());
  request->Release();
}

TEST_F(HttpRequestCurlTest, ChunkedAndGzipBodiesArriveDecoded) {
  HttpRequestCurl* chunked = Make("GET", server_->Url("/chunked"));
  ASSERT_NE(chunked, nullptr);
  Recorder recorder;
  RunToEnd(chunked, &recorder);
  EXPECT_EQ(Body(chunked), "first,second,third");
  // This value means that the length is not known, since a chunked response announces none.
  EXPECT_EQ(chunked->GetExpectedLength(), 0xFFFFFFFFu);
  EXPECT_EQ(Status(chunked), 200u);
  chunked->Release();

  HttpRequestCurl* gzip = Make("GET", server_->Url("/gzip"));
  ASSERT_NE(gzip, nullptr);
  Recorder gzip_recorder;
  RunToEnd(gzip, &gzip_recorder);
  EXPECT_EQ(Body(gzip), std::string(5000, 'z') + "end");
  // The announced length is that of the compressed bytes: not the body's.
  EXPECT_EQ(gzip->GetExpectedLength(), 0xFFFFFFFFu);
  EXPECT_EQ(Status(gzip), 200u);
  // The test set no such header, so the request offered compression by itself.
  EXPECT_NE(server_->requests().back().Header("Accept-Encoding"), std::nullopt);
  gzip->Release();
}

TEST_F(HttpRequestCurlTest, RedirectsAreFollowedAndChangeTheMethodLikeABrowser) {
  struct Case {
    const char* method;
    const char* path;
    const char* finalPath;
    const char* response;
  };
  // A 303 turns POST into GET and drops the body, but leaves HEAD as it is; a 307 repeats both
  // method and body. /r1 takes two hops to reach /final.
  const Case cases[] = {
      {"GET", "/r1", "/final", "final GET "},
      {"POST", "/r303", "/final", "final GET "},
      {"HEAD", "/r303", "/final", ""},
      {"POST", "/r307", "/final", "final POST data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.path);
    HttpRequestCurl* request = Make(c.method, server_->Url(c.path));
    ASSERT_NE(request, nullptr);
    Recorder recorder;
    request->SetListener(&recorder);
    EXPECT_TRUE(std::string(c.method) == "POST" ? request->StartWithBody(u"data")
                                                : request->Start());
    ASSERT_TRUE(RunUntil([&] { return recorder.done(); }));
    EXPECT_EQ(recorder.events.front(), "1");  // The redirect responses are not heard.
    EXPECT_EQ(Status(request), 200u);
    EXPECT_EQ(Body(request), c.response);
    EXPECT_TRUE(request->WasRedirected());
    string16 url;
    // GetUrl keeps the URL the request was created with, however many hops followed; GetFinalUrl
    // gives the last one.
    EXPECT_TRUE(request->GetUrl(&url));
    EXPECT_EQ(Utf16ToUtf8(url), server_->Url(c.path));
    EXPECT_TRUE(request->GetFinalUrl(&url));
    EXPECT_EQ(Utf16ToUtf8(url), server_->Url(c.finalPath));
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, VetoedRedirectEndsCancelledWithOneFinalListenerCall) {
  // Returning true stops the request before it goes to the redirect's target.
  HttpRequest::SetRedirectVeto([](const string16& url) {
    return Utf16ToUtf8(url).find("images/photo_unavailable") != std::string::npos;
  });
  HttpRequestCurl* request = Make("GET", server_->Url("/to-photo"));
  ASSERT_NE(request, nullptr);
  Recorder recorder;
  request->SetListener(&recorder);
  ASSERT_TRUE(request->Start());
  // Waits on the request's own state and then gives the loop another turn, so that a surplus
  // listener call would show in the list compared below.
  ASSERT_TRUE(RunUntil([&] { return request->GetState() == 3; }));
  loop_.RunOnce(0.0);
  // State 1 is not heard here, unlike for a redirect that fails, which gives "1" and then "3".
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"3"}));
  EXPECT_EQ(Status(request), 0u);
  string16 url;
  EXPECT_FALSE(request->GetFinalUrl(&url));
  EXPECT_EQ(server_->requests().size(), 1u);  // The placeholder was never fetched.
  request->Release();
}

TEST_F(HttpRequestCurlTest, RedirectLoopsAndRedirectsToFilesFail) {
  // A redirect's scheme is matched in any case.
  for (const char* path :
       {"/loop", "/to-file", "/to-FILE", "/to-File-localhost", "/to-Thumbnail"}) {
    SCOPED_TRACE(path);
    // The server's list grows with each path in this loop, so the hops are counted as a
    // difference.
    const size_t requests_before = server_->requests().size();
    HttpRequestCurl* request = Make("GET", server_->Url(path));
    ASSERT_NE(request, nullptr);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Status(request), 0u);
    const size_t hops = server_->requests().size() - requests_before;
    // The endless redirect costs the first request plus one for each redirect followed; the others
    // end with the one request that was answered by the refused target.
    EXPECT_EQ(hops, std::string(path) == "/loop" ? HttpRequestCurl::kMaxRedirects + 1 : 1);
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, ClientHeadersGoOnlyToVendorHostsAndNotAcrossRedirects) {
  // Here the loopback name stands for the vendor's host, served over http.
  SetTrustedHostsForTesting({u"localhost"}, {u"localhost"});
  HttpRequestCurl* request = Make("GET", server_->LocalhostUrl("/to-ip"));
  ASSERT_NE(request, nullptr);
  Recorder recorder;
  RunToEnd(request, &recorder);
  EXPECT_EQ(Status(request), 200u);
  request->Release();

  // The opposite direction: the first hop goes without the client headers, and the second must
  // still get them, so the choice is made for each hop anew.
  HttpRequestCurl* inbound = Make("GET", server_->Url("/to-localhost"));
  ASSERT_NE(inbound, nullptr);
  Recorder inbound_recorder;
  RunToEnd(inbound, &inbound_recorder);
  inbound->Release();

  const std::vector<std::string> all = {
      "X-Vistrama-Version",  "X-Vistrama-Guid",       "X-Vistrama-Locale", "X-Vistrama-Partner",
      "X-Vistrama-HasFlash", "X-Vistrama-ClientType", "X-Vistrama-Cookie"};
  const std::vector<Request> requests = server_->requests();
  ASSERT_EQ(requests.size(), 4u);
  // Vendor host, then 127.0.0.1 it redirected to; 127.0.0.1, then the vendor
  // host it redirected to.
  const bool expect_headers[] = {true, false, false, true};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << " " << requests[i].target);
    // Names are gathered in the order they arrived, so comparing whole vectors checks order and
    // duplicates as well as presence.
    std::vector<std::string> sent;
    for (const auto& [name, value] : requests[i].headers) {
      if (name.rfind("X-Vistrama-", 0) == 0) sent.push_back(name);
    }
    EXPECT_EQ(sent, expect_headers[i] ? all : std::vector<std::string>());
  }
  EXPECT_EQ(requests[0].Header("X-Vistrama-Version"), "1.12.3.55472");
  EXPECT_EQ(requests[0].Header("X-Vistrama-Guid")->size(), 36u);
  // The cookie header is sent even when its value is empty.
  EXPECT_EQ(requests[0].Header("X-Vistrama-Cookie"), "");
}

TEST_F(HttpRequestCurlTest, CutOffAndDroppedResponsesAreReportedFailures) {
  for (const char* path : {"/short", "/drop"}) {
    SCOPED_TRACE(path);
    HttpRequestCurl* request = Make("GET", server_->Url(path));
    ASSERT_NE(request, nullptr);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(recorder.events.front(), "1");
    // Starts at 7 to show that a failing GetStatusCode also sets the status to 0.
    uint32_t status = 7;
    EXPECT_FALSE(request->GetStatusCode(&status));
    EXPECT_EQ(status, 0u);
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, RefusedConnectionAndSilentServerEndInFailureNotAHang) {
  // A bound socket that does not listen refuses connections, and keeps its
  // port from being reused meanwhile.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The port stays 0, which makes bind pick a free one; getsockname then reads back which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  for (const std::string& url : {refused, server_->Url("/silent"), server_->Url("/stall")}) {
    SCOPED_TRACE(url);
    HttpRequestCurl* request = Make("GET", url);
    ASSERT_NE(request, nullptr);
    // The idle limit of 1 has to end the silent and the stalled request; the overall deadline of
    // 60000 is kept well out of its way.
    request->SetLimits(1 << 20, 5000, 1, 60000);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(recorder.events.front(), "1");
    EXPECT_EQ(Status(request), 0u);
    request->Release();
  }
  close(fd);
}

// A server that keeps sending a byte now and then never trips the idle
// timeout; the request's overall deadline ends it, redirects included.
TEST_F(HttpRequestCurlTest, TricklingServerIsCutOffByTheDeadline) {
  for (const char* path : {"/trickle", "/to-trickle"}) {
    SCOPED_TRACE(path);
    HttpRequestCurl* request = Make("GET", server_->Url(path));
    ASSERT_NE(request, nullptr);
    // The same limits as for the silent server but for the last: with bytes arriving every 100 ms,
    // only the overall deadline of 1500 ms can end the request.
    request->SetLimits(1 << 20, 5000, 1, 1500);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(Status(request), 0u);
    EXPECT_GT(request->GetReceivedLength(), 0u) << "bytes were moving";
    // The whole body would be 1000 parts of 2 bytes, so fewer than 2000 shows it was cut short; at
    // 2 bytes per 100 ms about 30 get through.
    EXPECT_LT(request->GetReceivedLength(), 2000u);
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, BodiesPastTheBoundFail) {
  // The body has 5000 bytes, so the two limits lie just below it and exactly on it: a body as long
  // as the bound still succeeds.
  for (const uint64_t limit : {uint64_t{4999}, uint64_t{5000}}) {
    SCOPED_TRACE(limit);
    HttpRequestCurl* request = Make("GET", server_->Url("/big"));
    ASSERT_NE(request, nullptr);
    request->SetLimits(limit, 5000, 10, 60000);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(Status(request), limit >= 5000 ? 200u : 0u);
    // Holds for the failed request too: bytes past the bound are not counted as received.
    EXPECT_LE(request->GetReceivedLength(), limit);
    request->Release();
  }
}

TEST_F(HttpRequestCurlTest, CancelWhileReceivingSilencesTheListener) {
  HttpRequestCurl* request = Make("GET", server_->Url("/stall"));
  ASSERT_NE(request, nullptr);
  Recorder recorder;
  // Cancelling leaves "data 10" as the last event and no state 3 follows, so RunToEnd would wait
  // in vain; the test watches the server's side of the connection instead.
  recorder.on_data = [](HttpRequest* r) { r->Cancel(); };
  request->SetListener(&recorder);
  ASSERT_TRUE(request->Start());
  // The server's connection ends when the client has closed it.
  ASSERT_TRUE(RunUntil([&] { return server_->finished_connections() == 1; }));
  loop_.RunOnce(0.0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"1", "2", "data 10"}));
  uint32_t status;
  // Ten bytes had arrived, but after Cancel neither status, text nor body can be read.
  EXPECT_FALSE(request->GetStatusCode(&status));
  string16 text;
  EXPECT_FALSE(request->GetResponseText(&text));
  EXPECT_EQ(request->TakeResponseBody(), nullptr);
  request->Release();
}

TEST_F(HttpRequestCurlTest, ReleaseInsideAListenerCallIsSafe) {
  // Released while the body is still coming: nothing more is heard.
  HttpRequestCurl* stalled = Make("GET", server_->Url("/stall"));
  ASSERT_NE(stalled, nullptr);
  Recorder recorder;
  recorder.on_state = [](HttpRequest* r) {
    // Release detaches the listener at once but leaves the deletion to the loop, so the request
    // may still be read until this call returns to it.
    r->Release();
    EXPECT_EQ(r->GetState(), 1);  // Still alive until the queued deletion.
    EXPECT_EQ(r->GetListener(), nullptr);
  };
  stalled->SetListener(&recorder);
  ASSERT_TRUE(stalled->Start());
  ASSERT_TRUE(RunUntil([&] { return server_->finished_connections() == 1; }));
  loop_.RunOnce(0.0);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"1"}));

  // Released in its last call, then read there.
  HttpRequestCurl* done = Make("GET", server_->Url("/echo"));
  ASSERT_NE(done, nullptr);
  Recorder done_recorder;
  std::string body;
  done_recorder.on_state = [&](HttpRequest* r) {
    // States 1 and 2 pass by untouched, so that the release falls in the last call, when the body
    // is complete.
    if (r->GetState() != 3) return;
    r->Release();
    body = Body(r);
  };
  RunToEnd(done, &done_recorder);
  // The request may be deleted by now, so only the copy made inside the call is looked at.
  EXPECT_EQ(body, "GET|-|");
}

TEST_F(HttpRequestCurlTest, SendingRulesBeforeAndAfterTheStart) {
  HttpRequestCurl* get = Make("GET", server_->Url("/echo"));
  ASSERT_NE(get, nullptr);
  const char data[] = "x";
  // GET takes no body. The refusal does not use up the request, which still starts normally below.
  EXPECT_FALSE(get->StartWithData(data, 1));
  EXPECT_FALSE(get->SetRequestHeader(u"Bad Name", u"v"));
  // A line break in a value would begin a header of its own, so the whole value is refused; the
  // server must see no X-Other.
  EXPECT_FALSE(get->SetRequestHeader(u"X-Injected", u"v\r\nX-Other: w"));
  EXPECT_TRUE(get->SetRequestHeader(u"X-Test", u"first"));
  // Names match in any case, and a later value replaces the earlier one instead of being joined to
  // it.
  EXPECT_TRUE(get->SetRequestHeader(u"x-test", u"second"));
  Recorder recorder;
  RunToEnd(get, &recorder);
  EXPECT_FALSE(get->SetRequestHeader(u"X-Late", u"v"));
  // A request runs once; after its end it can be neither changed nor started again.
  EXPECT_FALSE(get->Start());
  const std::vector<Request> requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);  // StartWithData sent nothing.
  EXPECT_EQ(requests[0].Header("X-Test"), "second");
  EXPECT_EQ(requests[0].Header("X-Other"), std::nullopt);
  get->Release();

  HttpRequestCurl* post = Make("POST", server_->Url("/echo"));
  ASSERT_NE(post, nullptr);
  // Null data is refused even with length 0 and a method that allows a body.
  EXPECT_FALSE(post->StartWithData(nullptr, 0));
  post->Release();

  // Create returns null instead of a request that would fail later: for a space in the method, an
  // unsupported scheme, a file URL naming another host, an unescaped space in the URL, and an
  // empty method.
  EXPECT_EQ(Make("GE T", server_->Url("/echo")), nullptr);
  EXPECT_EQ(Make("GET", "ftp://127.0.0.1/x"), nullptr);
  EXPECT_EQ(Make("GET", "file://otherhost/etc/hostname"), nullptr);
  EXPECT_EQ(Make("GET", "http://127.0.0.1/a b"), nullptr);
  EXPECT_EQ(Make("", server_->Url("/echo")), nullptr);
}

// Adds a temporary folder to the server fixture. The folder goes away before the base's loop does,
// but only after TearDown has run the queued deletions.
class HttpRequestCurlFileTest : public HttpRequestCurlTest {
 protected:
  void SetUp() override {
    HttpRequestCurlTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    folder_ = temp_.path();
  }
  testing_support::ScopedTempDir temp_{"vistrama-http-file"};
  std::string folder_;
};

TEST_F(HttpRequestCurlFileTest, FileUrlsAreReadFromDisk) {
  const std::string content(200000, 'f');  // More than one read.
  // The unnamed stream is destroyed at the end of this statement, which writes the content out
  // before a request reads the file.
  std::ofstream(folder_ + "/a file.txt") << content;
  // An empty host, localhost and no host part at all name the same file, and %20 stands for the
  // space in its name.
  for (const std::string& url :
       {"file://" + folder_ + "/a%20file.txt", "file://localhost" + folder_ + "/a%20file.txt",
        "file:" + folder_ + "/a%20file.txt"}) {
    SCOPED_TRACE(url);
    HttpRequestCurl* request = Make("GET", url);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->SetRequestHeader(u"X-Ignored", u"v"));
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(recorder.events.front(), "1");
    EXPECT_EQ(recorder.events[1], "2");
    // A file that could be read counts as status 200, although it has no response headers to give.
    EXPECT_EQ(Status(request), 200u);
    EXPECT_EQ(request->GetExpectedLength(), content.size());
    EXPECT_EQ(Body(request), content);
    string16 headers;
    EXPECT_FALSE(request->GetResponseHeaders(&headers));
    request->Release();
  }
}

TEST_F(HttpRequestCurlFileTest, MissingFilesAndFoldersFail) {
  // A folder that exists fails in the same way as a file that does not: state 1, then state 3,
  // with no data between.
  for (const std::string& url : {"file://" + folder_ + "/absent", "file://" + folder_}) {
    SCOPED_TRACE(url);
    HttpRequestCurl* request = Make("GET", url);
    ASSERT_NE(request, nullptr);
    Recorder recorder;
    RunToEnd(request, &recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Status(request), 0u);
    request->Release();
  }
}

}  // namespace
}  // namespace tesselo
