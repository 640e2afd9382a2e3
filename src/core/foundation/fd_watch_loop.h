#ifndef VISTRAMA_CORE_FOUNDATION_FD_WATCH_LOOP_H_
#define VISTRAMA_CORE_FOUNDATION_FD_WATCH_LOOP_H_

#include <functional>

namespace tesselo {

// A main loop that watches file descriptors: the platform's display
// connections are read when they have input, on whichever loop the host
// runs (its own, or the browser's). Loop thread only.
class FdWatchLoop {
 public:
  virtual ~FdWatchLoop() = default;

  // Calls `callback` on the loop thread with the poll result bits whenever
  // `fd` is ready for `events` (poll bits). The caller keeps the descriptor
  // open while watched. Returns the watch id (positive), or 0 when the loop
  // cannot watch.
  virtual int AddWatch(int fd, short events, std::function<void(short)> callback) = 0;
  // Nothing for an id that is not watched.
  virtual void RemoveWatch(int watch_id) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FD_WATCH_LOOP_H_
