#ifndef VISTRAMA_TESTS_FOUNDATION_MAIN_QUEUE_PUMP_H_
#define VISTRAMA_TESTS_FOUNDATION_MAIN_QUEUE_PUMP_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/foundation/async_timer.h"
#include "core/foundation/main_thread_dispatcher.h"
#include "core/foundation/thread_queue.h"
#include "support/patience.h"

namespace tesselo {

// Makes the test thread the main loop: Run processes the main queue whenever
// it is woken, until a condition holds or kPatience passes.
class MainQueuePump : public MainThreadDispatcher {
 public:
  // The main queue is made here if it is not yet, so that this thread stays
  // the main thread once the pump is gone (a worker must not be first).
  MainQueuePump() : thread_(std::this_thread::get_id()) {
    ThreadQueue::Main();
    Install(this);
  }
  ~MainQueuePump() override {
    Uninstall(this);
    ThreadQueue::Main()->ProcessPending();
  }

  void WakeMainQueue() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    wake_.notify_all();
  }
  bool IsMainThread() const override { return std::this_thread::get_id() == thread_; }
  // Timers made through the loop: none (they never fire) unless a test
  // installs a factory of its own.
  std::unique_ptr<AsyncTimer> CreateTimer(Task callback, bool repeating,
                                          double interval_seconds) override {
    if (!timerFactory) return nullptr;
    return timerFactory(std::move(callback), repeating, interval_seconds);
  }
  std::function<std::unique_ptr<AsyncTimer>(Task, bool, double)> timerFactory;

  static constexpr std::chrono::seconds kPatience{
      static_cast<long>(testing_support::kPatienceSeconds)};

  // True when `done` became true within `patience`. `done` is checked on this
  // thread between batches, so it may read state that main-queue tasks write.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::steady_clock::duration patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    ThreadQueue::Main()->ProcessPending();
    while (!done()) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The clock is read every round too: when each round posts a task,
        // the wait ends at once, woken, and would never time out.
        if (!wake_.wait_until(lock, deadline, [this] { return woken_; }) ||
            std::chrono::steady_clock::now() >= deadline) {
          return done();
        }
        woken_ = false;
      }
      ThreadQueue::Main()->ProcessPending();
    }
    return true;
  }

  // Runs `step` (a frame, say) and then the main queue, round after round,
  // until `done` holds after a step; false after `patience`. Each round posts
  // a task, so the queue keeps turning while work ends on other threads.
  bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done,
                 std::chrono::steady_clock::duration patience = kPatience) {
    return RunUntil(
        [&] {
          step();
          if (done()) return true;
          std::this_thread::yield();
          ThreadQueue::Main()->Post([] {});
          return false;
        },
        patience);
  }

  // Runs every task already posted (and those they post) without waiting.
  void Drain() {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = false;
      }
      ThreadQueue::Main()->ProcessPending();
      std::lock_guard<std::mutex> lock(mutex_);
      if (!woken_) return;
    }
  }

 private:
  std::thread::id thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_FOUNDATION_MAIN_QUEUE_PUMP_H_
