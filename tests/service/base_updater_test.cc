// The updater base against the loopback service server, through the real
// HTTP requests: the rule that judges a reply, the life of pending requests,
// deletion when idle, destruction with requests in flight, refused starts and
// ticks of the repeating timer on the test clock.
#include "core/service/base_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/gzip.h"
#include "core/foundation/http_request.h"
#include "core/foundation/utf.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/http_request_curl.h"
#include "support/service_server.h"
#include "support/stepped_timers.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using Reply = ServiceServer::Reply;

// What the test updaters heard, kept outside them so that it outlives them.
struct Heard {
  struct Outcome {
    bool success = false;
    int status = 0;
    std::string text;
    std::string body;
    std::string root;  // The document element's name; empty when none.
  };
  std::vector<Outcome> outcomes;
  // "success", "failure", "tick", "deleted", in order.
  std::vector<std::string> events;
};

// Sends its requests as every service updater does.
class TestUpdater : public BaseUpdater {
 public:
  TestUpdater(int response_kind, int body_required, float interval, Heard* heard)
      : BaseUpdater(response_kind, body_required, interval), heard_(heard) {}
  ~TestUpdater() override { heard_->events.push_back("deleted"); }

  void Update() override {}

  // Counts the finished requests it is told of, then judges as every
  // updater does.
  void OnHttpRequestStateChanged(HttpRequest* request) override {
    if (request->GetState() == HttpRequest::kStateDone) ++finished;
    BaseUpdater::OnHttpRequestStateChanged(request);
  }

  // POSTs `body` to `url` with the service headers; false when the request
  // could not be made or its start was refused.
  bool Post(const std::string& url, const std::string& body, const char16* method = u"POST") {
    url_ = Utf8ToUtf16(url);
    HttpRequest* request = HttpRequest::Create(method, url_);
    if (request == nullptr) return false;
    pending_.push_back(request);
    request->SetListener(this);
    request->SetRequestHeader(u"Content-type", u"binary/octet-stream");
    request->SetRequestHeader(u"Connection", u"close");
    return SetRequestBody(request, std::vector<char>(body.begin(), body.end()));
  }
  // A request this updater listens to but does not keep pending.
  void StartUnlisted(const std::string& url) {
    HttpRequest* request = HttpRequest::Create(u"POST", Utf8ToUtf16(url));
    ASSERT_NE(request, nullptr);
    request->SetListener(this);
    ASSERT_TRUE(request->StartWithBody(u"x"));
  }
  size_t pending() const { return pending_.size(); }
  bool has_timer() const { return timer_ != nullptr; }

  // Runs after each OnSuccess or OnFailure, inside it.
  std::function<void(TestUpdater*)> afterOutcome;
  int finished = 0;

 protected:
  void OnTimer() override { heard_->events.push_back("tick"); }
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override {
    Heard::Outcome outcome;
    outcome.success = true;
    outcome.text = Utf16ToUtf8(text);
    outcome.body.assign(body.begin(), body.end());
    if (root != nullptr) outcome.root = Utf16ToUtf8(root->GetNodeName());
    Record(outcome, "success");
  }
  void OnFailure(const string16& text, int status) override {
    Heard::Outcome outcome;
    outcome.status = status;
    outcome.text = Utf16ToUtf8(text);
    Record(outcome, "failure");
  }

 private:
  void Record(const Heard::Outcome& outcome, const char* event) {
    heard_->outcomes.push_back(outcome);
    heard_->events.push_back(event);
    if (afterOutcome) afterOutcome(this);
  }

  Heard* const heard_;
};

class BaseUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
  }
  void TearDown() override {
    server_.Stop();
    ConfigSettings::Instance()->Remove(u"Http", u"TotalTimeoutSeconds");
    // The requests' deferred deletions.
    pump_.Drain();
  }

  // A new updater, deleted at the end of the test unless it deleted itself.
  TestUpdater* Make(int kind, int body_required, float interval = 0.0f) {
    auto* updater = new TestUpdater(kind, body_required, interval, &heard_);
    owned_.emplace_back(updater);
    return updater;
  }
  // For an updater that deletes itself: the test no longer owns it.
  void Disown(TestUpdater* updater) {
    for (auto& owned : owned_) {
      if (owned.get() == updater) owned.release();
    }
  }
  bool WaitForOutcomes(size_t count) {
    return pump_.RunUntil([&] { return heard_.outcomes.size() >= count; });
  }
  bool Deleted() const {
    return std::count(heard_.events.begin(), heard_.events.end(), "deleted") > 0;
  }

  MainQueuePump pump_;
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  ServiceServer server_;
  Heard heard_;
  std::vector<std::unique_ptr<TestUpdater>> owned_;
};

// The rule: no status or 400 and up fail with the status; below that an
// empty body passes when none is required; otherwise bytes need a body and
// XML a document element; any failure after the status carries it.
TEST_F(BaseUpdaterTest, RepliesAreJudgedByStatusBodyAndKind) {
  struct Case {
    const char* what;
    Reply reply;
    int kind;
    int bodyRequired;
    bool success;
    int status;  // Of a failure.
    std::string root;
  };
  const Case cases[] = {
      {"399 is a success", Reply::Bytes("abc", 399), BaseUpdater::kResponseBytes, 1, true, 0, ""},
      {"400 is a failure", Reply::Bytes("bad", 400), BaseUpdater::kResponseBytes, 1, false, 400,
       ""},
      {"404 without a body", Reply::Status(404), BaseUpdater::kResponseBytes, 0, false, 404, ""},
      {"500 with a body", Reply::Bytes("oops", 500), BaseUpdater::kResponseBytes, 0, false, 500,
       ""},
      {"no status at all", Reply::Dropped(), BaseUpdater::kResponseBytes, 0, false, 0, ""},
      {"empty 200, no body required", Reply::Status(200), BaseUpdater::kResponseBytes, 0, true, 0,
       ""},
      {"empty 200, body required", Reply::Status(200), BaseUpdater::kResponseBytes, 1, false, 200,
       ""},
      {"XML with a root", Reply::Bytes("<?xml version='1.0'?><answer ok='1'/>"),
       BaseUpdater::kResponseXml, 1, true, 0, "answer"},
      {"XML that does not parse", Reply::Bytes("<answer"), BaseUpdater::kResponseXml, 1, false, 200,
       ""},
      {"XML without a root", Reply::Bytes("<?xml version='1.0'?>"), BaseUpdater::kResponseXml, 1,
       false, 200, ""},
      {"text for XML", Reply::Bytes("plain words"), BaseUpdater::kResponseXml, 1, false, 200, ""},
      {"empty 200 for XML, body required", Reply::Status(200), BaseUpdater::kResponseXml, 1, false,
       200, ""},
      {"empty 200 for XML, no body required", Reply::Status(200), BaseUpdater::kResponseXml, 0,
       true, 0, ""},
      {"an unknown kind", Reply::Bytes("abc"), 7, 1, false, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard_.outcomes.clear();
    server_.Script("/config", c.reply);
    TestUpdater* updater = Make(c.kind, c.bodyRequired);
    ASSERT_TRUE(updater->Post(server_.Url("/config"), "record"));
    ASSERT_TRUE(WaitForOutcomes(1));
    pump_.Drain();
    ASSERT_EQ(heard_.outcomes.size(), 1u);
    const Heard::Outcome& outcome = heard_.outcomes[0];
    EXPECT_EQ(outcome.success, c.success);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.root, c.root);
    if (c.success) {
      EXPECT_EQ(outcome.body, c.reply.body);
    }
    if (!c.reply.drop) {
      EXPECT_EQ(outcome.text, c.reply.body);
    }
    EXPECT_EQ(updater->pending(), 0u);
  }
}

// The request as the service sees it: POST, the record as the body, the
// service headers in the case and order they were set, one content type.
TEST_F(BaseUpdaterTest, RequestsCarryTheirHeadersInTheirCaseAndOrder) {
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  const std::string record(
      "\x0a\x03"
      "abc\x00\xff",
      7);
  ASSERT_TRUE(updater->Post(server_.Url("/log?session=1"), record));
  // An empty record is sent as an empty body, not refused.
  ASSERT_TRUE(updater->Post(server_.Url("/log"), ""));
  ASSERT_TRUE(WaitForOutcomes(2));
  const std::vector<ServiceServer::Request> requests = server_.requests("/log");
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> bodies;
  for (const ServiceServer::Request& request : requests) {
    SCOPED_TRACE(request.query);
    EXPECT_EQ(request.method, "POST");
    bodies.push_back(request.body);
    const std::vector<std::string> names = request.HeaderNames();
    const auto type = std::find(names.begin(), names.end(), "Content-type");
    const auto connection = std::find(names.begin(), names.end(), "Connection");
    ASSERT_NE(type, names.end());
    ASSERT_NE(connection, names.end());
    EXPECT_LT(type, connection);
    EXPECT_EQ(*request.Header("Content-type"), "binary/octet-stream");
    EXPECT_EQ(*request.Header("Connection"), "close");
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) {
                              return LoopbackHttpServer::Lower(name) == "content-type";
                            }),
              1);
  }
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"", record}));
  EXPECT_EQ(heard_.outcomes.size(), 2u);
}

TEST_F(BaseUpdaterTest, DeleteWhenIdleWaitsForTheLastPendingRequest) {
  // Nothing pending: at once.
  TestUpdater* idle = Make(BaseUpdater::kResponseBytes, 0);
  Disown(idle);
  idle->DeleteWhenIdle();
  EXPECT_EQ(heard_.events, std::vector<std::string>{"deleted"});
  heard_.events.clear();

  server_.Script("/log", Reply::Status(200));
  server_.Script("/log", Reply::Held(Reply::Bytes("late", 500)));
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  Disown(updater);
  ASSERT_TRUE(updater->Post(server_.Url("/log"), "one"));
  ASSERT_TRUE(WaitForOutcomes(1));
  ASSERT_TRUE(updater->Post(server_.Url("/log"), "two"));
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  updater->DeleteWhenIdle();
  pump_.Drain();
  EXPECT_EQ(heard_.events, std::vector<std::string>{"success"});
  EXPECT_EQ(updater->pending(), 1u);
  server_.Release();
  ASSERT_TRUE(pump_.RunUntil([this] { return Deleted(); }));
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"success", "failure", "deleted"}));
  EXPECT_EQ(heard_.outcomes[1].status, 500);
}

// A callback may start another request and ask for deletion: the finished
// request leaves pending_ by value, and the updater waits for the new one.
TEST_F(BaseUpdaterTest, CallbacksMayStartRequestsAndAskForDeletion) {
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  Disown(updater);
  const std::string url = server_.Url("/config");
  int started = 0;
  updater->afterOutcome = [&](TestUpdater* self) {
    // Enough new requests that pending_ grows past its capacity.
    if (started == 0) {
      for (int i = 0; i < 8; ++i) ASSERT_TRUE(self->Post(url, "again"));
      started = 8;
      self->DeleteWhenIdle();
      EXPECT_EQ(self->pending(), 9u);
    }
  };
  ASSERT_TRUE(updater->Post(url, "first"));
  ASSERT_TRUE(pump_.RunUntil([this] { return Deleted(); }));
  EXPECT_EQ(heard_.outcomes.size(), 9u);
  EXPECT_EQ(heard_.events.back(), "deleted");
  EXPECT_EQ(server_.requests("/config").size(), 9u);
}

// Deleted with requests in flight, an updater cancels and releases them and
// hears nothing of them (a call would land on freed memory).
TEST_F(BaseUpdaterTest, DestructionCancelsPendingRequestsSilently) {
  server_.SetDefault("/ads", Reply::Held(Reply::Bytes("ads")));
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  ASSERT_TRUE(updater->Post(server_.Url("/ads"), "a"));
  ASSERT_TRUE(updater->Post(server_.Url("/ads"), "b"));
  ASSERT_TRUE(server_.WaitUntilHeld(2));
  owned_.clear();
  EXPECT_EQ(heard_.events, std::vector<std::string>{"deleted"});
  server_.Release();
  server_.Release();
  // What the network thread still posts finds no listener; a later request's
  // end comes after it.
  TestUpdater* witness = Make(BaseUpdater::kResponseBytes, 0);
  ASSERT_TRUE(witness->Post(server_.Url("/config"), "after"));
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_EQ(heard_.outcomes.size(), 1u);
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"deleted", "success"}));
}

// A start the request layer refuses (here: a body on a GET) never finishes:
// the request leaves pending_ at once and the failure follows from the queue.
TEST_F(BaseUpdaterTest, ARefusedStartIsReleasedAndReportedAsAFailure) {
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  EXPECT_FALSE(updater->Post(server_.Url("/config"), "body", u"GET"));
  EXPECT_EQ(updater->pending(), 0u);
  EXPECT_TRUE(heard_.outcomes.empty());
  pump_.Drain();
  ASSERT_EQ(heard_.outcomes.size(), 1u);
  EXPECT_FALSE(heard_.outcomes[0].success);
  EXPECT_EQ(heard_.outcomes[0].status, 0);
  EXPECT_EQ(heard_.outcomes[0].text, "");
  EXPECT_TRUE(server_.requests().empty());

  // Asked to go while the report is on its way: nothing is pending, so it
  // goes at once, and the report finds no updater.
  EXPECT_FALSE(updater->Post(server_.Url("/config"), "body", u"GET"));
  Disown(updater);
  updater->DeleteWhenIdle();
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"failure", "deleted"}));
  pump_.Drain();
  EXPECT_EQ(heard_.outcomes.size(), 1u);
}

// A reply that never comes ends at the request layer's total time limit, as
// a failure without a status.
TEST_F(BaseUpdaterTest, ARequestThatNeverEndsFailsAtTheTotalTimeout) {
  ConfigSettings::Instance()->Set(u"Http", u"TotalTimeoutSeconds", u"1");
  server_.Script("/config", Reply::Held(Reply::Bytes("never")));
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 1);
  ASSERT_TRUE(updater->Post(server_.Url("/config"), "record"));
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_FALSE(heard_.outcomes[0].success);
  EXPECT_EQ(heard_.outcomes[0].status, 0);
  EXPECT_EQ(updater->pending(), 0u);
}

// A finished request the updater does not keep is only released.
TEST_F(BaseUpdaterTest, AFinishedRequestThatIsNotPendingIsOnlyReleased) {
  TestUpdater* updater = Make(BaseUpdater::kResponseBytes, 0);
  updater->StartUnlisted(server_.Url("/config"));
  ASSERT_TRUE(pump_.RunUntil([updater] { return updater->finished == 1; }));
  pump_.Drain();
  EXPECT_TRUE(heard_.outcomes.empty());
  // A pending one is judged as ever.
  ASSERT_TRUE(updater->Post(server_.Url("/config"), "kept"));
  ASSERT_TRUE(WaitForOutcomes(1));
  EXPECT_EQ(updater->finished, 2);
  EXPECT_EQ(heard_.outcomes.size(), 1u);
  EXPECT_EQ(updater->pending(), 0u);
}

class UpdaterTimerTest : public ::testing::Test {
 protected:
  MainQueuePump pump_;
  testing_support::SteppedTimers timers_{&pump_};
  Heard heard_;
};

// Ticks are posted to the main queue; one posted before the updater goes
// never runs, one posted before StopTimer still does.
TEST_F(UpdaterTimerTest, TicksArePostedAndDieWithTheirUpdater) {
  auto updater = std::make_unique<TestUpdater>(BaseUpdater::kResponseBytes, 0, 60.0f, &heard_);
  EXPECT_TRUE(updater->has_timer());
  EXPECT_EQ(timers_.Advance(59.0), 0);
  EXPECT_EQ(timers_.Advance(1.0), 1);
  EXPECT_TRUE(heard_.events.empty());  // posted, not yet run
  pump_.Drain();
  EXPECT_EQ(heard_.events, std::vector<std::string>{"tick"});

  // Posted, then stopped: it still runs; no further tick comes.
  EXPECT_EQ(timers_.Advance(60.0), 1);
  updater->StopTimer();
  EXPECT_FALSE(updater->has_timer());
  pump_.Drain();
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"tick", "tick"}));
  EXPECT_EQ(timers_.Advance(600.0), 0);

  // A new start makes a new timer.
  updater->StartTimer();
  EXPECT_EQ(timers_.Advance(60.0), 1);
  pump_.Drain();
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"tick", "tick", "tick"}));

  // Posted, then the updater deleted: the tick is dropped.
  EXPECT_EQ(timers_.Advance(60.0), 1);
  updater.reset();
  pump_.Drain();
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"tick", "tick", "tick", "deleted"}));
}

TEST_F(UpdaterTimerTest, NoIntervalNoTimer) {
  for (float interval : {0.0f, -5.0f}) {
    SCOPED_TRACE(interval);
    TestUpdater updater(BaseUpdater::kResponseBytes, 0, interval, &heard_);
    EXPECT_FALSE(updater.has_timer());
    updater.StartTimer();
    EXPECT_FALSE(updater.has_timer());
    EXPECT_EQ(timers_.Advance(3600.0), 0);
  }
}

}  // namespace
}  // namespace tesselo
