// The wake-up condition of one side of a helper session: a counter in a
// named shared-memory object that a notify bumps and a waiter waits to see
// change (a futex). It takes no lock at all, so a process killed anywhere
// inside it leaves nothing taken, and every wait has a time limit. Any
// thread; no exception leaves.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_WAKEUP_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_WAKEUP_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {

class SharedWakeup {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // Creates the object create-only with mode 0600, recording this process as
  // its maker. Null when it cannot be made (a name already there included).
  static std::unique_ptr<SharedWakeup> Create(const IpcName& name);
  enum class OpenFailure { kNone, kMissing, kOtherLayout };
  // Opens an object Create made; null when there is none, or (kOtherLayout)
  // when the object there is not one of these.
  static std::unique_ptr<SharedWakeup> Open(const IpcName& name, OpenFailure* failure = nullptr);
  // Removes the name; objects open on it go on working.
  static void Remove(const IpcName& name);

  ~SharedWakeup();
  SharedWakeup(const SharedWakeup&) = delete;
  SharedWakeup& operator=(const SharedWakeup&) = delete;

  // The count now. A waiter reads it before it tests for work, under the
  // lock the notifier changes that work under.
  uint32_t Count() const;
  // Bumps the count and wakes every waiter. Never blocks.
  void Notify();
  // Waits until the count is no longer `seen` or `timeout` has passed; true
  // when it changed. Wakes without cause are waited through.
  bool WaitForChange(uint32_t seen, Duration timeout);

  // The process that made the object (the engine, for a session's).
  pid_t maker_pid() const { return makerPid_; }

 private:
  struct Word;
  SharedWakeup(Word* word, pid_t maker_pid);

  Word* const word_;
  const pid_t makerPid_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_SHARED_WAKEUP_H_
