/*
 * Drives MainLoopLinux, mostly a pass at a time, and checks what it does with posted tasks,
 * watched descriptors, timers and turn hooks. Work reaches the loop through ThreadQueue::Main(),
 * AddWatch, AsyncTimer or AddTurnHook, and runs on the test's own thread inside RunOnce, RunUntil
 * or Run. The MainLoopTimers fixture replaces the clock with a number the tests set, and
 * RecordingTurnHook notes what the loop tells a hook around its wait.
 */
#include "platform/linux/main_loop_linux.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using testing_support::kPatienceSeconds;

// Drains whatever the loop has at start (its first-pass wake).
void Settle(MainLoopLinux* loop) { loop->RunOnce(0.0); }

TEST(MainLoopLinux, ThreePostsFromAnotherThreadWakeOnceAndRunInOrderInOnePass) {
  MainLoopLinux loop;
  ASSERT_TRUE(loop.IsValid());
  Settle(&loop);
  const uint64_t wakes_before = loop.wake_count();

  std::vector<int> order;
  std::vector<bool> on_main;
  std::thread poster([&] {
    EXPECT_FALSE(ThreadQueue::Main()->IsCurrentThread());
    for (int i = 1; i <= 3; ++i) {
      ThreadQueue::Main()->Post([&, i] {
        order.push_back(i);
        on_main.push_back(ThreadQueue::Main()->IsCurrentThread());
      });
    }
  });
  // All three posts are done here but no task has run, as tasks wait for a pass. The wake count is
  // up by one, not three: later posts share the wake that is still pending.
  poster.join();
  EXPECT_EQ(loop.wake_count() - wakes_before, 1u);
  EXPECT_TRUE(order.empty());

  // One pass runs the whole batch.
  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(on_main, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(loop.wake_count() - wakes_before, 1u);
}

TEST(MainLoopLinux, TaskPostedByATaskRunsInALaterPassAfterAnotherWake) {
  MainLoopLinux loop;
  Settle(&loop);
  const uint64_t wakes_before = loop.wake_count();
  std::vector<int> order;
  ThreadQueue::Main()->Post([&] {
    order.push_back(1);
    // Posted while the batch of 1 and 2 is running, so it joins the next batch and needs a wake of
    // its own. That gives two wakes in all, and 3 in the second pass.
    ThreadQueue::Main()->Post([&] { order.push_back(3); });
  });
  ThreadQueue::Main()->Post([&] { order.push_back(2); });

  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(loop.wake_count() - wakes_before, 2u);
  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainLoopLinux, TasksPostedBeforeTheLoopRunOnItsFirstPass) {
  bool ran = false;
  std::thread poster([&] { ThreadQueue::Main()->Post([&] { ran = true; }); });
  poster.join();
  // Built after the post, so no wake from that post could reach it; the first pass has to find the
  // queued task by itself.
  MainLoopLinux loop;
  loop.RunOnce(kPatienceSeconds);
  EXPECT_TRUE(ran);
}

TEST(MainLoopLinux, PoolWorkHandsItsResultBackToTheMainThread) {
  MainLoopLinux loop;
  auto result = std::make_shared<std::atomic<int>>(0);
  bool delivered_on_main = false;
  GetFeedWorkerPool()->Post([result, &delivered_on_main] {
    int computed = 6 * 7;
    ThreadQueue::Main()->Post([result, computed, &delivered_on_main] {
      delivered_on_main = ThreadQueue::Main()->IsCurrentThread();
      result->store(computed);
    });
  });
  ASSERT_TRUE(loop.RunUntil([&] { return result->load() != 0; }, kPatienceSeconds));
  EXPECT_EQ(result->load(), 42);
  EXPECT_TRUE(delivered_on_main);
}

TEST(MainLoopLinux, QuitFromAnotherThreadEndsRun) {
  MainLoopLinux loop;
  std::thread quitter;
  // The thread starts from inside a task, so Quit() comes while Run() is under way. The task also
  // fills quitter on this thread before Run() returns, which makes the join below valid.
  ThreadQueue::Main()->Post([&] { quitter = std::thread([&] { loop.Quit(); }); });
  loop.Run();
  quitter.join();
  SUCCEED();
}

TEST(MainLoopLinux, WatchedDescriptorCallsBackOnTheLoopThread) {
  MainLoopLinux loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char received = 0;
  bool on_main = false;
  const int watch = loop.AddWatch(fds[0], POLLIN, [&](short revents) {
    EXPECT_TRUE(revents & POLLIN);
    on_main = loop.IsMainThread();
    // Takes the byte out: poll() reports a descriptor as long as data is left in it, so an unread
    // byte would bring the callback back on later passes.
    ASSERT_EQ(read(fds[0], &received, 1), 1);
  });
  std::thread writer([&] { ASSERT_EQ(write(fds[1], "x", 1), 1); });
  writer.join();
  EXPECT_TRUE(loop.RunUntil([&] { return received != 0; }, kPatienceSeconds));
  EXPECT_EQ(received, 'x');
  EXPECT_TRUE(on_main);
  loop.RemoveWatch(watch);
  close(fds[0]);
  close(fds[1]);
}

// A task run in the same pass removes the first watch: the second, ready in
// that pass, still gets its own callback and the removed one none.
TEST(MainLoopLinux, WatchRemovedDuringAPassIsNotCalled) {
  MainLoopLinux loop;
  Settle(&loop);
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  int first_calls = 0, second_calls = 0;
  const int first_watch = loop.AddWatch(first[0], POLLIN, [&](short) { ++first_calls; });
  loop.AddWatch(second[0], POLLIN, [&](short) {
    ++second_calls;
    char c;
    ASSERT_EQ(read(second[0], &c, 1), 1);
  });
  ASSERT_EQ(write(first[1], "x", 1), 1);
  ASSERT_EQ(write(second[1], "y", 1), 1);
  // Both bytes and this task are in place before the pass, so one pass meets them all. The removal
  // has to take effect before the first watch's turn, though its descriptor is ready.
  ThreadQueue::Main()->Post([&] { loop.RemoveWatch(first_watch); });
  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(first_calls, 0);
  EXPECT_EQ(second_calls, 1);
  for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
}

// Timers against a clock the test steps, so no test waits on real time.
class MainLoopTimers : public ::testing::Test {
 protected:
  MainLoopTimers() : loop_([this] { return now_; }) {}

  // Moves the clock to `t` and runs one pass without waiting.
  void At(double t) {
    now_ = t;
    loop_.RunOnce(0.0);
  }

  // Declared before loop_ so that it has its value before the loop gets a clock that reads it.
  double now_ = 0.0;
  MainLoopLinux loop_;
};

TEST_F(MainLoopTimers, OneShotFiresOnceAfterItsIntervalAndStops) {
  int calls = 0;
  auto timer = AsyncTimer::Create([&] { ++calls; }, false, 1.5);
  EXPECT_FALSE(timer->IsRunning());
  At(5.0);
  EXPECT_EQ(calls, 0);  // Created stopped.
  // Counts from the clock at Start(), 5.0, so the call is due at 5.0 + 1.5 = 6.5: not yet at 6.49,
  // but at 6.5 itself.
  timer->Start();
  EXPECT_TRUE(timer->IsRunning());
  At(6.49);
  EXPECT_EQ(calls, 0);
  At(6.5);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer->IsRunning());
  At(20.0);
  EXPECT_EQ(calls, 1);
}

TEST_F(MainLoopTimers, OneShotRestartedFromItsOwnCallback) {
  int calls = 0;
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        ++calls;
        // A one-shot has already stopped when its callback runs, so Start() here sets a new
        // deadline one interval on: calls come at 1.0, 2.0 and 3.0, and the third doesn't restart.
        EXPECT_FALSE(timer->IsRunning());
        if (calls < 3) {
          timer->Start();
          EXPECT_TRUE(timer->IsRunning());
        }
      },
      false, 1.0);
  timer->Start();
  At(1.0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timer->IsRunning());
  At(1.5);
  EXPECT_EQ(calls, 1);
  At(2.0);
  EXPECT_EQ(calls, 2);
  At(3.0);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(timer->IsRunning());
  At(10.0);
  EXPECT_EQ(calls, 3);
}

TEST_F(MainLoopTimers, IntervalChangedWhileRunningCountsFromTheChange) {
  std::vector<double> fired;
  auto timer = AsyncTimer::Create([&] { fired.push_back(now_); }, true, 1.5);
  timer->Start();
  At(0.2);
  // Moves the deadline from 1.5 to 0.2 + 1.0 = 1.2. The pass at 1.5 below makes sure the old one
  // is gone.
  timer->SetInterval(1.0);
  EXPECT_EQ(timer->GetInterval(), 1.0);
  EXPECT_TRUE(timer->IsRunning());
  At(1.19);
  EXPECT_TRUE(fired.empty());
  At(1.2);  // One new interval after the change, not 1.5 after the start.
  EXPECT_EQ(fired, (std::vector<double>{1.2}));
  At(1.5);
  EXPECT_EQ(fired.size(), 1u);

  // The same value again changes nothing: the next call stays at 2.2.
  At(1.7);
  timer->SetInterval(1.0);
  At(2.2);
  EXPECT_EQ(fired, (std::vector<double>{1.2, 2.2}));
  At(3.2);
  EXPECT_EQ(fired, (std::vector<double>{1.2, 2.2, 3.2}));
}

TEST_F(MainLoopTimers, IntervalChangedFromItsOwnCallback) {
  std::vector<double> fired;
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        fired.push_back(now_);
        // Counts from the call in progress: 1.0 + 2 = 3.0, then 3.0 + 4 = 7.0, and the next would
        // be at 15.0, past the last pass.
        timer->SetInterval(timer->GetInterval() * 2);
      },
      true, 1.0);
  timer->Start();
  for (double t = 0.5; t <= 8.0; t += 0.5) At(t);
  EXPECT_EQ(fired, (std::vector<double>{1.0, 3.0, 7.0}));
}

TEST_F(MainLoopTimers, SetIntervalOnAStoppedTimerDoesNotStartIt) {
  int calls = 0;
  auto timer = AsyncTimer::Create([&] { ++calls; }, true, 1.0);
  timer->SetInterval(0.5);
  At(3.0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(timer->IsRunning());
}

TEST_F(MainLoopTimers, StartWhileRunningKeepsThePendingCallAndStopCancelsIt) {
  int calls = 0;
  auto timer = AsyncTimer::Create([&] { ++calls; }, true, 1.0);
  timer->Start();
  At(0.9);
  // Has no effect on a running timer: a fresh count would put the call at 1.9, and the pass at 1.0
  // would see none.
  timer->Start();
  At(1.0);
  EXPECT_EQ(calls, 1);
  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
  At(5.0);
  EXPECT_EQ(calls, 1);
  timer->Start();  // Counts from now again.
  At(5.9);
  EXPECT_EQ(calls, 1);
  At(6.0);
  EXPECT_EQ(calls, 2);
}

TEST_F(MainLoopTimers, DeletingATimerFromItsCallback) {
  int repeating_calls = 0;
  std::unique_ptr<AsyncTimer> repeating;
  repeating = AsyncTimer::Create(
      [&] {
        ++repeating_calls;
        // Destroys the timer while its callback is still running. The loop must not use it after
        // the return, not even to set the next call, which the passes up to 5.0 would show.
        repeating.reset();
      },
      true, 1.0);
  int one_shot_calls = 0;
  std::unique_ptr<AsyncTimer> one_shot;
  one_shot = AsyncTimer::Create(
      [&] {
        ++one_shot_calls;
        one_shot.reset();
      },
      false, 1.0);
  repeating->Start();
  one_shot->Start();
  At(1.0);
  EXPECT_EQ(repeating_calls, 1);
  EXPECT_EQ(one_shot_calls, 1);
  EXPECT_EQ(repeating, nullptr);
  EXPECT_EQ(one_shot, nullptr);
  for (double t = 2.0; t <= 5.0; t += 1.0) At(t);
  EXPECT_EQ(repeating_calls, 1);
}

TEST_F(MainLoopTimers, CallbackDeletingAnotherTimerDueInTheSamePass) {
  int second_calls = 0;
  std::unique_ptr<AsyncTimer> second = AsyncTimer::Create([&] { ++second_calls; }, false, 1.0);
  std::unique_ptr<AsyncTimer> first = AsyncTimer::Create([&] { second.reset(); }, false, 1.0);
  first->Start();
  second->Start();  // Same deadline, scheduled later: runs after `first`.
  At(1.0);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(second_calls, 0);
}

TEST_F(MainLoopTimers, CallbackReplacedFromItsOwnCallback) {
  std::vector<int> calls;
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        calls.push_back(1);
        // Replaces the callback that is running; the new one takes over from the next call, and
        // the interval stays as it was.
        timer->SetCallback([&] { calls.push_back(2); });
      },
      true, 1.0);
  timer->Start();
  At(1.0);
  At(2.0);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(MainLoopTimers, ZeroIntervalRestartWaitsForTheNextPass) {
  int calls = 0;
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        ++calls;
        // Due at once, yet left for the next pass; otherwise a callback like this would keep one
        // pass going without end. Both passes run at 0.0, so the clock plays no part.
        timer->Start();
      },
      false, 0.0);
  timer->Start();
  At(0.0);
  EXPECT_EQ(calls, 1);
  At(0.0);
  EXPECT_EQ(calls, 2);
}

TEST_F(MainLoopTimers, ManyStopsAndStartsLeaveOneCall) {
  int calls = 0;
  auto timer = AsyncTimer::Create([&] { ++calls; }, false, 1.0);
  for (int i = 0; i < 10000; ++i) {
    timer->Start();
    timer->Stop();
  }
  // The clock has stood still, so the cancelled starts all had this same deadline of 1.0; one left
  // behind would add a call.
  timer->Start();
  At(1.0);
  At(2.0);
  EXPECT_EQ(calls, 1);
}

TEST(MainLoopLinuxTimers, TimerCreatedOffTheLoopThreadNeverFires) {
  MainLoopLinux loop;
  std::unique_ptr<AsyncTimer> timer;
  // The thread that creates a timer decides, not the one that starts it: Start() below runs on the
  // loop's thread and still nothing fires, though an interval of 0.0 is due at once.
  std::thread other([&] { timer = AsyncTimer::Create([] { FAIL(); }, false, 0.0); });
  other.join();
  ASSERT_NE(timer, nullptr);
  timer->Start();
  EXPECT_TRUE(timer->IsRunning());
  loop.RunOnce(0.0);
  loop.RunOnce(0.0);
}

TEST(MainLoopLinuxTimers, TimerOutlivingItsLoopIsHarmless) {
  std::unique_ptr<AsyncTimer> timer;
  {
    MainLoopLinux loop;
    timer = AsyncTimer::Create([] {}, true, 1.0);
    timer->Start();
  }
  // The timer was still running when its loop went. From here on its calls must not reach for the
  // loop, while IsRunning() still has to report the Start() below.
  timer->Stop();
  timer->Start();
  timer->SetInterval(2.0);
  EXPECT_TRUE(timer->IsRunning());
  timer.reset();
}

// The real clock: a repeating timer keeps firing until stopped.
TEST(MainLoopLinuxTimers, RepeatingTimerOnTheRealClock) {
  MainLoopLinux loop;
  int calls = 0;
  std::unique_ptr<AsyncTimer> timer;
  timer = AsyncTimer::Create(
      [&] {
        EXPECT_TRUE(loop.IsMainThread());
        if (++calls == 3) timer->Stop();
      },
      true, 0.005);
  timer->Start();
  ASSERT_TRUE(loop.RunUntil([&] { return calls == 3; }, kPatienceSeconds));
  EXPECT_FALSE(timer->IsRunning());
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// A hook that polls one descriptor and asks for a timeout, recording what
// each pass gave it back.
class RecordingTurnHook : public LoopTurnHook {
 public:
  // A negative fd or timeout means this hook doesn't ask for one.
  RecordingTurnHook(int fd, int timeout_ms) : fd_(fd), timeoutMs_(timeout_ms) {}
  void BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) override {
    ++befores;
    if (fd_ >= 0) fds->push_back(TurnPollFd{fd_, POLLIN, 0});
    // Shortens the wait but doesn't lengthen it. A negative *timeout_ms is a wait without limit,
    // so a 0 replaces -1, while a 10 would leave a 5 as it is.
    if (timeoutMs_ >= 0 && (*timeout_ms < 0 || timeoutMs_ < *timeout_ms)) *timeout_ms = timeoutMs_;
  }
  void AfterWait(const TurnPollFd* fds, size_t count) override {
    ++afters;
    counts.push_back(count);
    revents.push_back(count > 0 ? fds[0].revents : -1);
    if (onAfter) onAfter();
  }
  void OnLoopGone() override { ++gone; }

  int befores = 0;
  int afters = 0;
  int gone = 0;
  std::vector<size_t> counts;
  std::vector<short> revents;
  std::function<void()> onAfter;

 private:
  const int fd_;
  const int timeoutMs_;
};

TEST(MainLoopLinuxTurnHooks, AHooksDescriptorIsPolledWithTheLoopsAndSeenOnTheSamePass) {
  MainLoopLinux loop;
  Settle(&loop);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // A watch of the loop's own beside the hook's descriptor.
  int watch_fds[2];
  ASSERT_EQ(pipe(watch_fds), 0);
  int watch_calls = 0;
  const int watch = loop.AddWatch(watch_fds[0], POLLIN, [&](short) { ++watch_calls; });
  RecordingTurnHook hook(pipe_fds[0], -1);
  const int id = loop.AddTurnHook(&hook);
  ASSERT_GT(id, 0);
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(hook.befores, 1);
  ASSERT_EQ(hook.afters, 1);
  // One, though the loop has its own watch to poll too: a hook is handed back its own entries and
  // not the loop's.
  EXPECT_EQ(hook.counts[0], 1u);
  EXPECT_TRUE(hook.revents[0] & POLLIN);
  EXPECT_EQ(watch_calls, 0);
  // The loop's watch is still told of its own descriptor alone.
  ASSERT_EQ(write(watch_fds[1], "y", 1), 1);
  char byte;
  // Empties the hook's pipe so that the next pass finds only the watch ready; the hook is still
  // called then, with revents 0.
  ASSERT_EQ(read(pipe_fds[0], &byte, 1), 1);
  loop.RunOnce(kPatienceSeconds);
  EXPECT_EQ(watch_calls, 1);
  ASSERT_EQ(hook.afters, 2);
  EXPECT_EQ(hook.revents[1], 0);
  // The hook is declared after the loop and so is destroyed before it. Left in place, it would get
  // OnLoopGone() from the loop's destructor when it no longer exists.
  loop.RemoveTurnHook(id);
  loop.RemoveWatch(watch);
  for (int fd : {pipe_fds[0], pipe_fds[1], watch_fds[0], watch_fds[1]}) close(fd);
}

TEST(MainLoopLinuxTurnHooks, AHooksTimeoutEndsAWaitWithoutLimit) {
  MainLoopLinux loop;
  Settle(&loop);
  RecordingTurnHook hook(-1, 0);
  const int id = loop.AddTurnHook(&hook);
  // Nothing else would ever end this wait.
  loop.RunOnce(-1.0);
  EXPECT_EQ(hook.afters, 1);
  EXPECT_EQ(hook.counts[0], 0u);
  loop.RemoveTurnHook(id);
  loop.RunOnce(0.0);
  EXPECT_EQ(hook.befores, 1) << "a removed hook is asked nothing";
}

TEST(MainLoopLinuxTurnHooks, AHookRemovedDuringThePassIsNotCalledAfterTheWait) {
  MainLoopLinux loop;
  Settle(&loop);
  RecordingTurnHook first(-1, 0);
  RecordingTurnHook second(-1, 0);
  const int first_id = loop.AddTurnHook(&first);
  const int second_id = loop.AddTurnHook(&second);
  // Runs inside first's AfterWait(): second has had its BeforeWait() but gets no AfterWait(), so a
  // hook can't count on the two coming in pairs.
  first.onAfter = [&] { loop.RemoveTurnHook(second_id); };
  loop.RunOnce(0.0);
  EXPECT_EQ(first.afters, 1);
  EXPECT_EQ(second.befores, 1);
  EXPECT_EQ(second.afters, 0);
  loop.RemoveTurnHook(first_id);
}

TEST(MainLoopLinuxTurnHooks, HooksLeftWhenTheLoopGoesAreTold) {
  // Outside the loop's scope, since it must still exist when the loop's end calls OnLoopGone() on
  // it.
  RecordingTurnHook hook(-1, -1);
  {
    MainLoopLinux loop;
    ASSERT_GT(loop.AddTurnHook(&hook), 0);
    EXPECT_EQ(loop.AddTurnHook(nullptr), 0);
  }
  EXPECT_EQ(hook.gone, 1);
}

TEST(MainLoopLinuxTurnHooks, TheInstalledLoopsHooksAreFoundOnItsThreadOnly) {
  MainLoopLinux loop;
  EXPECT_EQ(MainThreadDispatcher::MainLoopTurnHooks(), &loop);
  // Starts as non-null, so the null below can only come from the lookup on the other thread.
  LoopTurnHooks* elsewhere = &loop;
  std::thread other([&] { elsewhere = MainThreadDispatcher::MainLoopTurnHooks(); });
  other.join();
  EXPECT_EQ(elsewhere, nullptr);
}

}  // namespace
}  // namespace tesselo
