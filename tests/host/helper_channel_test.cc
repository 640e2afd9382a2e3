// The six objects of a session and the transport over them, with the peer
// program as the helper: a second process on real /dev/shm objects.
#include "host/flashbridge/ipc/helper_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "helper_session_fixture.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/shared_wakeup.h"

namespace tesselo {
namespace {

using testing_support::Exists;
using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::RunningChild;
using testing_support::ShmPathOf;

constexpr auto kLockTimeout = std::chrono::seconds(1);

class HelperChannelTest : public HelperSessionTest {
 protected:
  // Runs the helper on `session` to its end and answers what it printed.
  std::vector<std::string> RunHelperToItsEnd(const std::string& session,
                                             const std::string& known = "") {
    std::vector<std::string> args = {"helper", session, "-"};
    if (!known.empty()) args.push_back(known);
    std::unique_ptr<RunningChild> helper = StartPeer(args);
    if (!helper) return {};
    std::vector<std::string> lines = ReadAllLines(helper.get());
    EXPECT_EQ(helper->Wait(kPatience), 0);
    return lines;
  }

  static std::vector<HelperMessage> ReceiveAll(HelperChannel* channel) {
    std::vector<HelperMessage> messages;
    HelperMessage message;
    while (channel->Receive(&message) == ChannelResult::kDone) messages.push_back(message);
    return messages;
  }
};

InstanceEventFields EventAt(int16_t v) {
  InstanceEventFields event;
  event.instance_id = 1;
  event.event.where_v = v;
  return event;
}

// Records that wait in the helper's queue come out priority 2 (input
// events) first, then in sending order.
TEST_F(HelperChannelTest, WaitingRecordsComeOutPriorityFirstThenInSendingOrder) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  // All sent before the helper runs, so all of them wait.
  for (const HelperMessage& message : {
           EncodeSetUserAgent("a1"),
           EncodeStreamEnd({200, 1, 10}),
           EncodeSetInstanceValue({1, 3, 99}),
           EncodeInstanceEvent(EventAt(1)),
           EncodeSetUserAgent("a2"),
           EncodeInstanceEvent(EventAt(2)),
           MakeHeadOnlyMessage(kMsgShutdown),
       }) {
    ASSERT_EQ(channel->SendToPeer(message, kLockTimeout), ChannelResult::kDone);
  }
  const std::vector<std::string> expected = {
      "got 6 1",  "event 1 0",
      "got 6 1",  "event 2 0",
      "got 8 -1", "got 5 0",
      "got 7 1",  "got 8 -1",
      "got 1 0",  "end ended by delegate received=7 dropped=0 pings=0 pongs=0",
  };
  EXPECT_EQ(RunHelperToItsEnd(session, "1"), expected);
  // Its answers, in its order: the two agents echoed, then its exit.
  const std::vector<HelperMessage> answers = ReceiveAll(channel.get());
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(DecodeOpenUrl(answers[0])->url, "a1");
  EXPECT_EQ(DecodeOpenUrl(answers[1])->url, "a2");
  EXPECT_EQ(answers[2].kind(), kMsgHelperExiting);
  HelperChannel::RemoveNames(session);
}

// Records cross whole, 6224 bytes, every field as sent.
TEST_F(HelperChannelTest, RecordsCrossWholeBothWays) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
  ASSERT_NE(channel, nullptr);
  CreateInstanceFields create;
  create.instance_id = 7;
  create.mime_type = "application/x-movie";
  create.movie_url = "http://h/" + std::string(2086, 'm');  // 2095 bytes, the most a URL takes
  create.width = 640;
  create.height = 480;
  create.segment_name = "SharedSegmentBmp-" + session + "-7";
  create.buffer_name = "SharedBufferBmp-" + session + "-7";
  create.transparent = true;
  const std::string agent(1023, 'a');
  ASSERT_EQ(channel->SendToPeer(EncodeCreateInstance(create), kLockTimeout), ChannelResult::kDone);
  ASSERT_EQ(channel->SendToPeer(EncodeSetUserAgent(agent), kLockTimeout), ChannelResult::kDone);
  ASSERT_EQ(channel->SendToPeer(MakeHeadOnlyMessage(kMsgShutdown), kLockTimeout),
            ChannelResult::kDone);

  const std::vector<std::string> lines = RunHelperToItsEnd(session);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "create application/x-movie|" + create.movie_url + "|640|480|" +
                          create.segment_name + "|" + create.buffer_name + "|1");
  const std::vector<HelperMessage> answers = ReceiveAll(channel.get());
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].bytes(), EncodeInstanceCreated({7, true}).bytes());
  EXPECT_EQ(answers[1].bytes(), EncodeOpenUrl({0, agent, false, false}).bytes());
  EXPECT_EQ(answers[2].bytes(), MakeHeadOnlyMessage(kMsgHelperExiting).bytes());
  HelperChannel::RemoveNames(session);
}

// Every object is the user's alone, named after a random session; ending
// one session leaves another's objects as they were.
TEST_F(HelperChannelTest, ObjectsAreOwnerOnlyAndSessionsDoNotMeet) {
  const std::string first = NewSession();
  const std::string second = NewSession();
  ASSERT_NE(first, second);
  std::shared_ptr<HelperChannel> first_channel = HelperChannel::Create(first);
  std::shared_ptr<HelperChannel> second_channel = HelperChannel::Create(second);
  ASSERT_NE(first_channel, nullptr);
  ASSERT_NE(second_channel, nullptr);
  std::map<std::string, ino_t> second_inodes;
  for (const std::string& session : {first, second}) {
    for (const SessionObject object : kSessionObjects) {
      const std::string path = ShmPathOf(object, session);
      SCOPED_TRACE(path);
      EXPECT_EQ(path.substr(path.size() - session.size() - 1), "-" + session);
      struct stat info;
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      EXPECT_EQ(info.st_uid, geteuid());
      if (session == second) second_inodes[path] = info.st_ino;
    }
  }

  ASSERT_EQ(first_channel->SendToPeer(MakeHeadOnlyMessage(kMsgShutdown), kLockTimeout),
            ChannelResult::kDone);
  EXPECT_FALSE(RunHelperToItsEnd(first).empty());
  HelperChannel::RemoveNames(first);
  for (const SessionObject object : kSessionObjects) {
    EXPECT_FALSE(Exists(ShmPathOf(object, first)));
    struct stat info;
    const std::string path = ShmPathOf(object, second);
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_ino, second_inodes[path]) << path;
  }
  // The second session is untouched: its helper still meets its records.
  ASSERT_EQ(second_channel->SendToPeer(MakeHeadOnlyMessage(kMsgShutdown), kLockTimeout),
            ChannelResult::kDone);
  const std::vector<std::string> lines = RunHelperToItsEnd(second);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "got 1 0");
  HelperChannel::RemoveNames(second);
}

// The helper opens all six or gives up, and it never creates or removes a
// name.
TEST_F(HelperChannelTest, HelperGivesUpWhenOneOfTheSixIsMissing) {
  for (const SessionObject object : kSessionObjects) {
    const std::string session = NewSession();
    SCOPED_TRACE(ShmPathOf(object, session));
    std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(unlink(ShmPathOf(object, session).c_str()), 0);
    std::unique_ptr<RunningChild> helper =
        RunningChild::Start({VISTRAMA_BRIDGE_IPC_PEER, "helper", session});
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->ReadLine(kPatience), std::nullopt);
    EXPECT_EQ(helper->Wait(kPatience), 3);
    for (const SessionObject other : kSessionObjects)
      EXPECT_EQ(Exists(ShmPathOf(other, session)), other != object);
    HelperChannel::RemoveNames(session);
  }
}

// Session 0 names every object with "-0", and the helper uses its argument
// as it is: "00" is another session.
TEST_F(HelperChannelTest, SessionZeroGivesNamesEndingInDashZero) {
  UseSession("0");
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create("0");
  ASSERT_NE(channel, nullptr);
  for (const SessionObject object : kSessionObjects) {
    const std::string path = ShmPathOf(object, "0");
    EXPECT_EQ(path.substr(path.size() - 2), "-0");
    EXPECT_TRUE(Exists(path)) << path;
  }
  std::unique_ptr<RunningChild> other =
      RunningChild::Start({VISTRAMA_BRIDGE_IPC_PEER, "helper", "00"});
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Wait(kPatience), 3);
  ASSERT_EQ(channel->SendToPeer(MakeHeadOnlyMessage(kMsgShutdown), kLockTimeout),
            ChannelResult::kDone);
  const std::vector<std::string> lines = RunHelperToItsEnd("0");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "got 1 0");
  HelperChannel::RemoveNames("0");
}

// What a crashed session left under the names is removed before creating; a
// name that cannot be removed fails the creation, which leaves none of the
// names behind.
TEST_F(HelperChannelTest, StaleObjectsAreReplacedAndAStubbornOneFails) {
  const std::string session = NewSession();
  std::shared_ptr<HelperChannel> stale = HelperChannel::Create(session);
  ASSERT_NE(stale, nullptr);
  ASSERT_EQ(stale->SendToPeer(EncodeSetUserAgent("stale"), kLockTimeout), ChannelResult::kDone);
  stale.reset();  // as a crash would: the names stay
  ASSERT_TRUE(Exists(ShmPathOf(SessionObject::kBridge2HelperQueue, session)));
  std::shared_ptr<HelperChannel> fresh = HelperChannel::Create(session);
  ASSERT_NE(fresh, nullptr);
  std::shared_ptr<HelperChannel> helper_side = HelperChannel::Open(session);
  ASSERT_NE(helper_side, nullptr);
  HelperMessage message;
  EXPECT_EQ(helper_side->Receive(&message), ChannelResult::kEmpty);
  helper_side.reset();
  fresh.reset();
  HelperChannel::RemoveNames(session);

  const std::string stubborn = NewSession();
  const std::string blocking = ShmPathOf(SessionObject::kWakeupHelperCondition, stubborn);
  ASSERT_EQ(mkdir(blocking.c_str(), 0700), 0);
  EXPECT_EQ(HelperChannel::Create(stubborn), nullptr);
  for (const SessionObject object : kSessionObjects) {
    if (object != SessionObject::kWakeupHelperCondition) {
      EXPECT_FALSE(Exists(ShmPathOf(object, stubborn)));
    }
  }
  ASSERT_EQ(rmdir(blocking.c_str()), 0);
}

// A condition of another making under a condition's name (another size, or
// the right size but never finished by its maker) is another protocol's:
// the helper is told so, and nothing is removed.
TEST_F(HelperChannelTest, ConditionsOfAnotherMakingAreRefused) {
  for (const off_t size : {off_t{64}, off_t{16}}) {
    SCOPED_TRACE(size);
    const std::string session = NewSession();
    std::shared_ptr<HelperChannel> channel = HelperChannel::Create(session);
    ASSERT_NE(channel, nullptr);
    const IpcName name = *SessionObjectName(SessionObject::kWakeupBridgeCondition, session);
    SharedWakeup::Remove(name);
    const std::string shm_name = "/" + std::string(name.view());
    const int fd = shm_open(shm_name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    HelperChannel::OpenFailure failure = HelperChannel::OpenFailure::kNone;
    EXPECT_EQ(HelperChannel::Open(session, &failure), nullptr);
    EXPECT_EQ(failure, HelperChannel::OpenFailure::kOtherGeometry);
    EXPECT_TRUE(Exists(ShmPathOf(SessionObject::kWakeupBridgeCondition, session)));
    HelperChannel::RemoveNames(session);
  }
}

// The conditions count their notifications: one made after the waiter read
// the count is never slept through, whether it comes before the wait or
// during it, and a wait with none ends at its limit.
TEST_F(HelperChannelTest, ConditionNotifiedAfterTheCountWasReadIsNeverMissed) {
  const std::string session = NewSession();
  const IpcName name = *SessionObjectName(SessionObject::kWakeupHelperCondition, session);
  std::unique_ptr<SharedWakeup> made = SharedWakeup::Create(name);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(SharedWakeup::Create(name), nullptr) << "create-only";
  std::unique_ptr<SharedWakeup> opened = SharedWakeup::Open(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->maker_pid(), getpid());

  uint32_t seen = made->Count();
  opened->Notify();
  EXPECT_TRUE(made->WaitForChange(seen, std::chrono::seconds(0)));
  seen = made->Count();
  EXPECT_FALSE(made->WaitForChange(seen, std::chrono::milliseconds(20)));

  bool woken = false;
  std::thread waiter([&] { woken = made->WaitForChange(seen, kPatience); });
  opened->Notify();
  waiter.join();
  EXPECT_TRUE(woken);
  SharedWakeup::Remove(name);
}

TEST_F(HelperChannelTest, BadSessionTextsMakeNoChannel) {
  for (const char* text : {"", "12a", "1/2", "123456789012345678901"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(HelperChannel::Create(text), nullptr);
    EXPECT_EQ(HelperChannel::Open(text), nullptr);
  }
}

}  // namespace
}  // namespace tesselo
