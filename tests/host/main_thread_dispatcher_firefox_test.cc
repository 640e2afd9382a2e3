/*
 * Checks the dispatcher that runs the library's main queue, timers, descriptor watches and turn
 * hooks on the browser's own loop. The fixture builds loop, host and dispatcher in that order and
 * installs the dispatcher as the process-wide one. Posted tasks travel as host runnables, and
 * tests drive them by running passes of the loop. The host's counters of dispatches, timers,
 * watches and hooks show whether something was really handed over and later taken back. A last
 * group of checks covers the answers when the host or one of its services is absent.
 */
#include "host/gecko/main_thread_dispatcher_firefox.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/thread_queue.h"
#include "host/browserhost/xpc_host.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"

namespace tesselo {
namespace {

// The host's loop with its component services, and the library's
// dispatcher over them installed in place of the loop's own. Time moves
// only when a test steps it.
class DispatcherFirefoxTest : public ::testing::Test {
 protected:
  // The loop reads now_ through the lambda at each look at the clock, so a test moves time by
  // changing the member.
  DispatcherFirefoxTest() : loop_([this] { return now_; }), host_(&loop_) {
    // The loop's own first pass, which runs the main queue once, before the
    // browser's dispatcher takes the queue over.
    loop_.RunOnce(0);
    // Created after the host, whose services it uses. The test without a host shows that it
    // otherwise has no main thread.
    dispatcher_ = std::make_unique<MainThreadDispatcherFirefox>();
    MainThreadDispatcher::Install(dispatcher_.get());
  }
  ~DispatcherFirefoxTest() override {
    // Uninstalled before it is destroyed, so the process-wide pointer never refers to a dead
    // dispatcher.
    MainThreadDispatcher::Uninstall(dispatcher_.get());
    dispatcher_.reset();
  }

  // Runs passes until done holds or patience runs out. The result must be checked, since a false
  // return means the condition was not seen.
  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, testing_support::kPatienceSeconds);
  }

  // Declared before loop_, whose clock reads it.
  double now_ = 100.0;
  MainLoopLinux loop_;
  XpcHost host_;
  std::unique_ptr<MainThreadDispatcherFirefox> dispatcher_;
};

// Posts made before the queue gets to run share one wake-up: three tasks cost a single dispatch
// and keep their order.
TEST_F(DispatcherFirefoxTest, ThreePostsFromAWorkerAreOneRunnableRunInOrder) {
  ASSERT_TRUE(dispatcher_->HasMainThread());
  const uint64_t before = host_.dispatch_count();
  std::vector<int> ran;
  std::thread worker([&ran] {
    for (int i = 1; i <= 3; ++i) ThreadQueue::Main()->Post([&ran, i] { ran.push_back(i); });
  });
  // Joining first makes sure all three posts have happened before the count is read. It also means
  // the worker no longer touches anything here.
  worker.join();
  EXPECT_EQ(host_.dispatch_count(), before + 1);
  // Nothing may run on the worker or inside Post. The tasks wait for a pass of the loop.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(RunUntil([&ran] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(host_.dispatch_count(), before + 1);
  EXPECT_EQ(host_.pending_runnables(), 0u);
}

TEST_F(DispatcherFirefoxTest, ATaskPostedWhileTheBatchRunsComesInALaterRunnable) {
  const uint64_t before = host_.dispatch_count();
  std::vector<int> ran;
  ThreadQueue::Main()->Post([&] {
    ran.push_back(1);
    ThreadQueue::Main()->Post([&ran] { ran.push_back(2); });
    // Not in this batch: a new runnable carries it.
    EXPECT_EQ(host_.pending_runnables(), 1u);
  });
  ASSERT_TRUE(RunUntil([&ran] { return ran.size() == 2; }));
  // One runnable for the first task and one for the task posted from inside it.
  EXPECT_EQ(host_.dispatch_count(), before + 2);
}

TEST_F(DispatcherFirefoxTest, TheCreatingThreadIsTheMainThread) {
  EXPECT_TRUE(dispatcher_->IsMainThread());
  EXPECT_TRUE(ThreadQueue::Main()->IsCurrentThread());
  // Both start as true, so the false expected below must have been written by the other thread.
  bool elsewhere = true;
  bool queue_elsewhere = true;
  std::thread other([&] {
    elsewhere = dispatcher_->IsMainThread();
    queue_elsewhere = ThreadQueue::Main()->IsCurrentThread();
  });
  other.join();
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(queue_elsewhere);
}

TEST_F(DispatcherFirefoxTest, TimersRunOnTheHostsLoop) {
  struct Case {
    const char* name;
    bool repeating;
    int expected_after_three_intervals;
  };
  const Case cases[] = {{"one-shot", false, 1}, {"repeating", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fired = 0;
    // The interval is 2.0 on the test's clock. Creating the timer takes nothing from the host,
    // which counts it as live only after Start.
    std::unique_ptr<AsyncTimer> timer = AsyncTimer::Create([&fired] { ++fired; }, c.repeating, 2.0);
    ASSERT_TRUE(timer);
    EXPECT_EQ(host_.live_timers(), 0u);
    timer->Start();
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(host_.live_timers(), 1u);
    // No time has passed since Start, so a pass must not fire it.
    loop_.RunOnce(0);
    EXPECT_EQ(fired, 0);
    // Three steps of one interval each: the repeating timer fires at each step, 3 in all, while
    // the one-shot fires at the first and is then done.
    for (int step = 0; step < 3; ++step) {
      now_ += 2.0;
      loop_.RunOnce(0);
    }
    EXPECT_EQ(fired, c.expected_after_three_intervals);
    EXPECT_EQ(timer->IsRunning(), c.repeating);
    // For the one-shot this stops a timer that has already ended, which must be harmless.
    timer->Stop();
    EXPECT_EQ(host_.live_timers(), 0u);
    // Five more intervals pass. The stopped repeating timer would fire here if the host still held
    // it.
    now_ += 10.0;
    loop_.RunOnce(0);
    EXPECT_EQ(fired, c.expected_after_three_intervals);
  }
}

TEST_F(DispatcherFirefoxTest, ATimersTaskMayStartItAgainOrDeleteIt) {
  int fired = 0;
  // Declared before it is assigned, so the task can capture the variable and reach its own timer.
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        // Step one fires and starts the timer again, step two fires and deletes it, and steps
        // three and four find nothing, so fired ends at 2. The task uses nothing of the timer
        // after the reset.
        if (++fired == 1) {
          timer->Start();
        } else {
          timer.reset();
        }
      },
      false, 1.0);
  timer->Start();
  for (int step = 0; step < 4; ++step) {
    now_ += 1.0;
    loop_.RunOnce(0);
  }
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(timer);
  EXPECT_EQ(host_.live_timers(), 0u);
}

// Unlike the test above, the timer is destroyed from outside before it was ever due. Five
// intervals later nothing may have fired.
TEST_F(DispatcherFirefoxTest, DestroyingARunningTimerCancelsIt) {
  int fired = 0;
  auto timer = AsyncTimer::Create([&fired] { ++fired; }, true, 1.0);
  timer->Start();
  timer.reset();
  EXPECT_EQ(host_.live_timers(), 0u);
  now_ += 5.0;
  loop_.RunOnce(0);
  EXPECT_EQ(fired, 0);
}

TEST_F(DispatcherFirefoxTest, WatchesReadDescriptorsOnTheHostsLoop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int ready = 0;
  const int watch = dispatcher_->AddWatch(fds[0], POLLIN, [&](short revents) {
    // The byte has to be read here. Left in the pipe, it would keep the descriptor readable and
    // the watch would fire again.
    EXPECT_TRUE(revents & POLLIN);
    char byte;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    ++ready;
  });
  // Ids are above zero, as zero is the answer when no watch could be made.
  ASSERT_GT(watch, 0);
  EXPECT_EQ(host_.live_watches(), 1u);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  ASSERT_TRUE(RunUntil([&ready] { return ready == 1; }));
  dispatcher_->RemoveWatch(watch);
  // Removing the same id twice must do nothing the second time.
  dispatcher_->RemoveWatch(watch);
  EXPECT_EQ(host_.live_watches(), 0u);
  // The pipe becomes readable again and this byte stays in it, so a watch that was still alive
  // would raise the count.
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  loop_.RunOnce(0);
  EXPECT_EQ(ready, 1);

  // Watches still held when the dispatcher goes are removed.
  dispatcher_->AddWatch(fds[0], POLLIN, [](short) {});
  EXPECT_EQ(host_.live_watches(), 1u);
  // Taken apart by hand, in the fixture's order, to see that the dispatcher's destructor gives
  // back the watch still held.
  MainThreadDispatcher::Uninstall(dispatcher_.get());
  dispatcher_.reset();
  EXPECT_EQ(host_.live_watches(), 0u);
  close(fds[0]);
  close(fds[1]);
  // The fixture's destructor uninstalls and deletes dispatcher_, so a new one takes its place.
  dispatcher_ = std::make_unique<MainThreadDispatcherFirefox>();
}

// Without the host's services: nothing wakes the queue, no timer, no watch.
TEST(DispatcherFirefoxWithoutHostTest, DoesNothingWithoutTheHostsServices) {
  MainLoopLinux loop;
  loop.RunOnce(0);
  // A precondition: a host left over from another test would supply the services this test needs
  // to be absent.
  ASSERT_EQ(XpcHost::Current(), nullptr);
  MainThreadDispatcherFirefox dispatcher;
  EXPECT_FALSE(dispatcher.HasMainThread());
  MainThreadDispatcher::Install(&dispatcher);
  bool ran = false;
  // The post is accepted and kept, but nothing tells the loop about it, so the pass below doesn't
  // run it.
  ThreadQueue::Main()->Post([&ran] { ran = true; });
  loop.RunOnce(0);
  EXPECT_FALSE(ran);
  auto timer = AsyncTimer::Create([] {}, false, 1.0);
  timer->Start();
  // Start has no way to report the failure, so the timer's state is how a caller finds out.
  EXPECT_FALSE(timer->IsRunning());
  EXPECT_EQ(dispatcher.AddWatch(0, POLLIN, [](short) {}), 0);
  MainThreadDispatcher::Uninstall(&dispatcher);
  // The task still waits: run it here, not in a later test.
  ThreadQueue::Main()->ProcessPending();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// A hook polling one pipe, recording what each pass gives back.
class DispatcherTurnRecorder : public LoopTurnHook {
 public:
  // Takes the read end of a pipe and doesn't own it. The test closes it.
  explicit DispatcherTurnRecorder(int fd) : fd_(fd) {}
  // Adds its descriptor to the pass and sets the wait to zero, so a pass never blocks on an empty
  // pipe.
  void BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) override {
    ++befores;
    fds->push_back(TurnPollFd{fd_, POLLIN, 0});
    *timeout_ms = 0;
  }
  // Counts the pass as readable only when it is given exactly one descriptor, the one it added
  // itself.
  void AfterWait(const TurnPollFd* fds, size_t count) override {
    ++afters;
    if (count == 1 && (fds[0].revents & POLLIN)) ++readable;
  }
  int befores = 0;
  int afters = 0;
  int readable = 0;

 private:
  const int fd_;
};

TEST_F(DispatcherFirefoxTest, TurnHooksRunInTheHostsPassesThroughItsService) {
  EXPECT_EQ(MainThreadDispatcher::MainLoopTurnHooks(), dispatcher_.get());
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  DispatcherTurnRecorder hook(pipe_fds[0]);
  const int id = dispatcher_->AddTurnHook(&hook);
  ASSERT_GT(id, 0);
  EXPECT_EQ(host_.live_turn_hooks(), 1u);
  // The first pass calls the hook once before and once after the wait. The pipe is empty, so
  // readable stays 0; the byte written next makes the second pass count 1.
  loop_.RunOnce(0.0);
  EXPECT_EQ(hook.befores, 1);
  EXPECT_EQ(hook.afters, 1);
  EXPECT_EQ(hook.readable, 0);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  loop_.RunOnce(0.0);
  EXPECT_EQ(hook.readable, 1);
  dispatcher_->RemoveTurnHook(id);
  // A second removal of the same id must be harmless, as with watches.
  dispatcher_->RemoveTurnHook(id);
  EXPECT_EQ(host_.live_turn_hooks(), 0u);
  loop_.RunOnce(0.0);
  EXPECT_EQ(hook.befores, 2) << "removed: asked nothing more";
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(DispatcherFirefoxTest, NoTurnHooksWithoutTheHostsService) {
  // The service goes after the dispatcher was built, and adding a hook must still answer 0 instead
  // of relying on what was there at construction.
  host_.RegisterService(kXpcLoopTurnServiceContract, nullptr);
  DispatcherTurnRecorder hook(-1);
  EXPECT_EQ(dispatcher_->AddTurnHook(&hook), 0);
  EXPECT_EQ(dispatcher_->AddTurnHook(nullptr), 0);
}

}  // namespace
}  // namespace tesselo
