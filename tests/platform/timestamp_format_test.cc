// Timestamps in a fixed locale and zone (en_US, Europe/Berlin), so that the
// texts read the same on every machine.
#include "platform/linux/timestamp_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/clock.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;

struct TimestampCase {
  const char* name;
  double now;
  double when;
  const char* text;
};

TEST(TimestampFormatTest, TimeAloneOnlyForTheSameCalendarDay) {
  const TimestampFormat format("en_US", "Europe/Berlin");
  // Times in Berlin: now is 2021-06-15 14:30 (summer time) unless a case
  // says otherwise.
  constexpr double kNow = 1623760200;
  const TimestampCase cases[] = {
      {"earlier today", kNow, 1623740700, "9:05am"},
      {"this very moment", kNow, kNow, "2:30pm"},
      {"the first minute of today", kNow, 1623708000, "12:00am"},
      {"later today", kNow, 1623787200, "10:00pm"},
      {"the last minute of yesterday", kNow, 1623707940, "Jun 14  11:59pm"},
      {"tomorrow", kNow, 1623796200, "Jun 16  12:30am"},
      // The same day of the year one year earlier is another day.
      {"the same day a year ago", kNow, 1592224200, "Jun 15  2:30pm"},
      {"new year's eve seen just after midnight", 1609456200, 1609455000, "Dec 31  11:50pm"},
      // Day 60 of a leap year and of the next year.
      {"the 29th of February against the 1st of March", 1614596400, 1582974000, "Feb 29  12:00pm"},
      // Winter time: Berlin is an hour ahead of UTC, so 23:00 UTC on the 28th
      // is midnight of the 1st.
      {"midnight in Berlin, still the day before in UTC", 1614596400, 1614553200, "12:00am"},
      {"an hour before", 1614596400, 1614549600, "Feb 28  11:00pm"},
  };
  for (const TimestampCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(U8(format.Format(c.when, c.now)), c.text);
  }
}

TEST(TimestampFormatTest, UnformattableInstantsGiveEmptyText) {
  const TimestampFormat format("en_US", "Europe/Berlin");
  const double nan = std::nan("");
  EXPECT_TRUE(format.Format(nan, 1623760200).empty());
  EXPECT_TRUE(format.Format(1623760200, nan).empty());
  EXPECT_TRUE(format.Format(std::numeric_limits<double>::infinity(), 1623760200).empty());
}

// The process-wide formatter reads the wall clock and the process's zone: an
// instant of now is the time alone, one a year ago the date form.
TEST(TimestampFormatTest, ProcessFormatterFollowsTheWallClock) {
  const double now = GetUnixTimeSeconds();
  const std::string today = U8(FormatTimestamp(now));
  ASSERT_FALSE(today.empty());
  EXPECT_EQ(today.find("  "), std::string::npos) << today;
  const std::string last_year = U8(FormatTimestamp(now - 366 * 86400.0));
  EXPECT_NE(last_year.find("  "), std::string::npos) << last_year;
  for (const std::string& text : {today, last_year}) {
    EXPECT_EQ(text.find("AM"), std::string::npos) << text;
    EXPECT_EQ(text.find("PM"), std::string::npos) << text;
  }
}

// The metadata writer formats on the feed worker while the main thread does
// too: the formatter's lock keeps ICU's formatters to one thread at a time.
TEST(TimestampFormatTest, SeveralThreadsFormatTogether) {
  const TimestampFormat format("en_US", "Europe/Berlin");
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&format, &results, i] {
      std::string last;
      for (int round = 0; round < 200; ++round) {
        last = U8(format.Format(1623707940, 1623760200)) + "|" + U8(FormatTimestamp(1623707940));
      }
      results[i] = last;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) {
    EXPECT_EQ(result.substr(0, result.find('|')), "Jun 14  11:59pm");
    EXPECT_EQ(result.substr(result.find('|') + 1), U8(FormatTimestamp(1623707940)));
  }
}

}  // namespace
}  // namespace tesselo
