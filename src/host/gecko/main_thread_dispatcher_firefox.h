// The main loop of the browser the engine library runs in: the browser's
// main-thread event target wakes the main queue, its timers are the engine's
// timers and its descriptor watches read the platform's connections. All on
// the host's loop: the library runs no loop of its own.
#ifndef VISTRAMA_HOST_GECKO_MAIN_THREAD_DISPATCHER_FIREFOX_H_
#define VISTRAMA_HOST_GECKO_MAIN_THREAD_DISPATCHER_FIREFOX_H_

#include <map>
#include <memory>
#include <thread>
#include <unordered_set>

#include "core/foundation/fd_watch_loop.h"
#include "core/foundation/loop_turn_hook.h"
#include "core/foundation/main_thread_dispatcher.h"
#include "host/xpc/xpc_threads.h"

namespace tesselo {

// Made on the browser's main thread, which becomes the loop's thread, and
// installed by whoever makes it. The main thread is asked of the host's
// thread manager once, at construction; without it nothing wakes the queue
// (tasks stay pending). Timers and watches are asked of the host's services
// at each use and are null, or 0, without them.
class MainThreadDispatcherFirefox final : public MainThreadDispatcher,
                                          public FdWatchLoop,
                                          public LoopTurnHooks {
 public:
  MainThreadDispatcherFirefox();
  // Loop thread. Removes the watches and turn hooks still held.
  ~MainThreadDispatcherFirefox() override;

  MainThreadDispatcherFirefox(const MainThreadDispatcherFirefox&) = delete;
  MainThreadDispatcherFirefox& operator=(const MainThreadDispatcherFirefox&) = delete;

  bool HasMainThread() const { return static_cast<bool>(mainThread_); }

  // MainThreadDispatcher. WakeMainQueue dispatches one runnable that runs
  // the main queue's pending batch; the queue asks once per batch.
  void WakeMainQueue() override;
  bool IsMainThread() const override;
  std::unique_ptr<AsyncTimer> CreateTimer(Task callback, bool repeating,
                                          double interval_seconds) override;

  LoopTurnHooks* GetTurnHooks() override { return this; }

  // FdWatchLoop. Loop thread.
  int AddWatch(int fd, short events, std::function<void(short)> callback) override;
  void RemoveWatch(int watch_id) override;

  // LoopTurnHooks, through the host's loop-turn service (0 without it).
  // Loop thread.
  int AddTurnHook(LoopTurnHook* hook) override;
  void RemoveTurnHook(int hook_id) override;

 private:
  const std::thread::id loopThread_;
  // Reached from any thread by WakeMainQueue; set once, before any wake.
  XpcPtr<nsIThread> mainThread_;
  // Watch ids of the host's watch service this loop added. Loop thread.
  std::unordered_set<int> watches_;
  // Hook ids of the host's service, with the notices that call the hooks.
  // Loop thread.
  std::map<int, XpcPtr<nsISupports>> turnHooks_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_MAIN_THREAD_DISPATCHER_FIREFOX_H_
