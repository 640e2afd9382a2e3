#include "core/foundation/async_timer.h"

#include <utility>

#include "core/foundation/main_thread_dispatcher.h"

namespace tesselo {

namespace {

// A timer made where no loop runs: it keeps its state and never fires, as a
// run-loop timer on a thread whose loop never runs.
class InertAsyncTimer final : public AsyncTimer {
 public:
  InertAsyncTimer(Task callback, bool repeating, double interval)
      : callback_(std::move(callback)), interval_(interval) {}

  double GetInterval() const override { return interval_; }
  void SetInterval(double seconds) override { interval_ = seconds; }
  void SetCallback(Task callback) override { callback_ = std::move(callback); }
  bool IsRunning() const override { return running_; }
  void Start() override { running_ = true; }
  void Stop() override { running_ = false; }

 private:
  Task callback_;
  double interval_;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<AsyncTimer> AsyncTimer::Create(Task callback, bool repeating,
                                               double interval_seconds) {
  std::unique_ptr<AsyncTimer> timer =
      internal::CreateMainDispatcherTimer(callback, repeating, interval_seconds);
  if (timer) return timer;
  return std::make_unique<InertAsyncTimer>(std::move(callback), repeating, interval_seconds);
}

}  // namespace tesselo
