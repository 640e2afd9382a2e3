#ifndef VISTRAMA_CORE_FOUNDATION_CLOCK_H_
#define VISTRAMA_CORE_FOUNDATION_CLOCK_H_

#include <cstdint>

namespace tesselo {

// Clocks. All are safe on any thread.

// Checks the monotonic clock and fixes the seconds per tick. False when the
// clock is unavailable.
bool InitTickClock();

// The raw monotonic tick counter (nanoseconds here); frame durations are
// differences of it times GetSecondsPerTick().
uint64_t GetTicks();
double GetSecondsPerTick();

// Wall-clock seconds since 2001-01-01 00:00 UTC.
double GetCurrentTimeSeconds();

// Wall-clock seconds since 1970-01-01 00:00 UTC.
double GetUnixTimeSeconds();

// Wall-clock milliseconds since 1970-01-01 00:00 UTC (truncated).
int64_t GetUnixTimeMs();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_CLOCK_H_
