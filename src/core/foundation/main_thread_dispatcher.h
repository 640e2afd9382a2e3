#ifndef VISTRAMA_CORE_FOUNDATION_MAIN_THREAD_DISPATCHER_H_
#define VISTRAMA_CORE_FOUNDATION_MAIN_THREAD_DISPATCHER_H_

#include <memory>

#include "core/foundation/async_timer.h"
#include "core/foundation/loop_turn_hook.h"
#include "core/foundation/task.h"

namespace tesselo {

// The host's main event loop as the engine sees it: the seam between
// ThreadQueue::Main / AsyncTimer::Create and the platform's loop, which
// implements this and installs itself before the engine starts.
//
// Unlike the other platform services this one is not an InstalledService:
// loops come and go while other threads post to the main queue, so every
// call into the dispatcher runs under the install lock and Uninstall waits
// for wakes in flight. InstalledService::Get hands out a bare pointer and
// cannot give that guarantee.
class MainThreadDispatcher {
 public:
  virtual ~MainThreadDispatcher() = default;

  // Any thread. Arranges for ThreadQueue::Main()->ProcessPending() to run
  // once, soon, on the loop's thread. Must not block on the loop.
  virtual void WakeMainQueue() = 0;

  // Any thread: true on the loop's thread.
  virtual bool IsMainThread() const = 0;

  // Loop thread only: a new stopped timer whose callback runs on this loop.
  // The caller owns it and may keep it after the loop is gone (it then never
  // fires).
  virtual std::unique_ptr<AsyncTimer> CreateTimer(Task callback, bool repeating,
                                                  double interval_seconds) = 0;

  // The loop's hooks on each pass; null (the base) when it runs none. Loop
  // thread only.
  virtual LoopTurnHooks* GetTurnHooks() { return nullptr; }

  // The installed loop's hooks, asked on its thread; null when none is
  // installed, the caller is on another thread or the loop runs none. Valid
  // while the loop is installed.
  static LoopTurnHooks* MainLoopTurnHooks();

  // Makes `dispatcher` the process's main loop; the caller keeps ownership and
  // must Uninstall it before destroying it. Posts made while no dispatcher was
  // installed woke nobody: the new dispatcher processes the main queue once
  // after installing. Any thread.
  static void Install(MainThreadDispatcher* dispatcher);

  // Removes `dispatcher` when it is the installed one. Returns after any wake
  // in flight on another thread has finished with it. Any thread.
  static void Uninstall(MainThreadDispatcher* dispatcher);
};

namespace internal {

// For ThreadQueue::Main and AsyncTimer::Create. Each runs under the install
// lock, so the dispatcher cannot be uninstalled during the call.
// False when no dispatcher is installed.
bool WakeMainDispatcher();
// 1 on the dispatcher's thread, 0 elsewhere, -1 when none is installed.
int IsOnMainDispatcherThread();
// Null when no dispatcher is installed or the caller is not on its thread.
std::unique_ptr<AsyncTimer> CreateMainDispatcherTimer(Task callback, bool repeating,
                                                      double interval_seconds);

}  // namespace internal

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_MAIN_THREAD_DISPATCHER_H_
