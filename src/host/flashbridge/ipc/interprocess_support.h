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

}  // namespace ipc_internal
}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_INTERPROCESS_SUPPORT_H_
