// TesseloHelper as the engine runs it: a real child of the test with the
// interposer preloaded, its session's objects made by the test playing the
// engine (a receiver of the engine's side, or no reader at all).
#include <gtest/gtest.h>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/sync/named_condition.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_receiver.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/peer_probe.h"
#include "host/flashbridge/ipc/shared_data_registry.h"
#include "host/helper_session_fixture.h"
#include "support/child_process.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::RecordingDelegate;
using testing_support::RunChild;
using testing_support::RunningChild;

constexpr char kHelperProgram[] = VISTRAMA_TESSELO_HELPER;
constexpr char kMissingIdText[] = "Missing the TesseloHelper id\n";
constexpr char kNotOnItsOwnText[] =
    "\nTesseloHelper:\nThis application is for use with the Tesselo application.\nIt does not "
    "run on its own.\n\n";

// The helper's environment as the engine gives it: the interposer preloaded,
// and a watchdog period short enough for a test.
std::map<std::string, std::string> HelperProgramEnvironment() {
  return {{"LD_PRELOAD", VISTRAMA_INTERPOSER_LIBRARY}, {"VISTRAMA_HELPER_WATCHDOG_MS", "200"}};
}

// Waits, as a failure guard only, until `done` holds.
template <class Predicate>
bool HelperProgramWaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// The six objects of `session` made as another protocol would make them:
// queues of records of 100 bytes.
void MakeSessionOfAnotherRecordSize(const std::string& session) {
  namespace bi = boost::interprocess;
  const auto name = [&](SessionObject object) {
    return std::string(SessionObjectName(object, session)->view());
  };
  bi::message_queue(bi::create_only, name(SessionObject::kBridge2HelperQueue).c_str(), 256, 100);
  bi::message_queue(bi::create_only, name(SessionObject::kHelper2BridgeQueue).c_str(), 256, 100);
  bi::named_mutex(bi::create_only, name(SessionObject::kWakeupHelperMutex).c_str());
  bi::named_mutex(bi::create_only, name(SessionObject::kWakeupBridgeMutex).c_str());
  bi::named_condition(bi::create_only, name(SessionObject::kWakeupHelperCondition).c_str());
  bi::named_condition(bi::create_only, name(SessionObject::kWakeupBridgeCondition).c_str());
}

class TesseloHelperTest : public HelperSessionTest {
 protected:
  // The helper started for `session`, whose objects the test made.
  std::unique_ptr<RunningChild> StartHelper(const std::string& session) {
    std::unique_ptr<RunningChild> child =
        RunningChild::Start({kHelperProgram, session}, HelperProgramEnvironment());
    EXPECT_NE(child, nullptr);
    return child;
  }

  // The engine's side of `session` (made before the helper starts),
  // probing `helper`.
  // `watchdog_ms`: the engine's ping period, long enough for a helper that
  // starts slowly (under a sanitizer) to answer its first ping.
  std::unique_ptr<HelperReceiver> StartEngine(std::shared_ptr<HelperChannel> channel,
                                              RunningChild* helper, RecordingDelegate* delegate,
                                              int watchdog_ms = 30000) {
    HelperReceiver::Options options;
    options.watchdog_period = std::chrono::milliseconds(watchdog_ms);
    auto receiver = std::make_unique<HelperReceiver>(
        std::move(channel), PidfdPeerProbe::ForChild(helper->pid()), delegate, options);
    EXPECT_TRUE(receiver->Start());
    return receiver;
  }
};

TEST_F(TesseloHelperTest, CommandLineGivesItsStatusesAndMessages) {
  const std::string foreign = NewSession();
  const std::string other_protocol = NewSession();
  MakeSessionOfAnotherRecordSize(other_protocol);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Row rows[] = {
      {"no argument", {}, 1, kMissingIdText},
      {"two arguments", {foreign, foreign}, 1, kMissingIdText},
      {"not a number", {"12ab"}, 0, ""},
      {"an id no engine made", {foreign}, 0, ""},
      {"queues of another record size", {other_protocol}, 2, kNotOnItsOwnText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> argv = {kHelperProgram};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const ChildResult result = RunChild(argv, HelperProgramEnvironment());
    EXPECT_EQ(result.exit_code, row.status);
    EXPECT_EQ(result.out, row.out);
    // No sanitizer report, no complaint of the preload.
    EXPECT_EQ(result.err, "");
  }
  // The helper only opens: it removed nothing of the other protocol's.
  EXPECT_TRUE(testing_support::Exists(
      testing_support::ShmPathOf(SessionObject::kBridge2HelperQueue, other_protocol)));
  HelperChannel::RemoveNames(other_protocol);
}

TEST_F(TesseloHelperTest, ShutdownIsAnsweredAndPingsGoBothWays) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartHelper(session);
  ASSERT_NE(helper, nullptr);
  RecordingDelegate engine;
  engine.EndOnKind(kMsgHelperExiting);
  std::unique_ptr<HelperReceiver> receiver = StartEngine(channel, helper.get(), &engine, 1000);
  channel.reset();

  // Each side pings the other once a period and answers the other's pings.
  EXPECT_TRUE(HelperProgramWaitUntil([&] {
    const HelperReceiver::Counters counters = receiver->counters();
    return counters.pings_answered >= 1 && counters.pongs_received >= 1;
  }));

  // A frame buffer the helper can open, but no frame semaphores: the
  // instance does not start and is answered as not made. A destroy of an
  // unknown instance is answered false.
  SharedDataRegistry engine_segments;
  const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentBmp, session, 5);
  const auto buffer = InstanceObjectName(InstanceObject::kSharedBufferBmp, session, 5);
  ASSERT_TRUE(engine_segments.Get(16 * 4 * 16 + 8, segment->view(), buffer->view(), 0));
  CreateInstanceFields create;
  create.instance_id = 5;
  create.mime_type = "application/x-shockwave-flash";
  create.movie_url = "http://example.test/movie.swf";
  create.width = 16;
  create.height = 16;
  create.segment_name = std::string(segment->view());
  create.buffer_name = std::string(buffer->view());
  receiver->Send(EncodeSetUserAgent("Agent/1.0"));
  receiver->Send(EncodeCreateInstance(create));
  receiver->Send(MakeInstanceMessage(kMsgDestroyInstance, 77));
  std::vector<HelperMessage> seen = engine.WaitForMessages(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(DecodeInstanceResult(seen[0]), (InstanceResultFields{5, false}));
  EXPECT_EQ(seen[0].kind(), kMsgInstanceCreated);
  EXPECT_EQ(DecodeInstanceResult(seen[1]), (InstanceResultFields{77, false}));
  EXPECT_EQ(seen[1].kind(), kMsgInstanceDestroyed);

  receiver->Send(MakeHeadOnlyMessage(kMsgShutdown));
  seen = engine.WaitForMessages(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].kind(), kMsgHelperExiting);
  EXPECT_EQ(engine.WaitForEnd(), SessionEnd::kEndedByDelegate);
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_FALSE(helper->signaled());
  receiver->Stop();
  engine_segments.Release(segment->view(), true);
}

TEST_F(TesseloHelperTest, QuitEndsTheHelperWithoutAnnouncing) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartHelper(session);
  ASSERT_NE(helper, nullptr);
  RecordingDelegate engine;
  std::unique_ptr<HelperReceiver> receiver = StartEngine(channel, helper.get(), &engine);
  channel.reset();
  // A record answered proves the helper runs before it is told to quit.
  receiver->Send(MakeInstanceMessage(kMsgDestroyInstance, 3));
  ASSERT_EQ(engine.WaitForMessages(1).size(), 1u);
  receiver->Send(MakeHeadOnlyMessage(kMsgQuit));
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_FALSE(helper->signaled());
  EXPECT_EQ(engine.WaitForEnd(), SessionEnd::kPeerExited);
  for (const HelperMessage& message : engine.WaitForMessages(1))
    EXPECT_NE(message.kind(), kMsgHelperExiting);
  receiver->Stop();
}

TEST_F(TesseloHelperTest, EngineThatNeverAnswersEndsTheHelperWith255) {
  const std::string session = NewSession();
  // Objects, but nobody reads or answers on the engine's side.
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  const ChildResult result = RunChild({kHelperProgram, session}, HelperProgramEnvironment());
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // Its pings are what it left in the engine's queue.
  HelperMessage ping;
  EXPECT_EQ(channel->Receive(&ping), ChannelResult::kDone);
  EXPECT_EQ(ping.kind(), kMsgPing);
  channel.reset();
  HelperChannel::RemoveNames(session);
}

}  // namespace
}  // namespace tesselo
