// The ping and pong watchdog of one side of a helper session.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_PING_WATCHDOG_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_PING_WATCHDOG_H_

#include <chrono>

namespace tesselo {

// Every period: with no ping outstanding, one is sent and marked outstanding;
// with the last one still unanswered, the peer has stopped answering. A peer
// that stops is so found between one and two periods after its last answer.
// Driven by its receiver's thread with the time it reads; a value type.
class PingWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Action { kNone, kSendPing, kExpired };

  // The first tick comes one period after `start`.
  PingWatchdog(Clock::duration period, Clock::time_point start);

  // What is due at `now`. After kExpired it stays expired.
  Action Tick(Clock::time_point now);
  // A pong came: the outstanding ping, if any, is answered.
  void OnPong() { outstanding_ = false; }

  bool ping_outstanding() const { return outstanding_; }
  bool expired() const { return expired_; }
  Clock::time_point next_tick() const { return nextTick_; }

 private:
  const Clock::duration period_;
  Clock::time_point nextTick_;
  bool outstanding_ = false;
  bool expired_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_PING_WATCHDOG_H_
