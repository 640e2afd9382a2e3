// Short texts for the time of a file or a message: the time alone for an
// instant of today, the month, day and time otherwise.
#ifndef VISTRAMA_PLATFORM_LINUX_TIMESTAMP_FORMAT_H_
#define VISTRAMA_PLATFORM_LINUX_TIMESTAMP_FORMAT_H_

#include <memory>
#include <mutex>
#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// Two ICU formatters of one locale and time zone: "h:mma" for an instant on
// the same calendar day (year and day of the year) as now in that zone, else
// "MMM d  h:mma" (two blanks); "AM" and "PM" come out as "am" and "pm". ICU's
// formatters are not safe on several threads at once: Format takes the
// object's lock. Any thread.
class TimestampFormat {
 public:
  // `locale` is an ICU locale id ("en_US"), empty for the process's default;
  // `zone` an Olson id ("Europe/Berlin"), empty for the system's zone.
  TimestampFormat(const std::string& locale, const std::string& zone);
  ~TimestampFormat();
  TimestampFormat(const TimestampFormat&) = delete;
  TimestampFormat& operator=(const TimestampFormat&) = delete;

  // Both in seconds since 1970 (UTC). Empty when the formatters could not be
  // made or the instant not formatted.
  string16 Format(double unix_seconds, double now_unix_seconds) const;

 private:
  struct Icu;
  mutable std::mutex mutex_;
  std::unique_ptr<Icu> icu_;
};

// The text for `unix_seconds` against the wall clock (GetUnixTimeSeconds), in
// the process's locale and the system's time zone, both taken when first
// called; the formatters are made once and kept. Any thread (the metadata
// writer calls it on the feed worker).
string16 FormatTimestamp(double unix_seconds);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_TIMESTAMP_FORMAT_H_
