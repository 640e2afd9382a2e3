#ifndef VISTRAMA_PLATFORM_LINUX_MAIN_LOOP_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_MAIN_LOOP_LINUX_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/fd_watch_loop.h"
#include "core/foundation/loop_turn_hook.h"
#include "core/foundation/main_thread_dispatcher.h"
#include "core/foundation/task.h"

namespace tesselo {

class AsyncTimerLinux;

// The host's main loop: poll on an eventfd (main-queue wakes and quit), a
// heap of timer deadlines, and file descriptors a host watches (a display
// connection), with the descriptors and timeouts of the turn hooks (another
// library's loop merged into this one). ThreadQueue::Main posts to it and AsyncTimer::Create makes
// its timers. The constructing thread is the loop thread: it alone runs the loop, makes timers and
// adds watches; Quit and the main-queue wake may come from any thread. One loop per process at a
// time: constructing installs it as the process's MainThreadDispatcher, destroying uninstalls it.
class MainLoopLinux final : public MainThreadDispatcher, public FdWatchLoop, public LoopTurnHooks {
 public:
  // Seconds on a monotonic scale; timer deadlines are kept on it. Tests pass a
  // clock of their own to step time; empty means CLOCK_MONOTONIC.
  using Clock = std::function<double()>;

  explicit MainLoopLinux(Clock clock = {});
  // Loop thread. Timers of this loop that outlive it never fire again; hooks
  // still added hear OnLoopGone.
  ~MainLoopLinux() override;

  MainLoopLinux(const MainLoopLinux&) = delete;
  MainLoopLinux& operator=(const MainLoopLinux&) = delete;

  // False when the wake descriptor could not be made; the loop then works by
  // polling the main queue every 10 ms.
  bool IsValid() const { return wakeFd_ >= 0; }

  // Runs passes until Quit. A Quit that came before Run makes it return at
  // once. Loop thread.
  void Run();

  // Any thread: makes Run return after the current pass.
  void Quit();

  // One pass: asks the turn hooks what to poll, waits at most
  // `max_wait_seconds` (negative: no limit, less when a hook says so) for a
  // wake, a due timer or a polled descriptor, then runs the main queue's
  // pending tasks, the timers due at that moment, the ready watches and last
  // the hooks' AfterWait. Loop thread.
  void RunOnce(double max_wait_seconds);

  // Runs passes until `done` answers true (checked before each pass and at
  // least every 10 ms) or `timeout_seconds` of real time have passed. True
  // when done. Loop thread.
  bool RunUntil(const std::function<bool()>& done, double timeout_seconds);

  // FdWatchLoop. Loop thread.
  int AddWatch(int fd, short events, std::function<void(short)> callback) override;
  void RemoveWatch(int watch_id) override;

  // LoopTurnHooks. Loop thread.
  int AddTurnHook(LoopTurnHook* hook) override;
  void RemoveTurnHook(int hook_id) override;

  // How many times the main queue asked to be woken (one per batch of posts).
  uint64_t wake_count() const { return wakeCount_.load(); }

  // MainThreadDispatcher.
  void WakeMainQueue() override;
  bool IsMainThread() const override;
  LoopTurnHooks* GetTurnHooks() override { return this; }
  std::unique_ptr<AsyncTimer> CreateTimer(Task callback, bool repeating,
                                          double interval_seconds) override;

 private:
  friend class AsyncTimerLinux;

  // One scheduled call. It is stale, and skipped, when its timer is gone or
  // the timer's generation moved on (stopped, restarted or rebuilt).
  struct TimerEntry {
    double deadline;
    uint64_t sequence;  // Ties broken in scheduling order.
    uint64_t timerId;
    uint64_t generation;
  };
  struct Watch {
    int id;
    int fd;
    short events;
    std::function<void(short)> callback;
  };

  double Now() const;
  void ScheduleTimer(AsyncTimerLinux* timer, double deadline);
  void RemoveTimer(AsyncTimerLinux* timer);
  bool IsStale(const TimerEntry& entry) const;
  void DropStaleEntries();
  void RunDueTimers();
  void DrainWakeFd();

  const Clock clock_;
  const std::thread::id loopThread_;
  int wakeFd_ = -1;
  std::atomic<bool> quitRequested_{false};
  std::atomic<uint64_t> wakeCount_{0};

  // Loop thread only from here on.
  std::vector<TimerEntry> timerHeap_;                      // Min-heap on (deadline, sequence).
  std::unordered_map<uint64_t, AsyncTimerLinux*> timers_;  // Live timers by id.
  uint64_t nextTimerId_ = 1;
  uint64_t nextSequence_ = 0;
  std::vector<Watch> watches_;
  int nextWatchId_ = 1;
  std::vector<std::pair<int, LoopTurnHook*>> hooks_;  // By id, in the order added.
  int nextHookId_ = 1;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_MAIN_LOOP_LINUX_H_
