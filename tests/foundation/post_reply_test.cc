/*
 * Checks that work sent to a worker thread brings its result back to the main thread, and that the
 * reply is dropped when its receiver or session has gone. Each test posts work or a reply, changes
 * who is alive while it is out, and then pumps the main queue so that waiting replies can run.
 * Receivers come in two kinds, those with their own weak handles and those held by shared
 * pointers, and both must behave alike. Thread ids recorded in destructors show where the last
 * reference went. Checks that abort the process are tested at the end, in builds that have them.
 */
#include "core/foundation/post_reply.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/thread_check.h"
#include "core/foundation/weak_ptr.h"
#include "core/foundation/worker_pool.h"
#include "main_queue_pump.h"
#include "support/held_worker_task.h"

namespace tesselo {
namespace {

// Counts how often it was asked to do something; dies at the end of a test
// or earlier when the test lets it go.
class ReplyReceiver {
 public:
  WeakPtr<ReplyReceiver> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }
  std::vector<int> got;

 private:
  // Declared last, so it is destroyed first: handles go null before the receiver's other members
  // are taken down.
  WeakPtrFactory<ReplyReceiver> weakFactory_{this};
};

// Destroyed flag for the captures of a reply: tells on which thread the
// last reference went.
struct Witness {
  explicit Witness(std::thread::id* released_on) : releasedOn(released_on) {}
  ~Witness() { *releasedOn = std::this_thread::get_id(); }
  // Must outlive the witness. Tests start it as a default id, which stands for no thread, so any
  // other value means the witness has been destroyed.
  std::thread::id* releasedOn;
};

WorkerPool* TestPool() {
  // Shared by the tests here and never deleted, so its destructor does not run at process exit.
  static WorkerPool* const pool = new WorkerPool(1);
  return pool;
}

TEST(WeakPtrTest, HandlesGoNullWhenTheOwnerGoes) {
  WeakPtr<ReplyReceiver> kept;
  {
    ReplyReceiver receiver;
    // Assigned from a handle made inside the block, so that it outlives the receiver. Reading it
    // afterwards must give null and not the old address.
    kept = receiver.GetWeakPtr();
    WeakPtr<ReplyReceiver> copy = kept;
    EXPECT_EQ(copy.get(), &receiver);
    EXPECT_TRUE(kept);
  }
  EXPECT_EQ(kept.get(), nullptr);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(WeakPtr<ReplyReceiver>());
}

TEST(WeakPtrTest, InvalidatingDropsEarlierHandlesOnly) {
  ReplyReceiver receiver;
  // A second factory for the same receiver, separate from the one inside it. `before` still exists
  // when `HasWeakPtrs` is asked again, but a handle that was cut off no longer counts.
  WeakPtrFactory<ReplyReceiver> factory(&receiver);
  WeakPtr<ReplyReceiver> before = factory.GetWeakPtr();
  EXPECT_TRUE(factory.HasWeakPtrs());
  factory.InvalidateWeakPtrs();
  EXPECT_FALSE(before);
  EXPECT_FALSE(factory.HasWeakPtrs());
  WeakPtr<ReplyReceiver> after = factory.GetWeakPtr();
  EXPECT_EQ(after.get(), &receiver);
}

TEST(WeakPtrTest, HandlesToADerivedObjectServeAsHandlesToItsBase) {
  struct Base {
    virtual ~Base() = default;
  };
  struct Derived : Base {
    WeakPtrFactory<Derived> factory{this};
  };
  WeakPtr<Base> base;
  {
    Derived derived;
    // The base has no factory of its own; the converted handle must still go null when the derived
    // object dies.
    base = derived.factory.GetWeakPtr();
    EXPECT_EQ(base.get(), static_cast<Base*>(&derived));
  }
  EXPECT_FALSE(base);
}

TEST(PostReplyTest, ReplyRunsOnTheMainThreadWithTheWorkersResult) {
  MainQueuePump pump;
  ReplyReceiver receiver;
  std::thread::id worked_on;
  std::thread::id replied_on;
  // The work's return value becomes the second argument of the reply, after the receiver itself.
  // Work that returns nothing has a reply that takes the receiver alone.
  PostWorkAndReply(
      TestPool(),
      [&worked_on] {
        worked_on = std::this_thread::get_id();
        return 42;
      },
      receiver.GetWeakPtr(),
      [&replied_on](ReplyReceiver& target, int result) {
        replied_on = std::this_thread::get_id();
        target.got.push_back(result);
      });
  // The reply runs only when this thread pumps the queue, so the receiver stays empty until this
  // wait.
  ASSERT_TRUE(pump.RunUntil([&] { return !receiver.got.empty(); }));
  EXPECT_EQ(receiver.got, std::vector<int>{42});
  EXPECT_NE(worked_on, std::this_thread::get_id());
  EXPECT_EQ(replied_on, std::this_thread::get_id());
}

TEST(PostReplyTest, ReplyOfADeadReceiverDoesNotRunAndIsReleasedOnTheMainThread) {
  MainQueuePump pump;
  auto receiver = std::make_unique<ReplyReceiver>();
  std::thread::id released_on;
  bool ran = false;
  bool replied = false;
  {
    // The worker waits until the receiver is gone.
    HeldWorkerTask held([] { return true; });
    auto witness = std::make_shared<Witness>(&released_on);
    PostWorkAndReply(
        TestPool(), [] { return 1; }, receiver->GetWeakPtr(),
        [witness, &ran](ReplyReceiver&, int) { ran = true; });
    // Leaves the copy inside the reply as the last reference. Without this the local pointer would
    // keep the witness alive, and its end would say nothing about the reply.
    witness.reset();
    ASSERT_TRUE(held.WaitUntilHeld());
    receiver.reset();
  }
  // The temporary receiver is destroyed at the end of this statement, so this reply finds its
  // handle null.
  PostWorkAndReply(
      TestPool(), [] {}, std::make_unique<ReplyReceiver>()->GetWeakPtr(),
      [&replied](ReplyReceiver&) { replied = true; });
  // Both replies are in the main queue once the second one's work is done;
  // neither receiver lives.
  pump.RunUntil([&] { return released_on != std::thread::id(); });
  // Runs whatever is still queued, so that the two flags below are final and not just early.
  pump.Drain();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(replied);
  EXPECT_EQ(released_on, std::this_thread::get_id());
}

TEST(PostReplyTest, ReplyOfAnEndedSessionDoesNotRun) {
  MainQueuePump pump;
  // Outlives both replies, so only the session can decide which of them runs.
  ReplyReceiver receiver;
  SessionCounter sessions;
  SessionToken first = sessions.Current();
  EXPECT_TRUE(first.IsCurrent());

  HeldWorkerTask held([] { return true; });
  PostWorkAndReply(
      TestPool(), [] { return 1; }, receiver.GetWeakPtr(), first,
      [](ReplyReceiver& target, int value) { target.got.push_back(value); });
  ASSERT_TRUE(held.WaitUntilHeld());
  sessions.EndSession();  // a logout while the work was out
  EXPECT_FALSE(first.IsCurrent());
  // Takes its token after the session ended, so it belongs to the new one and must get through.
  PostWorkAndReply(
      TestPool(), [] { return 2; }, receiver.GetWeakPtr(), sessions.Current(),
      [](ReplyReceiver& target, int value) { target.got.push_back(value); });
  held.LetGo();
  ASSERT_TRUE(pump.RunUntil([&] { return !receiver.got.empty(); }));
  // The wait stops at the first result. Draining gives a reply of the old session the chance to
  // show up, which would add a 1 to the list.
  pump.Drain();
  EXPECT_EQ(receiver.got, std::vector<int>{2});
}

TEST(PostReplyTest, TokensOfACounterThatIsGoneAreNotCurrent) {
  // A token made without a counter is never current. One taken from a counter must also survive
  // it: asking after the counter is gone gives false.
  SessionToken token;
  EXPECT_FALSE(token.IsCurrent());
  {
    SessionCounter sessions;
    token = sessions.Current();
    EXPECT_TRUE(token.IsCurrent());
  }
  EXPECT_FALSE(token.IsCurrent());
}

TEST(PostReplyTest, PostToMainRunsLaterAndOnlyWhileTheReceiverLives) {
  MainQueuePump pump;
  ReplyReceiver kept;
  auto dropped = std::make_unique<ReplyReceiver>();
  PostToMain(kept.GetWeakPtr(), [](ReplyReceiver& target) { target.got.push_back(1); });
  bool ran_for_dropped = false;
  PostToMain(dropped->GetWeakPtr(), [&](ReplyReceiver&) { ran_for_dropped = true; });
  EXPECT_TRUE(kept.got.empty());  // never at once
  dropped.reset();
  pump.Drain();
  EXPECT_EQ(kept.got, std::vector<int>{1});
  EXPECT_FALSE(ran_for_dropped);

  SessionCounter sessions;
  SessionToken token = sessions.Current();
  // The receiver is still alive here, so the ended session alone must stop the task; the list
  // stays at the single 1 from before.
  PostToMain(kept.GetWeakPtr(), token, [](ReplyReceiver& target) { target.got.push_back(2); });
  sessions.EndSession();
  pump.Drain();
  EXPECT_EQ(kept.got, std::vector<int>{1});
}

// A receiver held by shared pointer; records where and when it went.
struct SharedReceiver {
  // The id must outlive the object, as the destructor writes through this pointer.
  explicit SharedReceiver(std::thread::id* destroyed_on) : destroyedOn(destroyed_on) {}
  ~SharedReceiver() { *destroyedOn = std::this_thread::get_id(); }
  std::vector<int> got;
  std::thread::id* destroyedOn;
};

TEST(PostReplyTest, PostToMainThroughAStdWeakPtrRunsOnlyWhileTheObjectLives) {
  MainQueuePump pump;
  std::thread::id kept_gone_on;
  std::thread::id dropped_gone_on;
  auto kept = std::make_shared<SharedReceiver>(&kept_gone_on);
  auto dropped = std::make_shared<SharedReceiver>(&dropped_gone_on);
  PostToMain(std::weak_ptr<SharedReceiver>(kept),
             [](SharedReceiver& target) { target.got.push_back(1); });
  bool ran_for_dropped = false;
  PostToMain(std::weak_ptr<SharedReceiver>(dropped),
             [&](SharedReceiver&) { ran_for_dropped = true; });
  EXPECT_TRUE(kept->got.empty());  // never at once
  dropped.reset();                 // the queued task holds no strong reference
  // Checked before the queue is drained: a strong reference in the waiting task would have put
  // this off until the task was gone.
  EXPECT_EQ(dropped_gone_on, std::this_thread::get_id());
  pump.Drain();
  EXPECT_EQ(kept->got, std::vector<int>{1});
  EXPECT_FALSE(ran_for_dropped);

  SessionCounter sessions;
  SessionToken token = sessions.Current();
  PostToMain(std::weak_ptr<SharedReceiver>(kept), token,
             [](SharedReceiver& target) { target.got.push_back(2); });
  sessions.EndSession();
  pump.Drain();
  EXPECT_EQ(kept->got, std::vector<int>{1});
}

TEST(PostReplyTest, TheReferenceTakenForATaskIsTheLastOneAndGoesOnTheMainThread) {
  MainQueuePump pump;
  std::thread::id gone_on;
  auto owner = std::make_shared<SharedReceiver>(&gone_on);
  bool alive_after_owner_let_go = false;
  PostWorkAndReply(
      TestPool(), [] { return 7; }, std::weak_ptr<SharedReceiver>(owner),
      [&](SharedReceiver& target, int value) {
        // The owner lets go inside the reply: only the task's reference is
        // left, and it goes with the task, here.
        owner.reset();
        // Read after the owner has let go. A default id here means the destructor has not run, so
        // `target` is still valid for the line below.
        alive_after_owner_let_go = gone_on == std::thread::id();
        target.got.push_back(value);
      });
  // Waits for the destructor's mark and not for the result, because the list of results dies with
  // the object.
  ASSERT_TRUE(pump.RunUntil([&] { return gone_on != std::thread::id(); }));
  EXPECT_TRUE(alive_after_owner_let_go);
  EXPECT_EQ(gone_on, std::this_thread::get_id());
}

TEST(PostReplyTest, ReplyThroughAStdWeakPtrWhoseObjectWentWhileTheWorkWasOutDoesNotRun) {
  MainQueuePump pump;
  std::thread::id gone_on;
  auto owner = std::make_shared<SharedReceiver>(&gone_on);
  std::thread::id released_on;
  bool ran = false;
  {
    // The worker is held after the work; its reply waits in the main queue.
    HeldWorkerTask held([] { return true; });
    auto witness = std::make_shared<Witness>(&released_on);
    PostWorkAndReply(
        TestPool(), [] { return 1; }, std::weak_ptr<SharedReceiver>(owner),
        [witness, &ran](SharedReceiver&, int) { ran = true; });
    witness.reset();
    ASSERT_TRUE(held.WaitUntilHeld());
    // The worker holds the receiver weakly only: it goes here, at once.
    owner.reset();
    // The work has been posted and no reply has been pumped, yet the object goes on this thread as
    // soon as its owner lets go.
    EXPECT_EQ(gone_on, std::this_thread::get_id());
  }
  pump.RunUntil([&] { return released_on != std::thread::id(); });
  pump.Drain();
  EXPECT_FALSE(ran);
  EXPECT_EQ(released_on, std::this_thread::get_id());

  // A session that ended while the work was out drops the reply too.
  auto receiver = std::make_shared<SharedReceiver>(&gone_on);
  // Again two posts to one living receiver, the first with a token that ends before its reply can
  // run. Only the 2 may arrive.
  SessionCounter sessions;
  HeldWorkerTask held([] { return true; });
  PostWorkAndReply(
      TestPool(), [] { return 1; }, std::weak_ptr<SharedReceiver>(receiver), sessions.Current(),
      [](SharedReceiver& target, int value) { target.got.push_back(value); });
  ASSERT_TRUE(held.WaitUntilHeld());
  sessions.EndSession();
  PostWorkAndReply(
      TestPool(), [] { return 2; }, std::weak_ptr<SharedReceiver>(receiver), sessions.Current(),
      [](SharedReceiver& target, int value) { target.got.push_back(value); });
  held.LetGo();
  ASSERT_TRUE(pump.RunUntil([&] { return !receiver->got.empty(); }));
  pump.Drain();
  EXPECT_EQ(receiver->got, std::vector<int>{2});
}

#if VISTRAMA_DCHECK_IS_ON

// A named function of its own, because the message expected below begins with the name of the
// function that made the check.
void MainThreadOnlyEntry() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

class ThreadCheckDeathTest : public testing::Test {
 protected:
  ThreadCheckDeathTest() {
    // In this style the child process runs the test again from the start instead of going on from
    // a fork, which suits tests that use threads. The constructor therefore runs in the child too,
    // and marks its main thread there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ThreadQueue::Main();  // this thread is main
  }
};

TEST_F(ThreadCheckDeathTest, MainThreadEntryFromAWorkerAborts) {
  MainThreadOnlyEntry();  // fine here
  // The thread is started inside the statement, so it runs and aborts in the child while the test
  // process goes on.
  EXPECT_DEATH(std::thread([] { MainThreadOnlyEntry(); }).join(),
               "MainThreadOnlyEntry: called off the main thread");
}

TEST_F(ThreadCheckDeathTest, AHandleIsNeverTestedOffItsThread) {
  ReplyReceiver receiver;
  WeakPtr<ReplyReceiver> handle = receiver.GetWeakPtr();
  // The handle is copied into the lambda on its own thread; it is the `get` call on the other
  // thread that must abort.
  EXPECT_DEATH(std::thread([handle] { static_cast<void>(handle.get()); }).join(),
               "check failed: flag_->OnBoundThread");
}

TEST_F(ThreadCheckDeathTest, AFailedCheckNamesItsCondition) {
  int count = -1;
  EXPECT_DEATH(VISTRAMA_DCHECK(count >= 0), "check failed: count >= 0");
}

#endif

}  // namespace
}  // namespace tesselo
