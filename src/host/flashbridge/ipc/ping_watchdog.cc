#include "host/flashbridge/ipc/ping_watchdog.h"

namespace tesselo {

PingWatchdog::PingWatchdog(Clock::duration period, Clock::time_point start)
    : period_(period > Clock::duration::zero() ? period : Clock::duration(1)),
      nextTick_(start + period_) {}

PingWatchdog::Action PingWatchdog::Tick(Clock::time_point now) {
  if (expired_) return Action::kExpired;
  if (now < nextTick_) return Action::kNone;
  // Ticks missed while the thread was busy count as one.
  nextTick_ = now + period_;
  if (outstanding_) {
    expired_ = true;
    return Action::kExpired;
  }
  outstanding_ = true;
  return Action::kSendPing;
}

}  // namespace tesselo
