#ifndef VISTRAMA_CORE_FOUNDATION_CLOCK_H_
#define VISTRAMA_CORE_FOUNDATION_CLOCK_H_

#include <cstdint>

#include "core/foundation/installed_service.h"

namespace tesselo {

// Clocks. All are safe on any thread.

// Checks the monotonic clock and fixes the seconds per tick. False when the
// clock is unavailable.
bool InitTickClock();

// The raw monotonic tick counter (nanoseconds here); frame durations are
// differences of it times GetSecondsPerTick().
uint64_t GetTicks();
double GetSecondsPerTick();

// The source of wall-clock time that GetCurrentTimeSeconds, GetUnixTimeSeconds
// and GetUnixTimeMs read. Tests install a clock they move; while none is
// installed the system's real-time clock answers. Any thread.
class WallClock : public InstalledService<WallClock> {
 public:
  // The system's real-time clock: made on first use, never freed.
  static WallClock* Fallback();

  virtual ~WallClock() = default;

  // Nanoseconds since 1970-01-01 00:00 UTC; 0 when the clock cannot be read.
  virtual int64_t GetUnixTimeNs() = 0;
};

// Wall-clock seconds since 2001-01-01 00:00 UTC.
double GetCurrentTimeSeconds();

// Wall-clock seconds since 1970-01-01 00:00 UTC.
double GetUnixTimeSeconds();

// Wall-clock milliseconds since 1970-01-01 00:00 UTC (truncated).
int64_t GetUnixTimeMs();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_CLOCK_H_
