#include "core/foundation/clock.h"

#include <time.h>

namespace tesselo {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

constexpr double kSecondsPerTick = 1e-9;

}  // namespace

bool InitTickClock() {
  timespec resolution;
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

uint64_t GetTicks() {
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

double GetSecondsPerTick() { return kSecondsPerTick; }

double GetUnixTimeSeconds() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double GetCurrentTimeSeconds() { return GetUnixTimeSeconds() - kSecondsFrom1970To2001; }

int64_t GetUnixTimeMs() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace tesselo
