#ifndef VISTRAMA_CORE_FOUNDATION_ASYNC_TIMER_H_
#define VISTRAMA_CORE_FOUNDATION_ASYNC_TIMER_H_

#include <memory>

#include "core/foundation/task.h"

namespace tesselo {

// A timer that calls its task on the thread that created it, once or
// repeatedly. Use it on that thread only. A one-shot timer is marked stopped
// before its callback runs, so the callback may Start it again; a callback may
// also change the interval or delete the timer.
class AsyncTimer {
 public:
  // A new stopped timer on the calling thread's loop (the installed main
  // loop). Created on a thread without a loop it keeps its state but never
  // fires. The caller owns it.
  static std::unique_ptr<AsyncTimer> Create(Task callback, bool repeating, double interval_seconds);

  // Stops the timer for good and drops the callback.
  virtual ~AsyncTimer() = default;

  virtual double GetInterval() const = 0;

  // A different interval is stored and the timer rebuilt: when running, the
  // next call comes one new interval from now. An equal interval changes
  // nothing.
  virtual void SetInterval(double seconds) = 0;

  virtual void SetCallback(Task callback) = 0;

  virtual bool IsRunning() const = 0;

  // When stopped: running, first call one interval from now. When running:
  // nothing (the pending call keeps its time).
  virtual void Start() = 0;

  // When running: stopped, the next call cancelled. When stopped: nothing.
  virtual void Stop() = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_ASYNC_TIMER_H_
