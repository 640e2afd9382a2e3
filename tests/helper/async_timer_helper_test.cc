// The helper's timer through its real thread, posting to a queue of the
// test's own. Only lower bounds of time are checked: a loaded machine makes
// calls late, never early.
#include "helper/async_timer_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "helper/thread_queue_helper.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using TimerClock = std::chrono::steady_clock;
constexpr auto kTimerPatience =
    std::chrono::seconds(static_cast<int>(testing_support::kPatienceSeconds));

// When each call of one timer came.
class TimerHelperCalls {
 public:
  Task Callback() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      times_.push_back(TimerClock::now());
      changed_.notify_all();
    };
  }
  std::vector<TimerClock::time_point> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kTimerPatience, [&] { return times_.size() >= count; });
    return times_;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TimerClock::time_point> times_;
};

// Waits until everything posted to `queue` so far has run.
void DrainTimerQueue(ThreadQueueHelperLinux* queue) {
  TimerHelperCalls marker;
  queue->Post(marker.Callback());
  marker.WaitFor(1);
}

TEST(AsyncTimerHelperTest, RepeatingTimerCallsEachWholePeriodUntilStopped) {
  ThreadQueueHelperLinux queue;
  TimerHelperCalls calls;
  const double interval = 0.03;
  auto timer = AsyncTimerHelperLinux::Create(calls.Callback(), interval, true, &queue);
  EXPECT_FALSE(timer->IsRunning());
  EXPECT_DOUBLE_EQ(timer->GetInterval(), interval);
  const auto started = TimerClock::now();
  timer->Start();
  EXPECT_TRUE(timer->IsRunning());
  const std::vector<TimerClock::time_point> times = calls.WaitFor(3);
  ASSERT_GE(times.size(), 3u);
  // Each deadline is a whole interval after the previous call was posted,
  // and a call runs after its posting: the k-th call comes at least k
  // intervals after the start.
  const auto period = std::chrono::duration<double>(interval);
  for (size_t k = 0; k < 3; ++k) EXPECT_GE(times[k] - started, period * static_cast<double>(k + 1));

  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
  DrainTimerQueue(&queue);
  const size_t after_stop = calls.count();
  // Three whole periods of another timer later, the stopped one is silent.
  TimerHelperCalls witness;
  auto other = AsyncTimerHelperLinux::Create(witness.Callback(), interval, true, &queue);
  other->Start();
  witness.WaitFor(3);
  other.reset();
  DrainTimerQueue(&queue);
  EXPECT_EQ(calls.count(), after_stop);
  // Stop on a stopped timer changes nothing.
  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
}

TEST(AsyncTimerHelperTest, FractionalIntervalIsWaitedWholeAndOneShotStopsItself) {
  ThreadQueueHelperLinux queue;
  TimerHelperCalls calls;
  const double interval = 0.075;
  auto timer = AsyncTimerHelperLinux::Create(calls.Callback(), interval, false, &queue);
  const auto started = TimerClock::now();
  timer->Start();
  const std::vector<TimerClock::time_point> times = calls.WaitFor(1);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_GE(times[0] - started, std::chrono::duration<double>(interval));
  // A one-shot run ends stopped, and a witness's three periods bring no
  // second call.
  TimerHelperCalls witness;
  auto other = AsyncTimerHelperLinux::Create(witness.Callback(), interval, true, &queue);
  other->Start();
  witness.WaitFor(3);
  other.reset();
  DrainTimerQueue(&queue);
  EXPECT_EQ(calls.count(), 1u);
  EXPECT_FALSE(timer->IsRunning());
}

TEST(AsyncTimerHelperTest, StartOnARunningTimerCountsThePeriodAnew) {
  ThreadQueueHelperLinux queue;
  TimerHelperCalls calls;
  const double interval = 0.3;
  auto timer = AsyncTimerHelperLinux::Create(calls.Callback(), interval, true, &queue);
  const auto started = TimerClock::now();
  timer->Start();
  // A third of a period in, by a shorter timer: restarted there, the first
  // call comes a whole period after the restart, not after the first start.
  TimerHelperCalls clock;
  TimerClock::time_point restarted;
  auto short_timer = AsyncTimerHelperLinux::Create(
      [&] {
        restarted = TimerClock::now();
        timer->Start();
        clock.Callback()();
      },
      0.1, false, &queue);
  short_timer->Start();
  ASSERT_EQ(clock.WaitFor(1).size(), 1u);
  if (restarted - started >= std::chrono::duration<double>(interval * 0.8)) {
    GTEST_SKIP() << "the restart came too late to tell the two periods apart";
  }
  const std::vector<TimerClock::time_point> times = calls.WaitFor(1);
  ASSERT_GE(times.size(), 1u);
  EXPECT_GE(times[0] - restarted, std::chrono::duration<double>(interval));
  EXPECT_TRUE(timer->IsRunning());
  // Destruction stops a running timer (its thread joined).
  timer.reset();
  DrainTimerQueue(&queue);
}

TEST(AsyncTimerHelperTest, IntervalSetOnAStoppedTimerIsTheNextRunsPeriod) {
  ThreadQueueHelperLinux queue;
  TimerHelperCalls calls;
  auto timer = AsyncTimerHelperLinux::Create(calls.Callback(), 0.01, false, &queue);
  timer->SetInterval(0.15);
  EXPECT_DOUBLE_EQ(timer->GetInterval(), 0.15);
  const auto started = TimerClock::now();
  timer->Start();
  const std::vector<TimerClock::time_point> times = calls.WaitFor(1);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_GE(times[0] - started, std::chrono::duration<double>(0.15));
}

}  // namespace
}  // namespace tesselo
