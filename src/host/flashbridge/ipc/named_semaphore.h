// A named counting semaphore of the system, owner-only, its errors turned
// into results. The engine creates (after removing a stale one), the helper
// opens; either side removes the name when it is done. One thread at a time
// per object; no exception leaves.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_NAMED_SEMAPHORE_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_NAMED_SEMAPHORE_H_

#include <memory>

#include "host/flashbridge/ipc/ipc_names.h"

namespace boost::interprocess {
class named_semaphore;
}

namespace tesselo {

class NamedSemaphore {
 public:
  // Removes any object of that name, then creates it with `count` (0600).
  // Null when it cannot be made.
  static std::unique_ptr<NamedSemaphore> CreateFresh(const IpcName& name, unsigned count);
  // The existing object; null when there is none (never creates).
  static std::unique_ptr<NamedSemaphore> OpenExisting(const IpcName& name);
  // Removes the name from the system (objects open on it go on working).
  static void Remove(const IpcName& name);

  ~NamedSemaphore();
  NamedSemaphore(const NamedSemaphore&) = delete;
  NamedSemaphore& operator=(const NamedSemaphore&) = delete;

  // Takes a count when there is one; never blocks. False on an error too.
  bool TryWait();
  // False when the post failed.
  bool Post();

  const IpcName& name() const { return name_; }

 private:
  NamedSemaphore(const IpcName& name, std::unique_ptr<boost::interprocess::named_semaphore> object);

  const IpcName name_;
  const std::unique_ptr<boost::interprocess::named_semaphore> object_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_NAMED_SEMAPHORE_H_
