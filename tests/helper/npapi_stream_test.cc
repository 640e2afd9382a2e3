// Helper-side streams with the real test plug-in loaded into this process:
// the test plays the engine's relay (header segment and body channel, each
// side with a registry of its own) and the bridge end's release; the
// plug-in's log shows every call, offset and byte it received.
#include "helper/npapi_stream.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helper/npapi_plugin.h"
#include "helper/test_plugin_session_fixture.h"
#include "helper/testplugin/test_plugin.h"
#include "helper/thread_queue_helper.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/helper_session_fixture.h"

namespace tesselo {
namespace {

// An upper bound that only a failing run uses up; waits return as soon as the stream finishes.
constexpr auto kNpapiStreamPatience = std::chrono::seconds(20);
constexpr char kNpapiStreamHeaders[] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream";

// i * 7 alone repeats every 256 bytes, so a block delivered at the wrong place could go unnoticed.
// Adding i / 251 shifts the pattern: byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1.
std::vector<uint8_t> NpapiStreamPattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// Takes two digits at a time, so "0aff" gives 10 and 255; a single digit left at the end is
// dropped.
std::vector<uint8_t> NpapiStreamUnhex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// What the plug-in's log says of one stream.
struct NpapiStreamSeen {
  std::vector<std::string> calls;  // the kinds, in order ("NPP_Write", ...)
  std::vector<uint8_t> bytes;      // the bytes taken, placed by offset
  // Offsets as the plug-in was told them, one for each NPP_Write, including writes that took
  // nothing.
  std::vector<int32_t> offsets;
  // The largest length offered to the plug-in, not the largest count it accepted.
  int32_t largestWrite = 0;
  // Stays true while each write starts where the bytes taken so far end. The bytes are appended in
  // log order, so they stand at their offsets only as long as this holds.
  bool contiguous = true;
  // This and the next two hold the whole log line, or stay empty when the call never came, which
  // tests use to show that a call was not made.
  std::string newStream;
  std::string urlNotify;
  std::string destroy;
};

// Keeps only the stream calls. The kind is compared as a whole word, so dropping NPP_New does not
// drop NPP_NewStream.
NpapiStreamSeen NpapiStreamParse(const std::vector<std::string>& lines) {
  NpapiStreamSeen seen;
  for (const std::string& line : lines) {
    const std::string kind = line.substr(0, line.find(' '));
    if (kind.rfind("NPP_", 0) != 0 || kind == "NPP_New" || kind == "NPP_Destroy") continue;
    seen.calls.push_back(kind);
    if (kind == "NPP_NewStream") seen.newStream = line;
    if (kind == "NPP_URLNotify") seen.urlNotify = line;
    if (kind == "NPP_DestroyStream") seen.destroy = line;
    if (kind != "NPP_Write") continue;
    int32_t offset = 0, len = 0, answer = 0;
    char bytes[1];
    (void)bytes;
    std::sscanf(line.c_str(), "NPP_Write offset=%d len=%d answer=%d", &offset, &len, &answer);
    const std::string hex = line.substr(line.find("bytes=") + 6);
    const std::vector<uint8_t> taken = NpapiStreamUnhex(hex);
    // After two writes that took 100 bytes each, the next has to say offset 200; a gap or a repeat
    // clears the flag for good.
    if (offset != static_cast<int32_t>(seen.bytes.size())) seen.contiguous = false;
    seen.offsets.push_back(offset);
    seen.largestWrite = std::max(seen.largestWrite, len);
    seen.bytes.insert(seen.bytes.end(), taken.begin(), taken.end());
  }
  return seen;
}

// The test holds the engine's ends in headers_ and body_, while the stream under test opens the
// same named objects through helperRegistry_. Streams are made and released on the queue, and
// finished_ brings their end back to the test's thread.
class NpapiStreamTest : public testing_support::TestPluginSessionTest {
 protected:
  // Destroying the instance still calls into the plug-in, so it goes before the base fixture takes
  // down what it set up.
  void TearDown() override {
    instance_.reset();
    TestPluginSessionTest::TearDown();
  }

  void MakeInstance(const std::map<std::string, std::string>& params) {
    instance_ = plugin_.CreateInstance(kHostedPluginMimeType, "http://movies.test/a.swf", params);
    ASSERT_NE(instance_, nullptr);
    // Only the stream calls from here on.
    ClearLog();
  }

  // Built anew for each stream, so a test can change a field, such as give_up or on_finished,
  // without touching other streams. on_finished captures the fixture, which therefore has to
  // outlive the streams.
  NPAPIStream::Environment Environment() {
    NPAPIStream::Environment environment;
    environment.queue = queue_.get();
    environment.session_text = session_;
    environment.registry = &helperRegistry_;
    // A promise takes one value, and a second set_value throws, so two finishing streams must not
    // share one promise.
    environment.on_finished = [this](int32_t id) { finished_.set_value(id); };
    environment.retry_period = std::chrono::milliseconds(2);
    return environment;
  }

  // The engine's side of one response.
  bool PublishHeaders(int32_t id, const std::string& text) {
    headers_ = std::make_unique<DataSegment>(0, &engineRegistry_);
    // The names are made from the session and the id, so the stream finds these objects only when
    // it is opened with the same id.
    const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentHttpInfo, session_, id);
    const auto object = InstanceObjectName(InstanceObject::kSharedBufferHttpInfo, session_, id);
    // One byte more than the text, for the terminating zero added to the payload below.
    if (!headers_->Create(segment->view(), object->view(), text.size() + 1)) return false;
    std::vector<uint8_t> payload(text.begin(), text.end());
    payload.push_back(0);
    return headers_->CopyIn(payload);
  }
  bool OpenBody(int32_t id, int32_t total) {
    body_ = std::make_unique<DataStream>(0, &engineRegistry_);
    const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session_, id);
    const auto object = InstanceObjectName(InstanceObject::kSharedBufferHttpData, session_, id);
    // 16384 is the channel's size and also the bound that the whole reads case puts on one write.
    // The total announced here is what the plug-in sees as end= in NPP_NewStream.
    return body_->OpenForWriting(segment->view(), object->view(), 16384, total);
  }
  // Only queues the bytes, so a body larger than the channel can be handed over in one call. With
  // end false the caller has to queue the end itself.
  void WriteBody(const std::vector<uint8_t>& bytes, bool end) {
    body_->QueueWrite(DataStreamIOState::ForWrite(bytes, nullptr));
    if (end) body_->QueueEnd(DataStreamIOState::ForEnd(nullptr));
  }
  // Either side may be absent, as in the open failure cases. The objects stay in their members
  // until they are replaced or reset.
  void RemoveEngineSide() {
    if (body_) body_->Destroy();
    if (headers_) headers_->Release();
  }

  // Opens a relayed stream on the queue; null when it did not open.
  NPAPIStream* OpenRelayed(int32_t id, void* notify) {
    // A stream that fails to open is still owned by the unique_ptr and dies on the queue. One that
    // opened is given up to the caller, whose reference EndFromEngine later releases.
    return OnQueue([&]() -> NPAPIStream* {
      auto stream =
          std::make_unique<NPAPIStream>(instance_->handle(), &plugin_, notify, Environment());
      if (!stream->OpenRelayed(id, "http://movies.test/body", "application/octet-stream")) {
        return nullptr;
      }
      return stream.release();
    });
  }
  // The bridge end's release on kMsgStreamEnd.
  void EndFromEngine(NPAPIStream* stream, NPReason reason, int32_t total) {
    // The status has to be set first, because Release may free the stream. The caller must not use
    // the pointer after this.
    OnQueue([&] {
      stream->SetEndStatus(reason, total);
      stream->Release();
      return 0;
    });
  }
  // A future can be taken from a promise only once, so call this once for each finished_. It gives
  // false for a timeout and for a wrong id alike.
  bool WaitFinished(int32_t id) {
    auto future = finished_.get_future();
    if (future.wait_for(kNpapiStreamPatience) != std::future_status::ready) return false;
    return future.get() == id;
  }
  NpapiStreamSeen Seen() const { return NpapiStreamParse(Log()); }

  SharedDataRegistry engineRegistry_;
  SharedDataRegistry helperRegistry_;
  std::unique_ptr<DataSegment> headers_;
  std::unique_ptr<DataStream> body_;
  std::promise<int32_t> finished_;
};

// Writes header text the way the plug-in logs it, so 'H' becomes 48. The unsigned char keeps bytes
// above 127 from giving a negative index.
std::string NpapiStreamHex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST_F(NpapiStreamTest, RelayedBodyReachesThePluginByteExact) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> params;
    // A bound on the length offered, compared with largestWrite.
    int32_t most;  // the largest write the plug-in may see
  };
  const Case cases[] = {
      {"100 bytes a call", {{"maxwrite", "100"}}, 100},
      {"100 a call after 10 not ready", {{"maxwrite", "100"}, {"notready", "10"}}, 100},
      {"3 negative answers first", {{"maxwrite", "1000"}, {"negative", "3"}}, 1000},
      {"whole reads", {}, 16384},
  };
  // Each case takes a new id and so new object names, and cannot meet leftovers of the case
  // before.
  int32_t id = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case used up the old promise; a new one is needed before the next stream can
    // finish.
    finished_ = std::promise<int32_t>();
    MakeInstance(c.params);
    // 40000 bytes are more than two fills of the 16384-byte channel, so the body has to be read
    // while it is still being written.
    const std::vector<uint8_t> body = NpapiStreamPattern(40000);
    ASSERT_TRUE(PublishHeaders(id, kNpapiStreamHeaders));
    ASSERT_TRUE(OpenBody(id, 40000));
    NPAPIStream* stream = OpenRelayed(id, reinterpret_cast<void*>(uintptr_t{77}));
    ASSERT_NE(stream, nullptr);
    WriteBody(body, true);
    // The engine's end can arrive while the body is still being delivered. It must not cut the
    // delivery short, so all 40000 bytes are expected below.
    EndFromEngine(stream, NPRES_DONE, 40000);
    ASSERT_TRUE(WaitFinished(id));
    const NpapiStreamSeen seen = Seen();
    EXPECT_TRUE(seen.contiguous);
    EXPECT_LE(seen.largestWrite, c.most);
    EXPECT_EQ(seen.bytes, body);
    // The header text has no length, so end=40000 must have come through the body channel. 77 is
    // the notify pointer, handed through unchanged.
    EXPECT_EQ(seen.newStream,
              "NPP_NewStream url=http://movies.test/body end=40000 seekable=0 stype=1 "
              "headers=null notify=77");
    EXPECT_EQ(seen.urlNotify, "NPP_URLNotify url=http://movies.test/body reason=0 notify=77");
    // The headers are null in the NPP_NewStream line but complete here, as hex digits.
    EXPECT_EQ(seen.destroy,
              "NPP_DestroyStream reason=0 headers=" + NpapiStreamHex(kNpapiStreamHeaders));
    ASSERT_GE(seen.calls.size(), 2u);
    // The notification comes before the stream is destroyed, and nothing follows the destroy.
    EXPECT_EQ(seen.calls[seen.calls.size() - 2], "NPP_URLNotify");
    EXPECT_EQ(seen.calls.back(), "NPP_DestroyStream");
    RemoveEngineSide();
    // Assigning a new instance in MakeInstance would create it before the old one dies. The reset
    // keeps the two apart, and ClearLog then removes the old NPP_Destroy line.
    instance_.reset();
    ++id;
  }
}

TEST_F(NpapiStreamTest, EndsWithTheRightReason) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> params;
    int32_t bodyLength;
    bool abortAtStart;  // the bridge end's abort of an error response
    NPReason engineReason;
    // The total the engine claims to have relayed, which may differ from the bytes actually sent.
    int32_t reportedLength;
    NPReason told;
  };
  // The stream reports success only if the engine did, the bytes it counted arrived and the
  // plug-in took them. With 300 sent and 600 reported, NPRES_DONE turns into a network error. An
  // answer of 100000 to a shorter write counts as all of it taken, not as a failure.
  const Case cases[] = {
      {"empty 200", {}, 0, false, NPRES_DONE, 0, NPRES_DONE},
      {"empty 404: the engine's failure wins",
       {},
       0,
       true,
       NPRES_NETWORK_ERR,
       0,
       NPRES_NETWORK_ERR},
      {"a failure reported after part of the body",
       {},
       300,
       false,
       NPRES_NETWORK_ERR,
       300,
       NPRES_NETWORK_ERR},
      {"relayed bytes that never came", {}, 300, false, NPRES_DONE, 600, NPRES_NETWORK_ERR},
      {"write refused", {{"writeanswer", "0"}}, 300, false, NPRES_DONE, 300, NPRES_NETWORK_ERR},
      {"write negative", {{"writeanswer", "-5"}}, 300, false, NPRES_DONE, 300, NPRES_NETWORK_ERR},
      {"write answers more than given",
       {{"writeanswer", "100000"}},
       300,
       false,
       NPRES_DONE,
       300,
       NPRES_DONE},
  };
  int32_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    finished_ = std::promise<int32_t>();
    MakeInstance(c.params);
    ASSERT_TRUE(PublishHeaders(id, kNpapiStreamHeaders));
    ASSERT_TRUE(OpenBody(id, c.bodyLength));
    NPAPIStream* stream = OpenRelayed(id, nullptr);
    ASSERT_NE(stream, nullptr);
    // The abort comes before the body's end is queued, so the failure is known before the empty
    // body completes.
    if (c.abortAtStart) EndFromEngine(stream, c.engineReason, 0);
    if (c.bodyLength > 0) WriteBody(NpapiStreamPattern(static_cast<size_t>(c.bodyLength)), false);
    // The end is queued apart from the bytes, so an empty body, for which nothing is written, is
    // still closed.
    body_->QueueEnd(DataStreamIOState::ForEnd(nullptr));
    // The future is taken once and kept, since it is used for both the early check and the final
    // wait; WaitFinished would ask the promise for it a second time.
    auto finished = finished_.get_future();
    if (!c.abortAtStart) {
      // Whatever the delivery did, nothing is finished before the engine's end.
      OnQueue([] { return 0; });
      // A wait of zero seconds only polls: the stream must still be waiting for the engine, even
      // when the plug-in has already refused a write.
      EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
      EndFromEngine(stream, c.engineReason, c.reportedLength);
    }
    ASSERT_EQ(finished.wait_for(kNpapiStreamPatience), std::future_status::ready);
    EXPECT_EQ(finished.get(), id);
    const NpapiStreamSeen seen = Seen();
    EXPECT_EQ(seen.urlNotify, "");  // no notify data
    // "NPP_DestroyStream reason=" has 25 characters, and one digit and a space make 27. The space
    // keeps a longer number from passing as this one.
    EXPECT_EQ(seen.destroy.substr(0, 27),
              "NPP_DestroyStream reason=" + std::to_string(c.told) + " ");
    RemoveEngineSide();
    instance_.reset();
    ++id;
  }
}

// A million negative answers at a retry period of 2 ms would last over half an hour, so within the
// wait only give_up can end this stream.
TEST_F(NpapiStreamTest, NegativeAnswersForTooLongEndTheStream) {
  MakeInstance({{"negative", "1000000"}});
  ASSERT_TRUE(PublishHeaders(60, kNpapiStreamHeaders));
  ASSERT_TRUE(OpenBody(60, 100));
  NPAPIStream* stream = OnQueue([&]() -> NPAPIStream* {
    NPAPIStream::Environment environment = Environment();
    environment.give_up = std::chrono::milliseconds(30);
    auto made = std::make_unique<NPAPIStream>(instance_->handle(), &plugin_, nullptr,
                                              std::move(environment));
    return made->OpenRelayed(60, "http://movies.test/body", "text/plain") ? made.release()
                                                                          : nullptr;
  });
  ASSERT_NE(stream, nullptr);
  WriteBody(NpapiStreamPattern(100), true);
  // The engine reports full success, yet the plug-in is told reason 1 because it never took a
  // byte.
  EndFromEngine(stream, NPRES_DONE, 100);
  ASSERT_TRUE(WaitFinished(60));
  const NpapiStreamSeen seen = Seen();
  EXPECT_TRUE(seen.bytes.empty());
  EXPECT_EQ(seen.destroy.substr(0, 27), "NPP_DestroyStream reason=1 ");
  RemoveEngineSide();
}

TEST_F(NpapiStreamTest, OpenFailuresLeaveThePluginUntouched) {
  struct Case {
    const char* what;
    bool headers;
    bool body;
    std::map<std::string, std::string> params;
    // Only the refusal case gets as far as NPP_NewStream; a missing segment or channel has to be
    // noticed before the plug-in is called.
    bool newStreamSeen;
  };
  const Case cases[] = {
      {"no header segment", false, true, {}, false},
      {"no body channel", true, false, {}, false},
      {"the plug-in refuses", true, true, {{"failstream", "1"}}, true},
  };
  int32_t id = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeInstance(c.params);
    if (c.headers) {
      ASSERT_TRUE(PublishHeaders(id, kNpapiStreamHeaders));
    }
    if (c.body) {
      ASSERT_TRUE(OpenBody(id, 10));
    }
    EXPECT_EQ(OpenRelayed(id, nullptr), nullptr);
    const NpapiStreamSeen seen = Seen();
    EXPECT_EQ(!seen.newStream.empty(), c.newStreamSeen);
    // A stream that the plug-in refused, or never heard of, gets no NPP_DestroyStream.
    EXPECT_EQ(seen.destroy, "");
    RemoveEngineSide();
    // The next case may publish only one of the two. Without these resets RemoveEngineSide would
    // then act again on the object left from this case.
    headers_.reset();
    body_.reset();
    instance_.reset();
    ++id;
  }
}

TEST_F(NpapiStreamTest, StreamFromMemoryIsWrittenThenEnded) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> params;
    // The offset of each expected write. An empty list means that NPP_Write was never called.
    std::vector<int32_t> offsets;
    NPReason told;
  };
  // 300 bytes at 100 a call give the offsets 0, 100 and 200. Room for only 2 bytes fails before
  // any write, while a negative answer fails after the first one, at offset 0.
  const Case cases[] = {
      {"100 a time", {{"maxwrite", "100"}}, {0, 100, 200}, NPRES_DONE},
      {"ready for 2: fails", {{"maxwrite", "2"}}, {}, NPRES_NETWORK_ERR},
      {"write negative: fails", {{"writeanswer", "-1"}}, {0}, NPRES_NETWORK_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeInstance(c.params);
    const std::vector<uint8_t> content = NpapiStreamPattern(300);
    OnQueue([&] {
      NPAPIStream::Environment environment = Environment();
      // Nothing waits on finished_ here, and one promise could not serve all the cases.
      environment.on_finished = nullptr;
      NPAPIStream* stream = NPAPIStream::OpenWithData(
          instance_->handle(), &plugin_, std::move(environment), content, "javascript:x",
          "text/plain", reinterpret_cast<void*>(uintptr_t{5}));
      // ASSERT_NE returns without a value and cannot be used in a lambda that returns one, hence
      // EXPECT_NE and the null check.
      EXPECT_NE(stream, nullptr);
      if (stream != nullptr) {
        // The stream has already ended when OpenWithData returns: memory is written in the call
        // itself, with no later queue turn and no engine end to wait for.
        EXPECT_TRUE(stream->ended());
        EXPECT_EQ(stream->reason(), c.told);
        stream->Release();  // the creator's release: freed at the queue's next turn
      }
      return 0;
    });
    // One more turn of the queue lets the released stream be freed before the log is read and the
    // instance goes away.
    OnQueue([] { return 0; });
    const NpapiStreamSeen seen = Seen();
    EXPECT_EQ(seen.offsets, c.offsets);
    if (c.told == NPRES_DONE) {
      EXPECT_EQ(seen.bytes, content);
    }
    // The notification comes on failure too, with the same reason as the destroy call. The headers
    // are null because no response stands behind the data.
    EXPECT_EQ(seen.urlNotify,
              "NPP_URLNotify url=javascript:x reason=" + std::to_string(c.told) + " notify=5");
    EXPECT_EQ(seen.destroy, "NPP_DestroyStream reason=" + std::to_string(c.told) + " headers=null");
    instance_.reset();
  }
}

}  // namespace
}  // namespace tesselo
