#include "platform/linux/main_loop_linux.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "core/foundation/thread_queue.h"

// Timers. Each AsyncTimerLinux has a generation; every Start, Stop, rebuild by
// SetInterval and one-shot firing moves it on, which makes any scheduled heap
// entry of the timer stale. Invariants:
// - a running timer has exactly one entry of its current generation in the
//   heap; a stopped one has none;
// - a timer is in timers_ from construction until its destructor (or until
//   the loop dies, when it is cut loose and never fires);
// - a pass fires only entries scheduled before the pass began, so a timer
//   restarted from its own callback with a zero interval waits for the next
//   pass;
// - the callback is copied before it runs: the callback may delete its timer
//   or replace its callback.
// Main queue. The eventfd counts main-queue wakes, quits and the first-pass
// kick; one read drains them all and one ProcessPending runs the batch.
// Without an eventfd every pass runs the queue and no pass waits over 10 ms.

namespace tesselo {

namespace {

constexpr double kIntervalEpsilon = std::numeric_limits<double>::epsilon();

double MonotonicSeconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Min-heap order for std::push_heap and friends (which build max-heaps).
template <typename Entry>
bool LaterThan(const Entry& a, const Entry& b) {
  if (a.deadline != b.deadline) return a.deadline > b.deadline;
  return a.sequence > b.sequence;
}

}  // namespace

class AsyncTimerLinux final : public AsyncTimer {
 public:
  AsyncTimerLinux(MainLoopLinux* loop, uint64_t id, Task callback, bool repeating, double interval)
      : loop_(loop),
        id_(id),
        callback_(std::move(callback)),
        interval_(interval),
        repeating_(repeating) {}

  ~AsyncTimerLinux() override {
    if (loop_ != nullptr) loop_->RemoveTimer(this);
  }

  double GetInterval() const override { return interval_; }

  void SetInterval(double seconds) override {
    if (std::fabs(seconds - interval_) <= kIntervalEpsilon) return;
    interval_ = seconds;
    // Rebuild: the pending call goes, a running timer counts from now.
    ++generation_;
    if (running_ && loop_ != nullptr) loop_->ScheduleTimer(this, loop_->Now() + Delay());
  }

  void SetCallback(Task callback) override { callback_ = std::move(callback); }

  bool IsRunning() const override { return running_; }

  void Start() override {
    if (running_) return;
    running_ = true;
    ++generation_;
    if (loop_ != nullptr) loop_->ScheduleTimer(this, loop_->Now() + Delay());
  }

  void Stop() override {
    if (!running_) return;
    running_ = false;
    ++generation_;
  }

 private:
  friend class MainLoopLinux;

  // Negative and NaN intervals fire at once.
  double Delay() const { return interval_ > 0 ? interval_ : 0.0; }

  MainLoopLinux* loop_;  // Null once the loop is gone.
  const uint64_t id_;
  Task callback_;
  double interval_;
  const bool repeating_;
  bool running_ = false;
  uint64_t generation_ = 0;
};

MainLoopLinux::MainLoopLinux(Clock clock)
    : clock_(std::move(clock)), loopThread_(std::this_thread::get_id()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  MainThreadDispatcher::Install(this);
  // Posts made before this loop existed woke nobody: drain them on the first
  // pass. Not counted as a wake of the queue.
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof(one));
  }
}

MainLoopLinux::~MainLoopLinux() {
  // After this no other thread can be inside WakeMainQueue.
  MainThreadDispatcher::Uninstall(this);
  std::vector<std::pair<int, LoopTurnHook*>> hooks;
  hooks.swap(hooks_);
  for (const auto& [id, hook] : hooks) hook->OnLoopGone();
  for (auto& [id, timer] : timers_) timer->loop_ = nullptr;
  timers_.clear();
  if (wakeFd_ >= 0) close(wakeFd_);
}

double MainLoopLinux::Now() const { return clock_ ? clock_() : MonotonicSeconds(); }

void MainLoopLinux::WakeMainQueue() {
  wakeCount_.fetch_add(1);
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  // EAGAIN means the counter is already non-zero: the loop will wake anyway.
  [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof(one));
}

bool MainLoopLinux::IsMainThread() const { return std::this_thread::get_id() == loopThread_; }

std::unique_ptr<AsyncTimer> MainLoopLinux::CreateTimer(Task callback, bool repeating,
                                                       double interval_seconds) {
  const uint64_t id = nextTimerId_++;
  auto timer =
      std::make_unique<AsyncTimerLinux>(this, id, std::move(callback), repeating, interval_seconds);
  timers_.emplace(id, timer.get());
  return timer;
}

void MainLoopLinux::Quit() {
  quitRequested_.store(true);
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof(one));
}

void MainLoopLinux::Run() {
  while (!quitRequested_.load()) RunOnce(-1.0);
  quitRequested_.store(false);
}

bool MainLoopLinux::RunUntil(const std::function<bool()>& done, double timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeout_seconds));
  for (;;) {
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    const double left = std::chrono::duration<double>(deadline - now).count();
    RunOnce(std::min(left, 0.01));
  }
}

int MainLoopLinux::AddWatch(int fd, short events, std::function<void(short)> callback) {
  const int id = nextWatchId_++;
  watches_.push_back(Watch{id, fd, events, std::move(callback)});
  return id;
}

void MainLoopLinux::RemoveWatch(int watch_id) {
  std::erase_if(watches_, [watch_id](const Watch& w) { return w.id == watch_id; });
}

int MainLoopLinux::AddTurnHook(LoopTurnHook* hook) {
  if (hook == nullptr) return 0;
  const int id = nextHookId_++;
  hooks_.emplace_back(id, hook);
  return id;
}

void MainLoopLinux::RemoveTurnHook(int hook_id) {
  std::erase_if(hooks_, [hook_id](const auto& entry) { return entry.first == hook_id; });
}

void MainLoopLinux::ScheduleTimer(AsyncTimerLinux* timer, double deadline) {
  timerHeap_.push_back(TimerEntry{deadline, nextSequence_++, timer->id_, timer->generation_});
  std::push_heap(timerHeap_.begin(), timerHeap_.end(), LaterThan<TimerEntry>);
  // Stops and restarts leave stale entries behind; keep them from piling up.
  if (timerHeap_.size() > 64 && timerHeap_.size() > 2 * timers_.size()) DropStaleEntries();
}

void MainLoopLinux::RemoveTimer(AsyncTimerLinux* timer) { timers_.erase(timer->id_); }

bool MainLoopLinux::IsStale(const TimerEntry& entry) const {
  auto it = timers_.find(entry.timerId);
  return it == timers_.end() || !it->second->running_ ||
         it->second->generation_ != entry.generation;
}

void MainLoopLinux::DropStaleEntries() {
  std::erase_if(timerHeap_, [this](const TimerEntry& e) { return IsStale(e); });
  std::make_heap(timerHeap_.begin(), timerHeap_.end(), LaterThan<TimerEntry>);
}

void MainLoopLinux::RunDueTimers() {
  const double now = Now();
  const uint64_t sequence_limit = nextSequence_;
  while (!timerHeap_.empty()) {
    const TimerEntry entry = timerHeap_.front();
    if (entry.deadline > now || entry.sequence >= sequence_limit) break;
    std::pop_heap(timerHeap_.begin(), timerHeap_.end(), LaterThan<TimerEntry>);
    timerHeap_.pop_back();
    if (IsStale(entry)) continue;

    AsyncTimerLinux* timer = timers_[entry.timerId];
    if (timer->repeating_) {
      // Keep the rhythm; after a long stall count one interval from now.
      double next = entry.deadline + timer->Delay();
      if (next <= now) next = now + timer->Delay();
      ScheduleTimer(timer, next);
    } else {
      timer->running_ = false;
      ++timer->generation_;
    }
    Task callback = timer->callback_;
    if (callback) callback();
    // `timer` may be gone now.
  }
}

void MainLoopLinux::DrainWakeFd() {
  // Not a semaphore: one read takes the whole count and leaves zero.
  uint64_t count;
  [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof(count));
}

void MainLoopLinux::RunOnce(double max_wait_seconds) {
  // How long to wait: up to the earliest deadline (a stale one only wakes the
  // loop early), within the caller's limit.
  double wait = max_wait_seconds;
  if (wakeFd_ < 0) wait = wait < 0 ? 0.01 : std::min(wait, 0.01);
  if (!timerHeap_.empty()) {
    const double until_timer = std::max(0.0, timerHeap_.front().deadline - Now());
    wait = wait < 0 ? until_timer : std::min(wait, until_timer);
  }

  // The hooks' descriptors and timeouts, each hook's entries a range of
  // hook_fds. Only passes with hooks allocate for them.
  struct HookRange {
    int id;
    size_t first;
    size_t count;
  };
  std::vector<HookRange> hook_ranges;
  std::vector<TurnPollFd> hook_fds;
  if (!hooks_.empty()) {
    int timeout_ms = -1;
    // A hook may add or remove hooks: walk a copy.
    const std::vector<std::pair<int, LoopTurnHook*>> hooks = hooks_;
    for (const auto& [id, hook] : hooks) {
      if (std::find_if(hooks_.begin(), hooks_.end(),
                       [id = id](const auto& entry) { return entry.first == id; }) == hooks_.end())
        continue;
      const size_t first = hook_fds.size();
      hook->BeforeWait(&hook_fds, &timeout_ms);
      if (hook_fds.size() < first) hook_fds.resize(first);
      hook_ranges.push_back(HookRange{id, first, hook_fds.size() - first});
    }
    if (timeout_ms >= 0) {
      const double hook_wait = timeout_ms / 1000.0;
      wait = wait < 0 ? hook_wait : std::min(wait, hook_wait);
    }
  }

  // Most passes poll the wake descriptor alone, or with a watch or two: no
  // allocation for those. Locals, not members: a task may run a nested pass.
  constexpr size_t kInlineFds = 4;
  pollfd inline_fds[kInlineFds];
  int inline_ids[kInlineFds];
  std::vector<pollfd> heap_fds;
  std::vector<int> heap_ids;
  const size_t fd_count = watches_.size() + (wakeFd_ >= 0 ? 1 : 0) + hook_fds.size();
  pollfd* fds = inline_fds;
  int* watch_ids = inline_ids;  // Of fds[first_watch...], in order.
  if (fd_count > kInlineFds) {
    heap_fds.resize(fd_count);
    heap_ids.resize(fd_count);
    fds = heap_fds.data();
    watch_ids = heap_ids.data();
  }
  size_t used = 0;
  if (wakeFd_ >= 0) fds[used++] = pollfd{wakeFd_, POLLIN, 0};
  const size_t first_watch = used;
  for (const Watch& w : watches_) {
    watch_ids[used - first_watch] = w.id;
    fds[used++] = pollfd{w.fd, w.events, 0};
  }
  const size_t watch_end = used;
  for (const TurnPollFd& h : hook_fds) fds[used++] = pollfd{h.fd, h.events, 0};

  timespec timeout;
  timespec* timeout_ptr = nullptr;
  if (wait >= 0) {
    wait = std::min(wait, 86400.0);
    timeout.tv_sec = static_cast<time_t>(wait);
    timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
    timeout_ptr = &timeout;
  }
  int ready = ppoll(fds, used, timeout_ptr, nullptr);
  if (ready < 0) ready = 0;  // EINTR: treat as a timeout.

  if (wakeFd_ < 0) {
    ThreadQueue::Main()->ProcessPending();
  } else if (ready > 0 && (fds[0].revents & POLLIN)) {
    DrainWakeFd();
    ThreadQueue::Main()->ProcessPending();
  }

  RunDueTimers();

  if (ready > 0 && watch_end > first_watch) {
    // Tasks, timers and callbacks may add or remove watches: look each one
    // up again by id (the watch ids are those polled, in order).
    std::vector<std::pair<int, short>> fired;
    for (size_t i = first_watch; i < watch_end; ++i) {
      if (fds[i].revents != 0) fired.emplace_back(watch_ids[i - first_watch], fds[i].revents);
    }
    for (const auto& [id, revents] : fired) {
      auto it = std::find_if(watches_.begin(), watches_.end(),
                             [watch_id = id](const Watch& w) { return w.id == watch_id; });
      if (it == watches_.end()) continue;
      std::function<void(short)> callback = it->callback;
      if (callback) callback(revents);
    }
  }

  if (hook_ranges.empty()) return;
  for (size_t i = 0; i < hook_fds.size(); ++i) hook_fds[i].revents = fds[watch_end + i].revents;
  for (const HookRange& range : hook_ranges) {
    // Removed meanwhile (by a task, a watch or another hook): not called.
    auto it = std::find_if(hooks_.begin(), hooks_.end(),
                           [id = range.id](const auto& entry) { return entry.first == id; });
    if (it == hooks_.end()) continue;
    it->second->AfterWait(hook_fds.data() + range.first, range.count);
  }
}

}  // namespace tesselo
