// The watchdog's steps on a clock the test moves.
#include "host/flashbridge/ipc/ping_watchdog.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

using Action = PingWatchdog::Action;
using std::chrono::seconds;

const PingWatchdog::Clock::time_point kStart{seconds(1000)};

TEST(PingWatchdogTest, PingsEveryPeriodWhileAnswered) {
  PingWatchdog watchdog(seconds(30), kStart);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(29)), Action::kNone);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(30)), Action::kSendPing);
  EXPECT_TRUE(watchdog.ping_outstanding());
  EXPECT_EQ(watchdog.Tick(kStart + seconds(45)), Action::kNone);
  watchdog.OnPong();
  EXPECT_FALSE(watchdog.ping_outstanding());
  EXPECT_EQ(watchdog.Tick(kStart + seconds(60)), Action::kSendPing);
  watchdog.OnPong();
  EXPECT_EQ(watchdog.Tick(kStart + seconds(90)), Action::kSendPing);
  EXPECT_FALSE(watchdog.expired());
}

// A peer that stops answering right after a pong is found between one and
// two periods later, and the watchdog stays expired.
TEST(PingWatchdogTest, AnUnansweredPingExpiresAtTheNextTick) {
  PingWatchdog watchdog(seconds(30), kStart);
  ASSERT_EQ(watchdog.Tick(kStart + seconds(30)), Action::kSendPing);
  watchdog.OnPong();  // the last answer
  ASSERT_EQ(watchdog.Tick(kStart + seconds(60)), Action::kSendPing);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(89)), Action::kNone);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(90)), Action::kExpired);
  EXPECT_TRUE(watchdog.expired());
  watchdog.OnPong();  // too late
  EXPECT_EQ(watchdog.Tick(kStart + seconds(200)), Action::kExpired);
}

TEST(PingWatchdogTest, APongWithoutAPingChangesNothing) {
  PingWatchdog watchdog(seconds(30), kStart);
  watchdog.OnPong();
  EXPECT_FALSE(watchdog.ping_outstanding());
  EXPECT_EQ(watchdog.Tick(kStart + seconds(30)), Action::kSendPing);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(60)), Action::kExpired);
}

// Ticks missed while the receiver was busy count once: the ping goes out,
// the next period starts from then.
TEST(PingWatchdogTest, MissedTicksCountOnce) {
  PingWatchdog watchdog(seconds(30), kStart);
  EXPECT_EQ(watchdog.Tick(kStart + seconds(500)), Action::kSendPing);
  EXPECT_EQ(watchdog.next_tick(), kStart + seconds(530));
  watchdog.OnPong();
  EXPECT_EQ(watchdog.Tick(kStart + seconds(529)), Action::kNone);
}

}  // namespace
}  // namespace tesselo
