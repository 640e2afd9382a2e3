// The host's main thread as components reach it: runnables dispatched to an
// event target, the thread manager that names the main thread, timers on the
// host's loop and watches of file descriptors. Declarations of the project's
// own; the host program implements them.
#ifndef VISTRAMA_HOST_XPC_XPC_THREADS_H_
#define VISTRAMA_HOST_XPC_XPC_THREADS_H_

#include <cstdint>
#include <vector>

#include "host/xpc/xpc_base.h"

class nsIRunnable : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("754d7463-0508-4290-8d0a-3dc436ee042e");
  virtual nsresult Run() = 0;
};

class nsIEventTarget : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("366e9c83-8fab-44f7-99b5-0e671ca1bc88");
  static constexpr uint32_t kDispatchNormal = 0;
  // Any thread: the target takes a reference and runs `runnable` later on
  // its thread, then releases it there. The reference counts of runnables
  // are therefore atomic.
  virtual nsresult Dispatch(nsIRunnable* runnable, uint32_t flags) = 0;
  // Any thread.
  virtual nsresult IsOnCurrentThread(bool* result) = 0;
};

class nsIThread : public nsIEventTarget {
 public:
  static constexpr nsID kIID = XpcId("ee70484d-3439-4d59-ade7-119d18692499");
  using XpcParent = nsIEventTarget;
};

class nsIThreadManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("085f575b-d30c-4cce-89c5-c0c77290043e");
  virtual nsresult GetMainThread(nsIThread** thread) = 0;
};

class nsITimer;

class nsITimerCallback : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("f507aa9d-13a7-4129-90d9-d97f128a5db7");
  virtual nsresult Notify(nsITimer* timer) = 0;
};

// A timer on the host's loop (main thread only). It holds its callback
// while armed.
class nsITimer : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("7f95c0f2-aa4c-4051-92ff-d7393d7934ba");
  static constexpr uint32_t kOneShot = 0;
  static constexpr uint32_t kRepeatingSlack = 1;
  virtual nsresult InitWithCallback(nsITimerCallback* callback, uint32_t delay_ms,
                                    uint32_t type) = 0;
  virtual nsresult Cancel() = 0;
};

class XpcFdWatchCallback : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("8c3c7d15-5c93-4ce4-b1f3-863c19d8de17");
  // `revents`: the poll bits the descriptor is ready with.
  virtual nsresult OnFdReady(int fd, int16_t revents) = 0;
};

// Watches of file descriptors on the host's loop (main thread only).
class XpcFdWatchService : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("5e3248c4-182e-49d7-a044-202dab22ecd8");
  // `events`: poll bits. `*watch_id` is positive. The service holds the
  // callback until the watch is removed.
  virtual nsresult AddWatch(int fd, int16_t events, XpcFdWatchCallback* callback,
                            int32_t* watch_id) = 0;
  virtual nsresult RemoveWatch(int32_t watch_id) = 0;
};

// One descriptor polled in a pass of the host's loop; the layout of struct
// pollfd.
struct XpcPollFd {
  int32_t fd;
  int16_t events;
  int16_t revents;
};

// A part of each pass of the host's loop, for a library whose own event
// loop is merged into it (its descriptors polled, its timeout kept).
class XpcLoopTurnCallback : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("0f1c8a52-93b4-4e1d-b6a7-2f5d9c3e8a14");
  // Before the loop waits: appends descriptors past what `fds` holds and may
  // lower *timeout_ms (-1: no limit).
  virtual nsresult BeforeWait(std::vector<XpcPollFd>* fds, int32_t* timeout_ms) = 0;
  // On the same pass, after the wait: the entries it appended, in order,
  // with their revents.
  virtual nsresult AfterWait(const XpcPollFd* fds, uint32_t count) = 0;
};

// The passes of the host's loop (main thread only).
class XpcLoopTurnService : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("6b2e4f07-1d8a-4c35-9e60-a7c4d1b39f52");
  // `*hook_id` is positive. The service holds the callback until the hook
  // is removed (or the host ends).
  virtual nsresult AddTurnHook(XpcLoopTurnCallback* callback, int32_t* hook_id) = 0;
  virtual nsresult RemoveTurnHook(int32_t hook_id) = 0;
};

#endif  // VISTRAMA_HOST_XPC_XPC_THREADS_H_
