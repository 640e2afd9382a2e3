// The engine's end of the helper's HTTP relay with real requests (the curl
// requests against a loopback server) and the helper's side played by the
// test: it opens the header segment and reads the body channel, each side
// with a registry of its own, and records the messages the relay sends.
#include "host/flashbridge/http_request_mgr.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/trusted_url.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/helper_session_fixture.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/loopback_http_server.h"

namespace tesselo {
namespace {

using RelayResponse = LoopbackHttpServer::Response;
using RelayRequest = LoopbackHttpServer::Request;

// Drives the relay directly: a test starts a request, the main loop runs it against the loopback
// server, Serve picks the answer by path, and the messages the relay sends pile up in sent_. Relay
// plays the helper for one whole response, opening the shared objects by session and stream id,
// draining the body on a second thread and then removing the request. The loop must keep running
// while that thread reads, since the body only arrives through it. The refusal and removal tests
// skip Relay and call the request manager themselves.
constexpr double kRelayPatienceSeconds = 20.0;

// The index times 13 alone repeats every 256 bytes; the quotient shifts it, so byte 257 is 14 and
// not 13. Two neighbouring reads of 16384 bytes differ by 63 or 64 at each place, so swapping them
// would show.
std::string RelayBody(size_t length) {
  std::string body(length, ' ');
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 13 + i / 257) & 0xff);
  return body;
}

class HttpRequestMgrTest : public testing_support::HelperSessionTest {
 protected:
  void SetUp() override {
    session_ = NewSession();
    server_ = std::make_unique<LoopbackHttpServer>(
        [this](const RelayRequest& request) { return Serve(request); });
    ASSERT_TRUE(server_->Start());
    HttpRequestMgr::Link link;
    // Messages are recorded within the call, so what StartRequest sends at once can be checked
    // without running the loop.
    link.send = [this](const HelperMessage& message) { sent_.push_back(message); };
    link.session_text = [this] { return session_; };
    // The relay gets the engine's registry and Relay opens with the helper's, which keeps the two
    // sides as separate as two processes would be.
    link.registry = &engineRegistry_;
    relay_ = std::make_unique<HttpRequestMgr>(std::move(link));
  }
  void TearDown() override {
    // The relay goes first, while the server, the loop and sent_, which its link writes to, still
    // exist. The check for leftover shared objects comes last, when nothing should hold them.
    relay_.reset();
    server_->Stop();
    loop_.RunOnce(0.0);
    // The trusted hosts are not part of the fixture, so a test's list has to be undone for the
    // next one.
    ResetTrustedHostsForTesting();
    HelperSessionTest::TearDown();
  }

  RelayResponse Serve(const RelayRequest& request) {
    const std::string& path = request.target;
    if (path == "/echo") {
      // Echoes the content type, or "-" when there was none, and the body, so one string shows
      // both got through.
      return RelayResponse::Text(200,
                                 request.Header("Content-Type").value_or("-") + "|" + request.body);
    }
    if (path == "/missing") return RelayResponse::NotFound();
    if (path == "/redirect") return RelayResponse::Redirect(302, server_->LocalhostUrl("/echo"));
    if (path.rfind("/bytes/", 0) == 0) {
      RelayResponse response = RelayResponse::Text(200, RelayBody(std::stoul(path.substr(7))));
      response.headers = {{"Content-Type", "application/x-test"}};
      return response;
    }
    if (path == "/slow") {
      RelayResponse response;
      // Two halves of 2500 bytes with a pause between them, so the body reaches the relay in
      // pieces.
      response.parts = {RelayBody(5000).substr(0, 2500), RelayBody(5000).substr(2500)};
      response.pauseBetweenParts = std::chrono::milliseconds(20);
      return response;
    }
    if (path == "/dropped") {
      RelayResponse response;
      response.parts = {RelayBody(300)};
      // Promises 1000 bytes, sends 300 and closes, which leaves the response 700 short.
      response.contentLength = 1000;
      response.end = RelayResponse::End::kClose;
      return response;
    }
    return RelayResponse::NotFound();
  }

  // Gives the first message of the kind; index is written only when there is one.
  std::optional<HelperMessage> SentOfKind(int32_t kind, size_t* index = nullptr) const {
    for (size_t i = 0; i < sent_.size(); ++i) {
      if (sent_[i].kind() == kind) {
        if (index != nullptr) *index = i;
        return sent_[i];
      }
    }
    return std::nullopt;
  }

  // What the helper side gets of one response: the header text and the
  // body read to its end, while the main loop runs the requests.
  struct Received {
    StreamStartFields start;
    StreamEndFields end;
    std::string headers;
    std::string body;
    // The result of the read that ended the body: 0 at a proper end, negative on failure.
    int32_t lastRead = 0;
  };
  // Each call takes a new id, which names the shared objects, and clears sent_ so that the waits
  // see only this request's messages. Instance 7 and notify value 99 are fixed because the tests
  // expect them back in the start message.
  Received Relay(int32_t method, const std::string& url, const std::string& post_block = "") {
    Received received;
    const int32_t id = nextId_++;
    sent_.clear();
    relay_->StartRequest(7, id, method, url,
                         std::vector<uint8_t>(post_block.begin(), post_block.end()), 99);
    EXPECT_TRUE(loop_.RunUntil([&] { return SentOfKind(kMsgStreamStart).has_value(); },
                               kRelayPatienceSeconds));
    received.start = DecodeStreamStart(*SentOfKind(kMsgStreamStart)).value_or(StreamStartFields());
    DataSegment headers(0, &helperRegistry_);
    DataStream body(0, &helperRegistry_);
    const bool opened =
        headers.Open(
            InstanceObjectName(InstanceObject::kSharedSegmentHttpInfo, session_, id)->view(),
            InstanceObjectName(InstanceObject::kSharedBufferHttpInfo, session_, id)->view()) &&
        body.OpenForReading(
            InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session_, id)->view(),
            InstanceObjectName(InstanceObject::kSharedBufferHttpData, session_, id)->view());
    if (opened) {
      received.headers.assign(reinterpret_cast<const char*>(headers.GetData()), headers.GetSize());
      // Each read blocks until data comes, and data comes only while the loop runs, so reading on
      // the loop's own thread would wait forever. One read is outstanding at a time, of at most
      // 16384 bytes: a body of 40000 takes three or more.
      std::thread reader([&] {
        for (;;) {
          std::promise<std::pair<int32_t, std::string>> done;
          body.QueueRead(
              DataStreamIOState::ForRead(16384, [&done](std::unique_ptr<DataStreamIOState> state) {
                const auto bytes = state->read_bytes();
                // The bytes are copied out because the state is owned by this callback and goes
                // when it returns.
                done.set_value({state->result, std::string(bytes.begin(), bytes.end())});
              }));
          const auto [result, bytes] = done.get_future().get();
          received.lastRead = result;
          if (result <= 0) return;
          received.body += bytes;
        }
      });
      EXPECT_TRUE(loop_.RunUntil([&] { return SentOfKind(kMsgStreamEnd).has_value(); },
                                 kRelayPatienceSeconds));
      // The thread uses body, so it has to end before body is closed.
      reader.join();
      headers.Release();
      body.Close();
      helperRegistry_.Release(
          InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session_, id)->view(), false);
    } else {
      EXPECT_TRUE(loop_.RunUntil([&] { return SentOfKind(kMsgStreamEnd).has_value(); },
                                 kRelayPatienceSeconds));
    }
    if (auto end = SentOfKind(kMsgStreamEnd))
      received.end = DecodeStreamEnd(*end).value_or(StreamEndFields());
    // The helper's kMsgStreamFinished.
    relay_->Remove(id);
    // Counts every live request, so Relay cannot be used while a test keeps another one going.
    EXPECT_EQ(relay_->size(), 0u);
    return received;
  }

  std::string session_;
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  MainLoopLinux loop_;
  std::unique_ptr<LoopbackHttpServer> server_;
  // Both registries are declared before relay_, so they outlive it even if TearDown does not run
  // to its end.
  SharedDataRegistry engineRegistry_;
  SharedDataRegistry helperRegistry_;
  std::unique_ptr<HttpRequestMgr> relay_;
  std::vector<HelperMessage> sent_;
  // Counts up from 1; tests that start requests themselves use ids from 500 on, clear of these.
  int32_t nextId_ = 1;
};

TEST_F(HttpRequestMgrTest, RelaysBodiesByteExact) {
  // No body, one that fits a single read, one that needs several, and 1 MiB, which takes at least
  // 64 reads.
  for (size_t length : {size_t{0}, size_t{300}, size_t{40000}, size_t{1} << 20}) {
    SCOPED_TRACE(length);
    const std::string url = server_->Url("/bytes/" + std::to_string(length));
    const Received got = Relay(HttpRequest::kGet, url);
    EXPECT_EQ(got.start.status, 200);
    EXPECT_EQ(got.start.instance_id, 7);
    EXPECT_EQ(got.start.notify, 99u);
    EXPECT_EQ(got.start.url, url);
    EXPECT_EQ(got.start.content_type, "application/x-test");
    EXPECT_NE(got.headers.find("Content-Length: " + std::to_string(length) + "\r\n"),
              std::string::npos);
    // The header text is shared with its closing NUL, which counts in the segment's size.
    EXPECT_EQ(got.headers.back(), '\0');
    EXPECT_EQ(got.body, RelayBody(length));
    EXPECT_EQ(got.lastRead, 0);
    EXPECT_EQ(got.end.status, 200);
    EXPECT_EQ(got.end.total, static_cast<int32_t>(length));
  }
}

TEST_F(HttpRequestMgrTest, ErrorsSlowAndDroppedResponses) {
  const Received missing = Relay(HttpRequest::kGet, server_->Url("/missing"));
  EXPECT_EQ(missing.start.status, 404);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(missing.end.status, 404);
  EXPECT_EQ(missing.end.total, 0);

  const Received slow = Relay(HttpRequest::kGet, server_->Url("/slow"));
  EXPECT_EQ(slow.body, RelayBody(5000));
  EXPECT_EQ(slow.end.total, 5000);

  // A server that stops half way: the end carries no status.
  const Received dropped = Relay(HttpRequest::kGet, server_->Url("/dropped"));
  EXPECT_EQ(dropped.start.status, 200);
  // The headers came whole, so the start still says 200. HTTP statuses begin at 100, so this takes
  // any failure value and not one in particular.
  EXPECT_LT(dropped.end.status, 100);
}

TEST_F(HttpRequestMgrTest, PostsTheMoviesHeadersAndBodyOnly) {
  // The movie's headers, a blank line, then the body "abc". The block mixes headers that may pass
  // with ones the relay must drop or set itself; its Content-Length of 99 is wrong on purpose, as
  // the server must see 3.
  const std::string block =
      "Content-Type: text/x-movie\r\nCookie: a=b\r\nHost: elsewhere.test\r\nX-Vistrama-Guid: "
      "g\r\nProxy-Authorization: p\r\nAuthorization: q\r\nReferer: r\r\nContent-Length: "
      "99\r\nConnection: keep-alive\r\nExpect: 100-continue\r\nTransfer-Encoding: "
      "chunked\r\nX-Movie: yes\r\n\r\nabc";
  const Received got = Relay(HttpRequest::kPost, server_->Url("/echo"), block);
  EXPECT_EQ(got.body, "text/x-movie|abc");
  const std::vector<RelayRequest> requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  const RelayRequest& request = requests[0];
  EXPECT_EQ(request.Header("X-Movie"), "yes");
  EXPECT_EQ(request.Header("Connection"), "close");
  EXPECT_EQ(request.Header("Content-Length"), "3");
  for (const char* dropped : {"Cookie", "X-Vistrama-Guid", "Proxy-Authorization", "Authorization",
                              "Referer", "Expect", "Transfer-Encoding"}) {
    SCOPED_TRACE(dropped);
    EXPECT_FALSE(request.Header(dropped).has_value());
  }
  EXPECT_NE(request.Header("Host"), "elsewhere.test");
}

TEST_F(HttpRequestMgrTest, NoClientHeadersAtAnyHopEvenForTrustedHosts) {
  // Both hops go to localhost, which is on both lists, so a header added only for trusted hosts
  // would show up in either request.
  SetTrustedHostsForTesting({u"localhost"}, {u"localhost"});
  const Received got = Relay(HttpRequest::kGet, server_->LocalhostUrl("/redirect"));
  EXPECT_EQ(got.start.status, 200);
  // The start names the address that answered after the redirect, not the one asked for.
  EXPECT_EQ(got.start.url, server_->LocalhostUrl("/echo"));
  const std::vector<RelayRequest> requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RelayRequest& request : requests) {
    SCOPED_TRACE(request.target);
    for (const auto& [name, value] : request.headers) {
      EXPECT_NE(name.rfind("X-Vistrama-", 0), 0u) << name;
    }
  }
}

TEST_F(HttpRequestMgrTest, RefusesWhatCannotRun) {
  // A live request, whose id is then asked for again.
  relay_->StartRequest(3, 500, HttpRequest::kGet, server_->Url("/slow"), {}, 1);
  ASSERT_EQ(relay_->size(), 1u);
  struct Case {
    const char* what;
    int32_t id;
    int32_t method;
    std::string url;
    std::string block;
  };
  const std::string echo = server_->Url("/echo");
  // Three schemes the relay does not fetch, an id in use, and four malformed POST blocks. The
  // block with a NUL is built with a length, since a plain C string would stop there.
  const Case cases[] = {
      {"file URL", 501, HttpRequest::kGet, "file:///etc/passwd", ""},
      {"script URL", 502, HttpRequest::kGet, "javascript:alert(1)", ""},
      {"another scheme", 503, HttpRequest::kGet, "ftp://127.0.0.1/x", ""},
      {"an id already live", 500, HttpRequest::kGet, echo, ""},
      {"no blank line", 504, HttpRequest::kPost, echo, "Content-Type: a\r\nabc"},
      {"NUL in the header block", 505, HttpRequest::kPost, echo,
       std::string("Content-Type: a\0b\r\n\r\nabc", 23)},
      {"LF in a value", 506, HttpRequest::kPost, echo, "X-A: b\nc\r\n\r\nabc"},
      {"CR in a name", 507, HttpRequest::kPost, echo, "X\rA: b\r\n\r\nabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent_.clear();
    relay_->StartRequest(3, c.id, c.method, c.url,
                         std::vector<uint8_t>(c.block.begin(), c.block.end()), 4);
    // A refusal is one start message with status 400, sent within the call, carrying the id,
    // notify value and URL of the request refused.
    ASSERT_EQ(sent_.size(), 1u);
    const std::optional<StreamStartFields> start = DecodeStreamStart(sent_[0]);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->status, 400);
    EXPECT_EQ(start->stream_id, c.id);
    EXPECT_EQ(start->notify, 4u);
    EXPECT_EQ(start->url, c.url);
    // The refused request is not kept, and the one under id 500 is neither replaced nor dropped by
    // the second use of its id.
    EXPECT_EQ(relay_->size(), 1u);
  }
  // The live one still runs to its end.
  EXPECT_TRUE(loop_.RunUntil(
      [&] {
        for (const HelperMessage& message : sent_) {
          if (message.kind() == kMsgStreamEnd) return true;
        }
        return false;
      },
      kRelayPatienceSeconds));
  // Instance 4 has no requests, so nothing goes. The finished one of instance 3 still counts,
  // because reaching the end does not remove a request; only removal does.
  relay_->RemoveForInstance(4);
  EXPECT_EQ(relay_->size(), 1u);
  relay_->RemoveForInstance(3);
  EXPECT_EQ(relay_->size(), 0u);
}

TEST_F(HttpRequestMgrTest, RemoveAllLeavesNothingShared) {
  for (int32_t id = 600; id < 603; ++id) {
    // Ids 600 to 602 go to instances 10 to 12, so RemoveAll has to reach across instances.
    relay_->StartRequest(id - 590, id, HttpRequest::kGet, server_->Url("/bytes/40000"), {}, 0);
  }
  EXPECT_TRUE(loop_.RunUntil(
      [&] {
        int starts = 0;
        // The comparison adds 1 for each start message and 0 for others.
        for (const HelperMessage& message : sent_) starts += message.kind() == kMsgStreamStart;
        return starts == 3;
      },
      kRelayPatienceSeconds));
  // Shows that there is something to remove, or the empty list below would prove nothing. No one
  // has read the bodies, so RemoveAll must work without the helper's side.
  EXPECT_FALSE(testing_support::ShmEntriesOf(session_).empty());
  relay_->RemoveAll();
  EXPECT_EQ(relay_->size(), 0u);
  EXPECT_TRUE(testing_support::ShmEntriesOf(session_).empty());
}

}  // namespace
}  // namespace tesselo
