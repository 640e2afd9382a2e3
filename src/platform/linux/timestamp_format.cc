/*
 * Formats an instant as a time alone or with its date, depending on whether it shares a calendar
 * day with now. The constructor assembles two formatters and a calendar, and stores them in icu_
 * only when all are complete, so Format has a single pointer to test for failure. Format holds the
 * mutex throughout, because setting the calendar's time changes shared state. FormatTimestamp
 * wraps one process-wide object and supplies the current time.
 */
#include "platform/linux/timestamp_format.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>

#include "core/foundation/clock.h"

namespace tesselo {

struct TimestampFormat::Icu {
  std::unique_ptr<icu::SimpleDateFormat> time;
  std::unique_ptr<icu::SimpleDateFormat> dateAndTime;
  std::unique_ptr<icu::Calendar> calendar;
};

namespace {

std::unique_ptr<icu::TimeZone> MakeZone(const std::string& zone) {
  // Detects the system's zone afresh instead of using ICU's cached default.
  if (zone.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

// Year and day of the year of `unix_seconds` in the calendar's zone; false
// when the calendar cannot tell.
bool DayOf(icu::Calendar* calendar, double unix_seconds, int32_t* year, int32_t* day) {
  // ICU calls do nothing once status holds a failure, so one check at the end covers all three.
  UErrorCode status = U_ZERO_ERROR;
  // ICU counts time in milliseconds.
  calendar->setTime(unix_seconds * 1000.0, status);
  *year = calendar->get(UCAL_EXTENDED_YEAR, status);
  *day = calendar->get(UCAL_DAY_OF_YEAR, status);
  return U_SUCCESS(status);
}

void ReplaceAll(icu::UnicodeString* text, const char16_t* from, const char16_t* to) {
  text->findAndReplace(icu::UnicodeString(from), icu::UnicodeString(to));
}

}  // namespace

TimestampFormat::TimestampFormat(const std::string& locale, const std::string& zone) {
  const icu::Locale where =
      locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(locale.c_str());
  auto icu = std::make_unique<Icu>();
  UErrorCode status = U_ZERO_ERROR;
  icu->time = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"h:mma"), where, status);
  icu->dateAndTime =
      std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"MMM d  h:mma"), where, status);
  icu->calendar.reset(icu::Calendar::createInstance(where, status));
  if (U_FAILURE(status) || !icu->calendar) return;
  for (icu::DateFormat* format : {static_cast<icu::DateFormat*>(icu->time.get()),
                                  static_cast<icu::DateFormat*>(icu->dateAndTime.get())}) {
    // adoptTimeZone takes ownership, so each formatter and the calendar need a zone object of
    // their own.
    std::unique_ptr<icu::TimeZone> made = MakeZone(zone);
    if (!made) return;
    format->adoptTimeZone(made.release());
  }
  std::unique_ptr<icu::TimeZone> made = MakeZone(zone);
  if (!made) return;
  icu->calendar->adoptTimeZone(made.release());
  icu_ = std::move(icu);
}

TimestampFormat::~TimestampFormat() = default;

string16 TimestampFormat::Format(double unix_seconds, double now_unix_seconds) const {
  if (!std::isfinite(unix_seconds) || !std::isfinite(now_unix_seconds)) return string16();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!icu_) return string16();
  int32_t year = 0, day = 0, now_year = 0, now_day = 0;
  if (!DayOf(icu_->calendar.get(), unix_seconds, &year, &day) ||
      !DayOf(icu_->calendar.get(), now_unix_seconds, &now_year, &now_day)) {
    return string16();
  }
  // The year must match too, or January 5 of last year would pass for today. At 00:10, an instant
  // from 23:50 the evening before already gets the date form.
  const icu::SimpleDateFormat* format =
      year == now_year && day == now_day ? icu_->time.get() : icu_->dateAndTime.get();
  icu::UnicodeString text;
  format->format(unix_seconds * 1000.0, text);
  // Case-sensitive, so day markers of locales that use other words stay as they are.
  ReplaceAll(&text, u"AM", u"am");
  ReplaceAll(&text, u"PM", u"pm");
  // getBuffer does not promise a terminator, so the length is passed along.
  return string16(reinterpret_cast<const char16*>(text.getBuffer()),
                  static_cast<size_t>(text.length()));
}

string16 FormatTimestamp(double unix_seconds) {
  static std::once_flag once;
  static TimestampFormat* format = nullptr;
  // Made once, never freed: callers on worker threads may outlive statics.
  std::call_once(once, [] { format = new TimestampFormat(std::string(), std::string()); });
  // Now is read at each call, so a text made after midnight shows yesterday's instant with its
  // date.
  return format->Format(unix_seconds, GetUnixTimeSeconds());
}

}  // namespace tesselo
