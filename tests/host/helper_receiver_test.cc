// The receiver loop against a real second process: the helper peer, and
// peers that stop reading, hold their mutex, or loop on the queues until
// they are killed.
#include "host/flashbridge/ipc/helper_receiver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "helper_session_fixture.h"
#include "host/flashbridge/ipc/helper_message_fields.h"

namespace tesselo {
namespace {

using std::chrono::milliseconds;
using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::RecordingDelegate;
using testing_support::RunningChild;

class HelperReceiverTest : public HelperSessionTest {
 protected:
  // The engine's side of `session`, probing `peer`.
  std::unique_ptr<HelperReceiver> StartEngine(const std::string& session, RunningChild* peer,
                                              RecordingDelegate* delegate,
                                              HelperReceiver::Options options = {}) {
    std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
    EXPECT_NE(channel, nullptr);
    if (!channel) return nullptr;
    auto receiver = std::make_unique<HelperReceiver>(channel, PidfdPeerProbe::ForChild(peer->pid()),
                                                     delegate, options);
    EXPECT_TRUE(receiver->Start());
    return receiver;
  }

  // Asks the helper peer for its receiver's counters, through the records.
  static std::string AskCounters(HelperReceiver* receiver, RecordingDelegate* delegate,
                                 size_t* seen) {
    receiver->Send(EncodeSetUserAgent("counters"));
    const std::vector<HelperMessage> messages = delegate->WaitForMessages(++*seen);
    if (messages.size() < *seen) return "";
    return DecodeOpenUrl(messages[*seen - 1])->url;
  }
};

// The orderly end: the engine asks the helper to shut down, the helper says
// it exits, the engine's session ends and its names go.
TEST_F(HelperReceiverTest, ShutdownEndsBothSides) {
  const std::string session = NewSession();
  // The helper opens the objects, so they are made before it starts.
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session});
  ASSERT_NE(helper, nullptr);
  RecordingDelegate delegate;
  delegate.EndOnKind(kMsgHelperExiting);
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(helper->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  ASSERT_TRUE(receiver.Send(EncodeSetUserAgent("agent")));
  ASSERT_TRUE(receiver.Send(MakeHeadOnlyMessage(kMsgShutdown)));
  EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kEndedByDelegate);
  const std::vector<HelperMessage> messages = delegate.WaitForMessages(2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(DecodeOpenUrl(messages[0])->url, "agent");
  EXPECT_EQ(messages[1].kind(), kMsgHelperExiting);
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_FALSE(helper->signaled());
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
  EXPECT_FALSE(receiver.Send(EncodeSetUserAgent("too late")));
  EXPECT_TRUE(testing_support::ShmEntriesOf(session).empty());
}

// Each side sends a burst of pings at the other at once; each answers the
// other's pings only after releasing its own mutex, so pings crossing in
// both directions never wait on each other, and every one is answered.
TEST_F(HelperReceiverTest, CrossingPingsAreAllAnswered) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session});
  ASSERT_NE(helper, nullptr);
  RecordingDelegate delegate;
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(helper->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  constexpr int kPings = 100;  // both bursts and their answers fit the 256-record queues
  receiver.Send(EncodeSetUserAgent("ping " + std::to_string(kPings)));
  for (int i = 0; i < kPings; ++i) receiver.Send(MakeHeadOnlyMessage(kMsgPing));
  size_t seen = 0;
  int helper_pings = 0;
  int helper_pongs = 0;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string counters = AskCounters(&receiver, &delegate, &seen);
    ASSERT_EQ(sscanf(counters.c_str(), "pings=%d pongs=%d", &helper_pings, &helper_pongs), 2)
        << counters;
    if (helper_pongs == kPings && receiver.counters().pongs_received == kPings) break;
  }
  EXPECT_EQ(helper_pings, kPings);  // the engine's, answered by the helper
  EXPECT_EQ(helper_pongs, kPings);  // the helper's, answered by the engine
  EXPECT_EQ(receiver.counters().pings_answered, kPings);
  EXPECT_EQ(receiver.counters().pongs_received, kPings);
  EXPECT_FALSE(receiver.HasEnded());
  receiver.Send(MakeHeadOnlyMessage(kMsgShutdown));
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// An engine that stops answering: the helper's watchdog ends it with status
// -1 (255).
TEST_F(HelperReceiverTest, HelperEndsItselfWhenTheEngineStopsAnswering) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session, "20"});
  ASSERT_NE(helper, nullptr);
  const std::vector<std::string> lines = ReadAllLines(helper.get());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("end peer unresponsive", 0), 0u) << lines.back();
  EXPECT_EQ(helper->Wait(kPatience), 255);
  HelperChannel::RemoveNames(session);
}

// kMsgQuit sent to itself ends the engine's session, and the helper is
// killed.
TEST_F(HelperReceiverTest, QuitSentToSelfEndsTheSessionAndKillsTheHelper) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session});
  ASSERT_NE(helper, nullptr);
  RecordingDelegate delegate;
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(helper->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  ASSERT_TRUE(receiver.SendToSelf(MakeHeadOnlyMessage(kMsgQuit)));
  EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kQuit);
  EXPECT_EQ(helper->Wait(kPatience), -1);
  EXPECT_TRUE(helper->signaled());
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// Records of unknown or foreign kinds, with refused fields or about unknown
// instances reach no delegate, and the loop goes on.
TEST_F(HelperReceiverTest, GarbageAndUnknownInstancesAreDropped) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session});
  ASSERT_NE(helper, nullptr);
  RecordingDelegate delegate;
  delegate.TreatAsUnknown(7);
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(helper->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());

  HelperMessage unterminated(kMsgCreateInstance, 9);
  for (size_t i = 8; i < 264; ++i) unterminated.SetUint8(i, 'x');
  HelperMessage long_body = *EncodeUrlRequest({9, 1, kRequestMethodPost, "u", {}, 0});
  long_body.SetInt32(2112, 5000);
  for (const HelperMessage& garbage : {
           HelperMessage(999, 1),                   // unknown kind
           HelperMessage(-1, 1),                    // unknown kind
           MakeHeadOnlyMessage(kMsgHelperExiting),  // the engine's kind
           unterminated,                            // a text without its NUL
           long_body,                               // a body past the record
           EncodeSetInstanceValue({55, 3, 1}),      // an instance the helper does not know
           MakeInstanceMessage(kMsgDestroyInstance, 56),
       }) {
    ASSERT_TRUE(receiver.Send(garbage));
  }
  // Instances 7 and 8 are made; the engine's side knows only 8.
  ASSERT_TRUE(receiver.Send(EncodeCreateInstance({7, "m", "u", 1, 1, "s", "b", false})));
  ASSERT_TRUE(receiver.Send(EncodeCreateInstance({8, "m", "u", 1, 1, "s", "b", false})));
  size_t seen = 0;
  const std::vector<HelperMessage> created = delegate.WaitForMessages(1);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(DecodeInstanceResult(created[0]), (InstanceResultFields{8, true}));
  seen = 1;
  EXPECT_EQ(AskCounters(&receiver, &delegate, &seen), "pings=0 pongs=0 dropped=7");
  EXPECT_EQ(receiver.counters().dropped, 1);  // the answer about instance 7
  receiver.Send(MakeHeadOnlyMessage(kMsgShutdown));
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// A helper that opens everything and then never reads: the engine's sends
// fill its queue, which ends the session and kills the helper.
TEST_F(HelperReceiverTest, PeerThatStopsReadingIsKilledWhenItsQueueFills) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> stalled = StartPeer({"stall", session});
  ASSERT_NE(stalled, nullptr);
  RecordingDelegate delegate;
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(stalled->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  for (int i = 0; i < 300; ++i) {
    if (!receiver.Send(EncodeSetUserAgent("record " + std::to_string(i)))) break;
  }
  EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kPeerNotReading);
  EXPECT_EQ(stalled->Wait(kPatience), -1);
  EXPECT_TRUE(stalled->signaled());
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// A helper that keeps its own wake-up mutex: the engine's send gives up at
// the lock timeout (one second), marks it broken and only then kills it.
TEST_F(HelperReceiverTest, PeerHoldingItsMutexIsGivenUpOnWithinTheLockTimeout) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> holder = StartPeer({"hold", session}, "holding");
  ASSERT_NE(holder, nullptr);
  RecordingDelegate delegate;
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(holder->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  ASSERT_TRUE(receiver.Send(EncodeSetUserAgent("agent")));
  EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kPeerHoldsMutex);
  EXPECT_EQ(holder->Wait(kPatience), -1);
  EXPECT_TRUE(holder->signaled());
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// A helper killed while it holds its wake-up mutex leaves it taken for ever.
// A send without a probe gives up at the lock timeout; with the probe the
// receiver finds the helper gone before it tries.
TEST_F(HelperReceiverTest, PeerKilledHoldingItsMutexDoesNotHoldUpTheSender) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> holder = StartPeer({"hold", session}, "holding");
  ASSERT_NE(holder, nullptr);
  std::unique_ptr<PidfdPeerProbe> probe = PidfdPeerProbe::ForChild(holder->pid());
  ASSERT_NE(probe, nullptr);
  holder->Kill(SIGKILL);
  EXPECT_EQ(holder->Wait(kPatience), -1);
  EXPECT_EQ(channel->SendToPeer(EncodeSetUserAgent("agent"), std::chrono::seconds(1)),
            ChannelResult::kPeerMutexTimeout);

  RecordingDelegate delegate;
  HelperReceiver receiver(channel, std::move(probe), &delegate);
  ASSERT_TRUE(receiver.Start());
  ASSERT_TRUE(receiver.Send(EncodeSetUserAgent("agent")));
  EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kPeerExited);
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

// A peer killed wherever it is in the shared objects: holding the engine's
// mutex (as inside each of its sends), holding its own, notifying the
// engine's condition without pause, or asleep on its own condition. The
// engine's session ends by itself, its names go, and its thread is never
// given up on.
TEST_F(HelperReceiverTest, PeerKilledInsideTheSharedObjectsEndsTheSessionAndNothingBlocks) {
  struct Row {
    const char* mode;
    const char* ready;
  };
  const Row rows[] = {
      {"hold-engine", "holding"}, {"hold", "holding"}, {"ring", "ringing"}, {"helper", "open"}};
  for (const Row& row : rows) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(std::string(row.mode) + " round " + std::to_string(round));
      const std::string session = NewSession();
      std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
      ASSERT_NE(channel, nullptr);
      std::unique_ptr<RunningChild> peer = StartPeer({row.mode, session}, row.ready);
      ASSERT_NE(peer, nullptr);
      RecordingDelegate delegate;
      HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(peer->pid()), &delegate);
      ASSERT_TRUE(receiver.Start());
      channel.reset();
      peer->Kill(SIGKILL);
      EXPECT_EQ(peer->Wait(kPatience), -1);
      // Sends to the dead peer, its condition notified included.
      EXPECT_TRUE(receiver.Send(EncodeSetUserAgent("agent")));
      // A mutex it died holding is told apart from one a live peer keeps.
      EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kPeerExited);
      EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
      EXPECT_TRUE(testing_support::ShmEntriesOf(session).empty());
    }
  }
}

// A peer looping on queue calls without the mutexes, draining the engine's
// pings and filling its queue, never answers: each round the watchdog ends
// the session, and only then is the peer killed, so however its death leaves
// the queues' own locks the engine never touches them again and never
// blocks.
TEST_F(HelperReceiverTest, FloodingPeerIsKilledByTheWatchdogAndNothingBlocks) {
  HelperReceiver::Options options;
  options.watchdog_period = milliseconds(20);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::string session = NewSession();
    std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
    ASSERT_NE(channel, nullptr);
    std::unique_ptr<RunningChild> flood = StartPeer({"flood", session}, "flooding");
    ASSERT_NE(flood, nullptr);
    RecordingDelegate delegate;
    HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(flood->pid()), &delegate, options);
    ASSERT_TRUE(receiver.Start());
    EXPECT_EQ(delegate.WaitForEnd(), SessionEnd::kPeerUnresponsive);
    EXPECT_EQ(flood->Wait(kPatience), -1);
    EXPECT_TRUE(flood->signaled());
    ASSERT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
    EXPECT_GT(receiver.counters().dropped, 0);
  }
}

// The same peer killed by someone else at any moment of its loop: a receiver
// thread caught in a queue lock the peer died holding is given up on at its
// deadline (it keeps its handles; the names go anyway), one that was not
// ends by itself; either way a new session then works.
TEST_F(HelperReceiverTest, FloodingPeerKilledByAThirdPartyIsContained) {
  int abandoned = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::string session = NewSession();
    std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
    ASSERT_NE(channel, nullptr);
    std::unique_ptr<RunningChild> flood = StartPeer({"flood", session}, "flooding");
    ASSERT_NE(flood, nullptr);
    RecordingDelegate delegate;
    auto receiver = std::make_unique<HelperReceiver>(
        channel, PidfdPeerProbe::ForChild(flood->pid()), &delegate);
    ASSERT_TRUE(receiver->Start());
    // Killed while the receiver is busy taking its records.
    EXPECT_GE(delegate.WaitForMessages(3).size(), 3u);
    flood->Kill(SIGKILL);
    EXPECT_EQ(flood->Wait(kPatience), -1);
    const HelperReceiver::StopResult result = receiver->Stop(std::chrono::seconds(1));
    if (result == HelperReceiver::StopResult::kAbandoned) {
      ++abandoned;
    } else {
      EXPECT_TRUE(receiver->HasEnded());
    }
    receiver.reset();
    EXPECT_TRUE(testing_support::ShmEntriesOf(session).empty());
  }
  RecordProperty("abandoned", abandoned);

  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  std::unique_ptr<RunningChild> helper = StartPeer({"helper", session});
  ASSERT_NE(helper, nullptr);
  RecordingDelegate delegate;
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(helper->pid()), &delegate);
  ASSERT_TRUE(receiver.Start());
  receiver.Send(EncodeSetUserAgent("after the floods"));
  const std::vector<HelperMessage> messages = delegate.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(DecodeOpenUrl(messages[0])->url, "after the floods");
  receiver.Send(MakeHeadOnlyMessage(kMsgShutdown));
  EXPECT_EQ(helper->Wait(kPatience), 0);
  EXPECT_EQ(receiver.Stop(), HelperReceiver::StopResult::kStopped);
}

}  // namespace
}  // namespace tesselo
