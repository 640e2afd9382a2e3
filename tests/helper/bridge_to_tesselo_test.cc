// The helper's end of the bridge in this process: Run on a thread of the
// test (the helper's main thread), the engine's side played by a receiver
// of the test over the same session.
#include "helper/bridge_to_tesselo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "helper/thread_queue_helper.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/peer_probe.h"
#include "host/helper_session_fixture.h"

namespace tesselo {
namespace {

using testing_support::HelperSessionTest;
using testing_support::RecordingDelegate;

class BridgeToTesseloTest : public HelperSessionTest {};

TEST_F(BridgeToTesseloTest, KeepsValuesAgentAndRequestIds) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  RecordingDelegate engine;
  engine.EndOnKind(kMsgHelperExiting);
  // The "helper" is this process: its descriptor never becomes readable.
  HelperReceiver receiver(channel, PidfdPeerProbe::ForChild(getpid()), &engine);
  ASSERT_TRUE(receiver.Start());
  channel.reset();

  auto queue = std::make_unique<ThreadQueueHelperLinux>();
  BridgeToTesselo::Options options;
  options.engine_is_parent = false;
  BridgeToTesselo bridge(queue.get(), options);
  BridgeToTesselo::RunResult result = BridgeToTesselo::RunResult::kNoSession;
  std::thread helper_main([&] { result = bridge.Run(session); });

  EXPECT_EQ(bridge.GetInstanceValue(5, 3), 0);
  receiver.Send(EncodeSetUserAgent("Agent/2.0"));
  receiver.Send(EncodeSetInstanceValue({5, 3, int64_t{0x100000007}}));
  receiver.Send(EncodeSetInstanceValue({5, 4, -2}));
  // Answered after the values were stored: the worker runs in order.
  receiver.Send(MakeInstanceMessage(kMsgDestroyInstance, 5));
  ASSERT_EQ(engine.WaitForMessages(1).size(), 1u);
  EXPECT_EQ(bridge.GetUserAgent(), "Agent/2.0");
  EXPECT_EQ(bridge.GetInstanceValue(5, 3), 7);
  EXPECT_EQ(bridge.GetInstanceValue(5, 4), -2);
  EXPECT_EQ(bridge.GetInstanceValue(6, 3), 0);

  // Requests are numbered from 0 for the whole run; an instance's first is
  // its movie. Another thread reaches the engine only through the queue.
  std::thread([&] {
    bridge.QueueOutgoing([&] {
      EXPECT_TRUE(bridge.RequestUrl(8, kRequestMethodGet, "http://movies.test/a.swf", {'x'}, 1));
      EXPECT_TRUE(bridge.RequestUrl(8, kRequestMethodPost, "http://movies.test/b", {'y'}, 2));
      EXPECT_TRUE(bridge.RequestUrl(9, kRequestMethodGet, "http://movies.test/c", {}, 3));
      bridge.OpenUrl(8, "http://movies.test/page", true, true);
    });
  }).join();
  const std::vector<HelperMessage> seen = engine.WaitForMessages(5);
  ASSERT_EQ(seen.size(), 5u);
  const auto first = DecodeUrlRequest(seen[1]);
  const auto second = DecodeUrlRequest(seen[2]);
  const auto third = DecodeUrlRequest(seen[3]);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->request_id, 0);
  EXPECT_TRUE(first->body.empty());  // a body travels only with POST
  EXPECT_EQ(second->request_id, 1);
  EXPECT_EQ(second->body, std::vector<uint8_t>{'y'});
  EXPECT_EQ(third->request_id, 2);
  EXPECT_EQ(bridge.GetMovieRequest(8), 0);
  EXPECT_EQ(bridge.GetMovieRequest(9), 2);
  EXPECT_EQ(DecodeOpenUrl(seen[4]), (OpenUrlFields{8, "http://movies.test/page", true, true}));

  receiver.Send(MakeHeadOnlyMessage(kMsgShutdown));
  helper_main.join();
  EXPECT_EQ(result, BridgeToTesselo::RunResult::kShutdown);
  EXPECT_EQ(engine.WaitForMessages(6).back().kind(), kMsgHelperExiting);
  EXPECT_EQ(engine.WaitForEnd(), SessionEnd::kEndedByDelegate);
  // Once the loop stopped, queued work is dropped and the queue ended.
  bridge.QueueOutgoing([] { ADD_FAILURE() << "ran after the loop stopped"; });
  EXPECT_FALSE(queue->Post([] {}));
  receiver.Stop();
  // Its worker's last pass may still run the bridge's work: joined first.
  queue.reset();
}

}  // namespace
}  // namespace tesselo
