/*
 * Ties the engine's main-thread work to the browser's event loop: wake-ups of the main queue,
 * timers, descriptor watches and hooks around the loop's wait. For each, the host is handed a
 * small reference-counted object that forwards its call to engine code. The host may hold such an
 * object longer than its target lives, so timers and hooks cut the link before they let go.
 * Watches and hooks are recorded under the ids the host returned, which lets the destructor remove
 * those that remain.
 */
#include "host/gecko/main_thread_dispatcher_firefox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "host/xpc/xpc_services.h"

namespace tesselo {
namespace {

// Runs the main queue's pending batch. Taken on the posting thread and
// dropped on the main thread: the count is atomic.
class ThreadQueueRunnable final : public nsIRunnable {
 public:
  nsresult QueryInterface(const nsID& iid, void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (!iid.Equals(nsIRunnable::kIID) && !iid.Equals(nsISupports::kIID))
      return NS_ERROR_NO_INTERFACE;
    *result = static_cast<nsIRunnable*>(this);
    AddRef();
    return NS_OK;
  }
  // fetch_add returns the old value, so one is added to report the new count: the first reference
  // takes it from 0 to 1 and returns 1.
  uint32_t AddRef() override { return refCount_.fetch_add(1) + 1; }
  uint32_t Release() override {
    // The count is taken from the atomic operation itself, so when two threads release at once
    // exactly one of them sees 0 and deletes.
    const uint32_t count = refCount_.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
  }
  nsresult Run() override {
    ThreadQueue::Main()->ProcessPending();
    return NS_OK;
  }

 private:
  ~ThreadQueueRunnable() override = default;
  std::atomic<uint32_t> refCount_{0};
};

// Calls the timer's task from the host timer's notice; the timer forgets
// it when stopped or destroyed.
class TimerNotice final : public XpcObject<nsITimerCallback> {
 public:
  explicit TimerNotice(std::function<void()> fire) : fire_(std::move(fire)) {}
  void Forget() { fire_ = nullptr; }
  nsresult Notify(nsITimer*) override {
    // The task may delete the timer, which forgets this notice: keep it.
    XpcPtr<TimerNotice> self(this);
    if (fire_) {
      // Called through a copy because the task may stop its timer, and Forget would then destroy
      // the function while it is running.
      std::function<void()> fire = fire_;
      fire();
    }
    return NS_OK;
  }

 private:
  ~TimerNotice() override = default;
  std::function<void()> fire_;
};

// An AsyncTimer over a host timer, made anew at each start.
class AsyncTimerFirefox final : public AsyncTimer {
 public:
  AsyncTimerFirefox(Task callback, bool repeating, double interval_seconds)
      : callback_(std::move(callback)), repeating_(repeating), interval_(interval_seconds) {}
  ~AsyncTimerFirefox() override { Stop(); }

  double GetInterval() const override { return interval_; }
  void SetInterval(double seconds) override {
    if (seconds == interval_) return;
    interval_ = seconds;
    // A running timer is restarted with the full new interval; time already waited does not count.
    if (IsRunning()) {
      Stop();
      Start();
    }
  }
  // Needs no restart: Fire reads callback_ at each firing, so the next one uses the new task.
  void SetCallback(Task callback) override { callback_ = std::move(callback); }
  bool IsRunning() const override { return static_cast<bool>(timer_); }
  void Start() override {
    if (IsRunning()) return;
    XpcPtr<nsITimer> timer = XpcCreateInstance<nsITimer>(kXpcTimerContract);
    if (!timer) return;
    // The notice holds a plain pointer to this timer. That is sound because Stop, which the
    // destructor also calls, makes the notice forget it.
    notice_ = XpcMake<TimerNotice>([this] { Fire(); });
    // Seconds become whole milliseconds: 0.0166 gives 16.6, rounded to 17. Negative intervals
    // become 0, and long ones stop at the largest 32-bit value, about 49.7 days, because the
    // conversion below is undefined outside that range.
    const double ms = std::clamp(std::round(interval_ * 1000.0), 0.0, 4294967295.0);
    if (XpcFailed(
            timer->InitWithCallback(notice_.get(), static_cast<uint32_t>(ms),
                                    repeating_ ? nsITimer::kRepeatingSlack : nsITimer::kOneShot))) {
      // timer_ has not been set yet, so IsRunning stays false and a later Start can try again.
      notice_.reset();
      return;
    }
    timer_ = std::move(timer);
  }
  void Stop() override {
    // The link is cut before the host timer is cancelled, so a notice that still arrives does
    // nothing.
    if (notice_) notice_->Forget();
    notice_.reset();
    if (XpcPtr<nsITimer> timer = std::move(timer_)) timer->Cancel();
    timer_.reset();
  }

 private:
  void Fire() {
    // A one-shot timer is stopped before its task runs, so the task may
    // start it again or delete it.
    if (!repeating_) Stop();
    if (callback_) {
      // Run from a copy, and no member is touched afterwards, because the task may replace the
      // callback or delete this timer.
      Task task = callback_;
      task();
    }
  }

  Task callback_;
  const bool repeating_;
  double interval_;
  XpcPtr<nsITimer> timer_;
  XpcPtr<TimerNotice> notice_;
};

class WatchNotice final : public XpcObject<XpcFdWatchCallback> {
 public:
  explicit WatchNotice(std::function<void(short)> callback) : callback_(std::move(callback)) {}
  nsresult OnFdReady(int, int16_t revents) override {
    // The callback may remove its own watch and with it the host's reference, so the notice holds
    // itself until the call returns.
    XpcPtr<WatchNotice> self(this);
    if (callback_) {
      std::function<void(short)> callback = callback_;
      callback(revents);
    }
    return NS_OK;
  }

 private:
  ~WatchNotice() override = default;
  std::function<void(short)> callback_;
};

// Calls a hook of the engine's from the host's passes; forgotten when the
// hook is removed (the host may still hold the notice a while).
class TurnNotice final : public XpcObject<XpcLoopTurnCallback> {
 public:
  explicit TurnNotice(LoopTurnHook* hook) : hook_(hook) {}
  void Forget() { hook_ = nullptr; }
  nsresult BeforeWait(std::vector<XpcPollFd>* fds, int32_t* timeout_ms) override {
    if (hook_ == nullptr || fds == nullptr || timeout_ms == nullptr) return NS_OK;
    std::vector<TurnPollFd> mine;
    int timeout = *timeout_ms;
    hook_->BeforeWait(&mine, &timeout);
    // The hook fills its own list, which is appended, so entries already in the host's list stay
    // in place. Returned events start at 0.
    for (const TurnPollFd& entry : mine) fds->push_back(XpcPollFd{entry.fd, entry.events, 0});
    *timeout_ms = timeout;
    return NS_OK;
  }
  nsresult AfterWait(const XpcPollFd* fds, uint32_t count) override {
    // Keeps the notice, and the back_ array passed to the hook, alive if the hook removes itself
    // during the call.
    XpcPtr<TurnNotice> self(this);
    if (hook_ == nullptr) return NS_OK;
    back_.resize(count);
    for (uint32_t i = 0; i < count; ++i)
      back_[i] = TurnPollFd{fds[i].fd, fds[i].events, fds[i].revents};
    hook_->AfterWait(back_.data(), back_.size());
    return NS_OK;
  }

 private:
  ~TurnNotice() override = default;
  LoopTurnHook* hook_;
  std::vector<TurnPollFd> back_;
};

}  // namespace

// The constructing thread is taken as the main thread from here on, so the dispatcher must be
// created there. If the host's main thread cannot be obtained, mainThread_ stays null and
// WakeMainQueue does nothing.
MainThreadDispatcherFirefox::MainThreadDispatcherFirefox()
    : loopThread_(std::this_thread::get_id()) {
  if (XpcPtr<nsIThreadManager> manager =
          XpcGetService<nsIThreadManager>(kXpcThreadManagerContract)) {
    if (XpcFailed(manager->GetMainThread(mainThread_.Receive()))) mainThread_.reset();
  }
}

// Both loops end even when a host service is unavailable, because each removal erases its own
// record before asking for the service.
MainThreadDispatcherFirefox::~MainThreadDispatcherFirefox() {
  while (!watches_.empty()) RemoveWatch(*watches_.begin());
  while (!turnHooks_.empty()) RemoveTurnHook(turnHooks_.begin()->first);
}

void MainThreadDispatcherFirefox::WakeMainQueue() {
  if (!mainThread_) return;
  // The local pointer holds the first reference, so the runnable is freed here if the dispatch did
  // not keep one.
  XpcPtr<nsIRunnable> runnable(new ThreadQueueRunnable);
  mainThread_->Dispatch(runnable.get(), nsIEventTarget::kDispatchNormal);
}

bool MainThreadDispatcherFirefox::IsMainThread() const {
  return std::this_thread::get_id() == loopThread_;
}

std::unique_ptr<AsyncTimer> MainThreadDispatcherFirefox::CreateTimer(Task callback, bool repeating,
                                                                     double interval_seconds) {
  return std::make_unique<AsyncTimerFirefox>(std::move(callback), repeating, interval_seconds);
}

int MainThreadDispatcherFirefox::AddWatch(int fd, short events,
                                          std::function<void(short)> callback) {
  VISTRAMA_DCHECK(IsMainThread());
  XpcPtr<XpcFdWatchService> service = XpcGetService<XpcFdWatchService>(kXpcFdWatchServiceContract);
  if (!service) return 0;
  int32_t id = 0;
  XpcPtr<WatchNotice> notice = XpcMake<WatchNotice>(std::move(callback));
  // Returned ids are positive, which leaves 0 free to mean that no watch was added.
  if (XpcFailed(service->AddWatch(fd, events, notice.get(), &id)) || id <= 0) return 0;
  watches_.insert(id);
  return id;
}

void MainThreadDispatcherFirefox::RemoveWatch(int watch_id) {
  VISTRAMA_DCHECK(IsMainThread());
  // An unknown id is ignored, so removing a watch twice, or passing the 0 of a failed AddWatch,
  // has no effect.
  if (watches_.erase(watch_id) == 0) return;
  if (XpcPtr<XpcFdWatchService> service =
          XpcGetService<XpcFdWatchService>(kXpcFdWatchServiceContract))
    service->RemoveWatch(watch_id);
}

int MainThreadDispatcherFirefox::AddTurnHook(LoopTurnHook* hook) {
  VISTRAMA_DCHECK(IsMainThread());
  if (hook == nullptr) return 0;
  XpcPtr<XpcLoopTurnService> service =
      XpcGetService<XpcLoopTurnService>(kXpcLoopTurnServiceContract);
  if (!service) return 0;
  XpcPtr<TurnNotice> notice = XpcMake<TurnNotice>(hook);
  int32_t id = 0;
  if (XpcFailed(service->AddTurnHook(notice.get(), &id)) || id <= 0) return 0;
  turnHooks_[id] = XpcPtr<nsISupports>(notice.get());
  return id;
}

void MainThreadDispatcherFirefox::RemoveTurnHook(int hook_id) {
  VISTRAMA_DCHECK(IsMainThread());
  auto found = turnHooks_.find(hook_id);
  if (found == turnHooks_.end()) return;
  // The cast holds because AddTurnHook stores nothing but TurnNotice objects in this map.
  // Forgetting comes first, so a notice the host still keeps can no longer reach the hook, and its
  // owner may delete it once this returns.
  static_cast<TurnNotice*>(found->second.get())->Forget();
  turnHooks_.erase(found);
  if (XpcPtr<XpcLoopTurnService> service =
          XpcGetService<XpcLoopTurnService>(kXpcLoopTurnServiceContract))
    service->RemoveTurnHook(hook_id);
}

}  // namespace tesselo
