#include "core/foundation/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "foundation/main_queue_pump.h"
#include "support/stepped_timers.h"

namespace tesselo {
namespace {

TEST(Clock, WallClocksAgreeAndAreCurrent) {
  ASSERT_TRUE(InitTickClock());
  const int64_t ms = GetUnixTimeMs();
  EXPECT_GT(ms, 1200000000000);
  const double unix_seconds = GetUnixTimeSeconds();
  EXPECT_NEAR(unix_seconds, static_cast<double>(ms) / 1000.0, 5.0);
  // 2001-01-01 is 978307200 s after 1970-01-01.
  EXPECT_NEAR(GetUnixTimeSeconds() - GetCurrentTimeSeconds(), 978307200.0, 1.0);
}

// The wall-clock readers answer what an installed clock says, to the
// nanosecond and across the epoch; the system clock again once it goes.
TEST(Clock, WallClockReadersFollowTheInstalledClock) {
  struct FixedClock : WallClock {
    int64_t GetUnixTimeNs() override { return ns; }
    int64_t ns = 0;
  } fixed;
  struct Case {
    int64_t ns;
    int64_t ms;
    double seconds;
  };
  const Case cases[] = {
      {0, 0, 0.0},
      {1609459200123456789, 1609459200123, 1609459200.123456789},
      {999999, 0, 0.000999999},
      // Before 1970 the milliseconds round down, as the seconds do.
      {-1, -1, -1e-9},
      {-1500000, -2, -0.0015},
  };
  {
    WallClock::ScopedInstall install(&fixed);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.ns);
      fixed.ns = c.ns;
      EXPECT_EQ(GetUnixTimeMs(), c.ms);
      EXPECT_DOUBLE_EQ(GetUnixTimeSeconds(), c.seconds);
      EXPECT_DOUBLE_EQ(GetCurrentTimeSeconds(), c.seconds - 978307200.0);
    }
  }
  EXPECT_GT(GetUnixTimeMs(), 1200000000000);
}

// The test clock: its timers and its wall clock move together, and only
// while it is installed does the process read it.
TEST(Clock, SteppedTimersMoveTheirWallClock) {
  MainQueuePump pump;
  const int64_t start = testing_support::SteppedWallClock::kStartUnixNs;
  // The system clock, later than 2021.
  EXPECT_GT(GetUnixTimeMs(), start / 1000000 + 1000);
  auto timers = std::make_unique<testing_support::SteppedTimers>(&pump);
  EXPECT_GT(GetUnixTimeMs(), start / 1000000 + 1000);
  timers->InstallWallClock();
  EXPECT_EQ(GetUnixTimeMs(), start / 1000000);
  int fired = 0;
  int64_t fired_at_ms = 0;
  std::unique_ptr<AsyncTimer> timer = AsyncTimer::Create(
      [&] {
        ++fired;
        fired_at_ms = GetUnixTimeMs();
      },
      false, 2.5);
  timer->Start();
  EXPECT_EQ(timers->Advance(10.0), 1);
  EXPECT_EQ(fired, 1);
  // The call saw the wall clock at its due time.
  EXPECT_EQ(fired_at_ms, start / 1000000 + 2500);
  EXPECT_EQ(GetUnixTimeMs(), start / 1000000 + 10000);
  EXPECT_DOUBLE_EQ(GetUnixTimeSeconds(), static_cast<double>(start / 1000000000) + 10.0);
  timer.reset();
  timers.reset();
  EXPECT_GT(GetUnixTimeMs(), start / 1000000 + 1000);
}

TEST(Clock, TicksNeverGoBack) {
  EXPECT_GT(GetSecondsPerTick(), 0.0);
  uint64_t previous = GetTicks();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = GetTicks();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace tesselo
