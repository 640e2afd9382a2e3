// States: stopped (no thread) and running (a thread waits for the next
// deadline). Invariants: at most one timer thread; running_ changes only
// under mutex_, and a thread that finds it cleared ends without posting.
#include "helper/async_timer_helper.h"

#include <cmath>
#include <utility>

#include "helper/thread_queue_helper.h"

namespace tesselo {
namespace {

std::chrono::steady_clock::duration IntervalDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // A day at most: far beyond any period of the helper, and no overflow.
  if (seconds > 86400) seconds = 86400;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

std::unique_ptr<AsyncTimerHelperLinux> AsyncTimerHelperLinux::Create(Task callback,
                                                                     double interval_seconds,
                                                                     bool repeating,
                                                                     ThreadQueue* queue) {
  return std::make_unique<AsyncTimerHelperLinux>(std::move(callback), interval_seconds, repeating,
                                                 queue);
}

AsyncTimerHelperLinux::AsyncTimerHelperLinux(Task callback, double interval_seconds, bool repeating,
                                             ThreadQueue* queue)
    : queue_(queue != nullptr ? queue : ThreadQueueHelperLinux::Instance()),
      interval_(interval_seconds),
      callback_(std::move(callback)),
      repeating_(repeating) {}

AsyncTimerHelperLinux::~AsyncTimerHelperLinux() { Stop(); }

double AsyncTimerHelperLinux::GetInterval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interval_;
}

void AsyncTimerHelperLinux::SetInterval(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  interval_ = seconds;
}

void AsyncTimerHelperLinux::SetCallback(Task callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

bool AsyncTimerHelperLinux::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void AsyncTimerHelperLinux::Start() {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  thread_ = std::thread([this] { RunThread(); });
}

void AsyncTimerHelperLinux::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AsyncTimerHelperLinux::RunThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + IntervalDuration(interval_);
    // Woken early (Stop, or spuriously) while still running: the same
    // deadline again.
    if (changed_.wait_until(lock, deadline, [this] { return !running_; })) return;
    Task callback = callback_;
    lock.unlock();
    if (callback) queue_->Post(std::move(callback));
    lock.lock();
    if (!running_) return;
    if (!repeating_) {
      running_ = false;
      return;
    }
  }
}

}  // namespace tesselo
