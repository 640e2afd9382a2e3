// The helper program's periodic timer: a thread of its own waits for each
// deadline and hands the callback to a task queue.
#ifndef VISTRAMA_HELPER_ASYNC_TIMER_HELPER_H_
#define VISTRAMA_HELPER_ASYNC_TIMER_HELPER_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/foundation/async_timer.h"
#include "core/foundation/task.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

// Deadlines are on the monotonic clock, each one interval after the previous
// one was reached (the time to post included), so a change of the wall clock
// never shortens or stretches a period. The callback never runs on the timer
// thread: at each deadline it is posted to the queue. A callback already
// posted may still run after Stop returned.
//
// Unlike the main loop's AsyncTimer, Start on a running timer restarts it:
// the old thread is joined and the period counts anew. Stop joins the timer
// thread; destruction stops. Start, Stop, the setters and destruction come
// from one thread at a time, never the timer thread (a callback runs on the
// queue's worker, so it may call them when that is not the owner's thread
// in the middle of one of them).
class AsyncTimerHelperLinux : public AsyncTimer {
 public:
  // A stopped timer posting to `queue` (kept as a raw pointer; the helper's
  // queue by default), which must outlive it.
  static std::unique_ptr<AsyncTimerHelperLinux> Create(Task callback, double interval_seconds,
                                                       bool repeating,
                                                       ThreadQueue* queue = nullptr);

  AsyncTimerHelperLinux(Task callback, double interval_seconds, bool repeating, ThreadQueue* queue);
  ~AsyncTimerHelperLinux() override;

  double GetInterval() const override;
  // From the next period on.
  void SetInterval(double seconds) override;
  void SetCallback(Task callback) override;
  // Set by Start; cleared by Stop and once a one-shot timer posted its call.
  bool IsRunning() const override;
  void Start() override;
  void Stop() override;

 private:
  void RunThread();

  ThreadQueue* const queue_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  double interval_;       // Guarded by mutex_.
  Task callback_;         // Guarded by mutex_.
  bool running_ = false;  // Guarded by mutex_.
  const bool repeating_;
  std::thread thread_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_ASYNC_TIMER_HELPER_H_
