// Inside this library only: the calls of the interprocess library that every
// class here makes the same way, with their errors turned into results.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_INTERPROCESS_SUPPORT_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_INTERPROCESS_SUPPORT_H_

#include <cerrno>
#include <chrono>
#include <exception>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>

namespace tesselo {
namespace ipc_internal {

// Every object is the user's own.
inline boost::interprocess::permissions OwnerOnly() {
  return boost::interprocess::permissions(0600);
}

// The library's waits take an absolute time of its own clock (UTC).
inline boost::posix_time::ptime DeadlineAfter(std::chrono::steady_clock::duration timeout) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  return boost::posix_time::microsec_clock::universal_time() +
         boost::posix_time::microseconds(micros > 0 ? micros : 0);
}

// Runs `wait` (a timed lock or wait that answers whether it got through) and
// answers its result: again after a signal interrupted it, false on any
// other error.
template <class Wait>
bool TimedWaitNoThrow(Wait wait) {
  for (;;) {
    try {
      return wait();
    } catch (const boost::interprocess::interprocess_exception& error) {
      if (error.get_native_error() != EINTR) return false;
    } catch (const std::exception&) {
      return false;
    }
  }
}

// The lock and unlock of a named mutex (or the wait and post of a named
// semaphore, through `Lock`/`Unlock`) within a time limit, for the
// condition's wait: it relocks through lock(), which must not throw, and a
// relock that fails leaves the lock not held.
template <class Mutex>
class TimedRelock {
 public:
  using mutex_type = Mutex;

  TimedRelock(Mutex& mutex, std::chrono::steady_clock::duration timeout, bool held)
      : mutex_(mutex), timeout_(timeout), held_(held) {}
  TimedRelock(const TimedRelock&) = delete;
  TimedRelock& operator=(const TimedRelock&) = delete;

  Mutex* mutex() const { return &mutex_; }
  void lock() {
    const auto deadline = DeadlineAfter(timeout_);
    held_ = TimedWaitNoThrow([&] { return mutex_.timed_lock(deadline); });
  }
  void unlock() {
    try {
      mutex_.unlock();
    } catch (const std::exception&) {
    }
    held_ = false;
  }
  explicit operator bool() const { return held_; }
  bool held() const { return held_; }

 private:
  Mutex& mutex_;
  const std::chrono::steady_clock::duration timeout_;
  bool held_;
};

}  // namespace ipc_internal
}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_INTERPROCESS_SUPPORT_H_
