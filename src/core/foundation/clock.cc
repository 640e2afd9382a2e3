#include "core/foundation/clock.h"

#include <time.h>

namespace tesselo {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, both UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

constexpr double kSecondsPerTick = 1e-9;

constexpr int64_t kNsPerSecond = 1000000000;

class SystemWallClock final : public WallClock {
 public:
  int64_t GetUnixTimeNs() override {
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
  }
};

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

WallClock* WallClock::Fallback() {
  static WallClock* const clock = new SystemWallClock;
  return clock;
}

double GetUnixTimeSeconds() {
  const int64_t ns = WallClock::Get()->GetUnixTimeNs();
  // Whole seconds and the rest (of the same sign) apart: a double of the
  // whole count in nanoseconds would lose the last digits.
  return static_cast<double>(ns / kNsPerSecond) + static_cast<double>(ns % kNsPerSecond) * 1e-9;
}

double GetCurrentTimeSeconds() { return GetUnixTimeSeconds() - kSecondsFrom1970To2001; }

int64_t GetUnixTimeMs() {
  const int64_t ns = WallClock::Get()->GetUnixTimeNs();
  int64_t ms = ns / 1000000;
  if (ns % 1000000 < 0) --ms;
  return ms;
}

}  // namespace tesselo
