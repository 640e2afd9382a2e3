// The test clock: timers on a clock the test moves, installed as the main
// loop's timer factory, each firing when the clock passes its due time
// (one-shot timers marked stopped before their call), and a wall clock
// (WallClock) that moves with them.
#ifndef VISTRAMA_TESTS_SUPPORT_STEPPED_TIMERS_H_
#define VISTRAMA_TESTS_SUPPORT_STEPPED_TIMERS_H_

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/clock.h"
#include "foundation/main_queue_pump.h"

namespace tesselo::testing_support {

// Wall-clock time that moves only when the test says. Any thread reads it.
class SteppedWallClock : public WallClock {
 public:
  // 2021-01-01 00:00:00 UTC: a fixed day, so that dates read the same on
  // every machine.
  static constexpr int64_t kStartUnixNs = int64_t{1609459200} * 1000000000;

  int64_t GetUnixTimeNs() override { return now_.load(); }
  void Advance(double seconds) { now_ += std::llround(seconds * 1e9); }
  void Set(int64_t unix_ns) { now_.store(unix_ns); }

 private:
  std::atomic<int64_t> now_{kStartUnixNs};
};

class SteppedTimers {
 public:
  class Timer : public AsyncTimer {
   public:
    Timer(SteppedTimers* clock, Task callback, bool repeating, double interval)
        : clock_(clock),
          callback_(std::move(callback)),
          repeating_(repeating),
          interval_(interval) {
      clock_->timers_.push_back(this);
    }
    ~Timer() override {
      if (clock_ == nullptr) return;
      auto& timers = clock_->timers_;
      timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    double GetInterval() const override { return interval_; }
    void SetInterval(double seconds) override {
      if (seconds == interval_) return;
      interval_ = seconds;
      if (running_) due_ = Now() + interval_;
    }
    void SetCallback(Task callback) override { callback_ = std::move(callback); }
    bool IsRunning() const override { return running_; }
    void Start() override {
      if (running_) return;
      running_ = true;
      due_ = Now() + interval_;
    }
    void Stop() override { running_ = false; }
    double due() const { return due_; }
    double Now() const { return clock_ != nullptr ? clock_->now_ : 0.0; }

   private:
    friend class SteppedTimers;
    SteppedTimers* clock_;
    Task callback_;
    bool repeating_;
    double interval_;
    bool running_ = false;
    double due_ = 0.0;
  };

  // Installs the factory on `pump` for the life of this object. The wall
  // clock moves with the timers and is the process's while installed
  // (InstallWallClock).
  explicit SteppedTimers(MainQueuePump* pump) : pump_(pump) {
    pump_->timerFactory = [this](Task callback, bool repeating, double interval) {
      return std::make_unique<Timer>(this, std::move(callback), repeating, interval);
    };
  }
  ~SteppedTimers() {
    if (installedWallClock_) WallClock::Install(previousWallClock_);
    pump_->timerFactory = nullptr;
    // Timers that outlive the clock never fire.
    for (Timer* timer : timers_) timer->clock_ = nullptr;
  }

  // Makes the wall clock the process's (WallClock::Get) until this object
  // goes.
  void InstallWallClock() {
    if (installedWallClock_) return;
    previousWallClock_ = WallClock::Get();
    WallClock::Install(&wallClock_);
    installedWallClock_ = true;
  }
  SteppedWallClock* wall_clock() { return &wallClock_; }

  // Moves the clock, the wall clock with it, by `seconds`, calling every
  // timer that falls due, in order of their due times. Returns the number of
  // calls.
  int Advance(double seconds) {
    const double end = now_ + seconds;
    int calls = 0;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* timer : timers_) {
        if (timer->running_ && timer->due_ <= end && (next == nullptr || timer->due_ < next->due_))
          next = timer;
      }
      if (next == nullptr || calls > 10000) break;
      wallClock_.Advance(next->due_ - now_);
      now_ = next->due_;
      if (next->repeating_) {
        next->due_ = now_ + next->interval_;
      } else {
        next->running_ = false;
      }
      ++calls;
      Task call = next->callback_;
      call();
    }
    wallClock_.Advance(end - now_);
    now_ = end;
    return calls;
  }
  double now() const { return now_; }

 private:
  MainQueuePump* pump_;
  std::vector<Timer*> timers_;
  double now_ = 0.0;
  SteppedWallClock wallClock_;
  WallClock* previousWallClock_ = nullptr;
  bool installedWallClock_ = false;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_STEPPED_TIMERS_H_
