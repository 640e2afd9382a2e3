#include "core/foundation/clock.h"

#include <gtest/gtest.h>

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
