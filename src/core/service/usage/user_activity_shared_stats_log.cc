/*
 * Gathers usage events of the whole process in one protobuf record, log_, and derives the client
 * description that goes out with it. A recording method that is subject to the gate asks the
 * configuration first, then adds its record to log_ and calls CountEvent, whose first call after a
 * Reset also starts the period that GetLogAge measures. Request statistics are updated in place
 * through pointers into log_, so Reset has to drop those pointers together with the records.
 * Serialize and SaveBrowserLog fill the client info before compressing log_, and neither empties
 * it. Feature counters and launch ids live in the settings store instead, so they outlast both
 * Reset and the process.
 */
#include "core/service/usage/user_activity_shared_stats_log.h"

#include <time.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/foundation/build_info.h"
#include "core/foundation/build_version.h"
#include "core/foundation/clock.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/preferences.h"
#include "core/foundation/reachability.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/variant.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/system_info.h"
#include "core/render/window.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"
#include "core/service/message_files.h"
#include "core/service/service_host.h"

namespace tesselo {
namespace {

constexpr char16 kStatsTable[] = u"Stats";
constexpr char16 kStatsGroup[] = u"StatsV2";
constexpr char16 kRepeatUsageGroup[] = u"RepeatUsage";
constexpr int64_t kMsPerDay = 86400000;

// Text fields of the records are UTF-8; text that is not valid UTF-16 goes
// as far as it converts.
std::string ToUtf8(const string16& text) {
  std::string out;
  if (!ConvertUtf16ToUtf8(text, &out)) out = Utf16ToUtf8(text);
  return out;
}

string16 Int64Text(int64_t value) {
  string16 text;
  Int64ToString16(value, &text);
  return text;
}

// Values outside the int32 range stick to the nearer limit instead of wrapping: 3000000000 becomes
// 2147483647.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Adding one to the largest int32 is undefined behaviour in C++, so a full counter stays where it
// is.
int32_t SaturatedIncrement(int32_t value) {
  return value == std::numeric_limits<int32_t>::max() ? value : value + 1;
}

bool IsScriptString(const VariantPtr& value) {
  return value && value->GetType() == Variant::kTypeString;
}

}  // namespace

// Flavours are compared whole and with case, so "ff10" or "Safari" matches no entry and ends at
// the fallback after the loop.
ClientInfo_Browser GetBrowserKind(const string16& flavour) {
  static const struct {
    const char16* flavour;
    ClientInfo_Browser kind;
  } kKinds[] = {
      {u"ff2", ClientInfo::kBrowserFirefox},     {u"ff3", ClientInfo::kBrowserFirefox},
      {u"ff36", ClientInfo::kBrowserFirefox},    {u"ff4", ClientInfo::kBrowserFirefox},
      {u"ff5", ClientInfo::kBrowserFirefox},     {u"ff6", ClientInfo::kBrowserFirefox},
      {u"ff7", ClientInfo::kBrowserFirefox},     {u"ff8", ClientInfo::kBrowserFirefox},
      {u"ff9", ClientInfo::kBrowserFirefox},     {u"ie", ClientInfo::kBrowserIE},
      {u"safari", ClientInfo::kBrowserSafari},   {u"chromium", ClientInfo::kBrowserChrome},
      {u"maxthon", ClientInfo::kBrowserMaxthon},
  };
  for (const auto& entry : kKinds) {
    if (flavour == entry.flavour) return entry.kind;
  }
  return ClientInfo::kBrowserFirefox;
}

// The offset comes in seconds and is divided down to minutes: 19800 gives 330, and -12600 gives
// -210.
int32_t GetTimezoneOffsetMinutes(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  // localtime_r returns null when the year does not fit its result; such a time is reported as
  // UTC.
  if (localtime_r(&t, &local) == nullptr) return 0;
  // tm_gmtoff knows the daylight-saving hour that reading the UTC broken-down
  // time as local time gets wrong.
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

UserActivitySharedStatsLog* UserActivitySharedStatsLog::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The object is held by a plain pointer, so no destructor runs for it at process exit and code
  // that runs late in shutdown can still use it.
  static UserActivitySharedStatsLog* const log = new UserActivitySharedStatsLog;
  return log;
}

UserActivitySharedStatsLog::UserActivitySharedStatsLog(const UsageSources& sources)
    : sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

UserActivitySharedStatsLog::~UserActivitySharedStatsLog() = default;

LogSetting UserActivitySharedStatsLog::ClientEventsSetting() const {
  return sources_.GetConfig()->client_events_setting();
}

void UserActivitySharedStatsLog::CountEvent() {
  // The period starts with the first event and not at Reset, so an idle log has no age. The test
  // must come before the increment, or the start would never be set.
  if (eventCount_ == 0) periodStart_ = GetCurrentTimeSeconds();
  eventCount_ = SaturatedIncrement(eventCount_);
}

void UserActivitySharedStatsLog::MarkWallOpened() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Nothing here turns this off again; Reset leaves it alone as well.
  wallOpened_ = true;
}

void UserActivitySharedStatsLog::SetFpsSample(float fps) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  fpsSample_ = fps;
}

// Reads the histogram without changing it and overwrites the fields it sets in `info`, so the same
// record can be filled again and again.
void FillPerformanceInfo(const FrameTimeHistogram& histogram, ClientInfo_PerformanceInfo* info) {
  // totalNum_ can exceed the ring's size, while values_ holds at most kRingSize samples. Until the
  // ring is full only the first n slots count, and the minimum and maximum must not look past
  // them.
  const unsigned n = std::min(histogram.totalNum_, FrameTimeHistogram::kRingSize);
  float average = 0.0f;
  float smallest = 0.0f;
  float largest = 0.0f;
  float variance = 0.0f;
  if (n > 0) {
    const float count = static_cast<float>(n);
    average = histogram.sum_ / count;
    smallest = *std::min_element(histogram.values_, histogram.values_ + n);
    largest = *std::max_element(histogram.values_, histogram.values_ + n);
    // Mean of the squares minus the square of the mean. For samples 10 and 20 the sums are 30 and
    // 500, so this is 500 / 2 - 900 / 4 = 25.
    variance = histogram.sumSquared_ / count - (histogram.sum_ * histogram.sum_) / (count * count);
  }
  info->set_average_frame_ms(average);
  info->set_min_frame_ms(smallest);
  info->set_max_frame_ms(largest);
  info->set_variance_ms(variance);
  info->set_histogram_min_bucket(histogram.min_);
  info->set_histogram_max_bucket(histogram.max_);
  // The last closed window's counts only: appending at every close would
  // make the record grow with the session.
  info->clear_histogram_buckets();
  for (unsigned bucket = 0; bucket < FrameTimeHistogram::kBucketCount; ++bucket) {
    info->add_histogram_buckets(ClampToInt32(histogram.counts_[bucket]));
  }
}

void UserActivitySharedStatsLog::RecordWindowPerformance(const Window& window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Both copies are replaced, so what remains is the state of the window recorded last. They stay
  // in members, outside log_, until FillClientInfo copies them into the renderer info; Reset does
  // not clear them.
  FillPerformanceInfo(window.GetFrameHistogram(), &noFlashPerformance_);
  FillPerformanceInfo(window.GetFlashFrameHistogram(), &flashPerformance_);
}

void UserActivitySharedStatsLog::LogWallClose() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  // Each close adds one close event and one counted event. SaveBrowserLog relies on this pairing
  // to tell whether anything besides closes happened.
  log_.add_close_events()->set_timestamp(GetUnixTimeMs());
  CountEvent();
}

bool UserActivitySharedStatsLog::ReadStats(const string16& group, const string16& key,
                                           string16* value) {
  return sources_.GetStore()->Get(kStatsTable, group, key, value);
}

void UserActivitySharedStatsLog::WriteStats(const string16& group, const string16& key,
                                            const string16& value) {
  sources_.GetStore()->Set(kStatsTable, group, key, value);
}

void UserActivitySharedStatsLog::IncrementCounter(const string16& key) {
  string16 text;
  int32_t value = 0;
  // A missing counter is not created here: RecordFeatureUse writes the starting values itself, and
  // text that does not parse must not be replaced by a fresh count.
  if (!ReadStats(kRepeatUsageGroup, key, &text) || !ParseInt32Text(text, &value)) return;
  if (value == std::numeric_limits<int32_t>::max()) return;
  WriteStats(kRepeatUsageGroup, key, IntToString16(value + 1));
}

// Keeps four keys per feature, each made of the feature's enum name and a suffix. The presence of
// RecentUseTs decides whether this is a first use, which writes the starting values, or a later
// one, which only increments them.
void UserActivitySharedStatsLog::RecordFeatureUse(UsageFeature feature) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 name =
      GetEnumValueName(UserActivityLog_RepeatUsageStatusEvent_Feature_descriptor(), feature);
  // A value the schema does not name has no text, and without a name the keys of different
  // features could not be told apart.
  if (name.empty()) return;
  const int64_t now = GetUnixTimeMs();
  const string16 now_text = Int64Text(now);
  string16 recent;
  if (!ReadStats(kRepeatUsageGroup, name + u":RecentUseTs", &recent)) {
    WriteStats(kRepeatUsageGroup, name + u":FirstUseTs", now_text);
    WriteStats(kRepeatUsageGroup, name + u":NumUsed", u"1");
    WriteStats(kRepeatUsageGroup, name + u":NumUniqueDaysUsed", u"1");
  } else {
    IncrementCounter(name + u":NumUsed");
    int64_t previous = 0;
    // Days are whole multiples of 86400000 ms since the Unix epoch, so they change at midnight UTC
    // and not at local midnight. Uses at 86399999 and 86400000 fall on days 0 and 1 and count as
    // two days, though they are 1 ms apart.
    if (ParseInt64Text(recent, &previous) && now / kMsPerDay != previous / kMsPerDay) {
      IncrementCounter(name + u":NumUniqueDaysUsed");
    }
  }
  // Written last, after the keys it stands for: once it exists, later uses take the increment
  // branch, which creates no missing counter.
  WriteStats(kRepeatUsageGroup, name + u":RecentUseTs", now_text);
}

UserActivityLog_ServiceMonitoringEvent* UserActivitySharedStatsLog::MonitoringEvent(
    VistramaService service, bool create) {
  if (!VistramaService_IsValid(service)) return nullptr;
  const auto found = monitoringEvents_.find(service);
  // The stored pointer stays good while more records are added, because a repeated message field
  // allocates its elements separately. It stops being usable when log_ is cleared.
  if (found != monitoringEvents_.end()) return found->second;
  if (!create) return nullptr;
  UserActivityLog_ServiceMonitoringEvent* event = log_.add_service_monitoring_events();
  event->set_service_name(service);
  event->set_num_success_responses(0);
  event->set_num_timeouts(0);
  event->set_num_error_responses(0);
  event->set_avg_success_latency_milliseconds(0);
  event->set_num_no_network_failures(0);
  event->set_avg_success_queued_milliseconds(0);
  monitoringEvents_[service] = event;
  return event;
}

// Opens the measurement that RecordServiceSuccess or RecordServiceFailure closes. There is one
// start time per service, so a second start before the answer replaces the first and the latency
// then runs from the later one.
void UserActivitySharedStatsLog::RecordServiceRequestStart(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  if (MonitoringEvent(service, true) == nullptr) return;
  requestStarts_[service] = GetCurrentTimeSeconds();
  CountEvent();
}

void UserActivitySharedStatsLog::RecordServiceSuccess(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  // The record is not created here. An answer whose start was gated, or came before a Reset, finds
  // none and is left out of the statistics.
  UserActivityLog_ServiceMonitoringEvent* event = MonitoringEvent(service, false);
  if (event == nullptr) return;
  double& start = requestStarts_[service];
  // The map yields 0.0 for a service without an entry, and 0.0 also marks a request already
  // answered. Real clock values are far above 1, so this one test covers both.
  if (start < 1.0) return;
  // A wall clock set back since the start gives no negative latency.
  const double elapsed_seconds = std::max(0.0, GetCurrentTimeSeconds() - start);
  // Seconds since 2001 as a double carry about 0.1 µs of rounding: without
  // the allowance an exact 100 ms would truncate to 99.
  const int64_t elapsed = static_cast<int64_t>(std::min(elapsed_seconds * 1000.0 + 0.001, 9.0e15));
  // Running mean from the old count and the old average, which is why the count is raised only
  // afterwards. With n = 2, average 100 and a new 160 ms it gives (160 + 200) / 3 = 120. The
  // division truncates. The 64-bit types keep n * average from overflowing even when both are at
  // the int32 limit.
  const int64_t n = event->num_success_responses();
  const int64_t average = event->avg_success_latency_milliseconds();
  event->set_avg_success_latency_milliseconds(ClampToInt32((elapsed + n * average) / (n + 1)));
  event->set_num_success_responses(SaturatedIncrement(event->num_success_responses()));
  // `start` refers to the map entry, so this clears it; a second success without a new start is
  // then ignored.
  start = 0.0;
  CountEvent();
}

void UserActivitySharedStatsLog::RecordServiceFailure(VistramaService service, bool timeout) {
  if (Gated()) return;
  UserActivityLog_ServiceMonitoringEvent* event = MonitoringEvent(service, false);
  if (event == nullptr) return;
  // Reachability is asked first, so a timeout while the service cannot be reached counts as a
  // network failure and not as a timeout. Each failure raises exactly one of the three counters.
  if (!IsServiceReachable()) {
    event->set_num_no_network_failures(SaturatedIncrement(event->num_no_network_failures()));
  } else if (timeout) {
    event->set_num_timeouts(SaturatedIncrement(event->num_timeouts()));
  } else {
    event->set_num_error_responses(SaturatedIncrement(event->num_error_responses()));
  }
  // The request is over, so a success reported later without a new start must not be measured from
  // this one.
  requestStarts_[service] = 0.0;
  CountEvent();
}

void UserActivitySharedStatsLog::RecordServiceError(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RecordServiceFailure(service, false);
}

void UserActivitySharedStatsLog::RecordServiceTimeout(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RecordServiceFailure(service, true);
}

std::shared_ptr<ObjectWrapper> UserActivitySharedStatsLog::CreateScriptObject(
    const string16& page_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ObjectWrapperPtr object = ObjectWrapper::Create();
  // Decided once, from the address given at creation. The methods keep this answer for as long as
  // the object lives.
  const bool trusted = IsTrustedUrl(page_url, false);
  // What is left of an untrusted page's allowance, shared by the calls of
  // this one object.
  auto allowance = std::make_shared<int>(kUntrustedScriptEvents);
  object->AddMethod(
      u"reportEvent",
      [weak = weakFactory_.GetWeakPtr(), trusted, allowance](const VariantPtr& args) -> VariantPtr {
        UserActivitySharedStatsLog* log = weak.get();
        if (log == nullptr || !args || args->GetLength() == 0) return nullptr;
        const VariantPtr pair = args->GetElement(0);
        if (!pair || pair->GetType() != Variant::kTypeArray || pair->GetLength() != 2)
          return nullptr;
        const VariantPtr name = pair->GetElement(0);
        const VariantPtr text = pair->GetElement(1);
        if (!IsScriptString(name) || !IsScriptString(text)) return nullptr;
        const string16 name_text = name->GetString();
        const string16 text_text = text->GetString();
        if (!trusted) {
          // Lengths are measured in UTF-8 bytes and not in characters: 128 letters of two bytes
          // each make 256 and pass, 129 make 258 and are dropped. The allowance is lowered only
          // after these checks, so a rejected call does not use it up.
          if (*allowance <= 0 || ToUtf8(name_text).size() > kUntrustedNameBytes ||
              ToUtf8(text_text).size() > kUntrustedTextBytes) {
            return nullptr;
          }
          --*allowance;
        }
        log->AddScriptStatsEvent(name_text, text_text);
        return nullptr;
      });
  if (trusted) {
    // Captures nothing and asks GetInstanceId directly, so its answer does not depend on the log.
    object->AddMethod(u"getUuid", [](const VariantPtr&) -> VariantPtr {
      return Variant::CreateString(GetInstanceId());
    });
  }
  return object;
}

void UserActivitySharedStatsLog::AddScriptStatsEvent(const string16& message_name,
                                                     const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The limit counts what is in log_ now, over all pages together, so Reset makes room again.
  // Events above it are dropped before CountEvent.
  if (log_.javascript_stats_events_size() >= kMaxScriptEvents) return;
  UserActivityLog_JavaScriptStatsEvent* event = log_.add_javascript_stats_events();
  event->set_message_name(ToUtf8(message_name));
  event->set_text_protobuf(ToUtf8(text));
  CountEvent();
}

void UserActivitySharedStatsLog::MarkBrowserStart() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  browserStartMs_ = GetUnixTimeMs();
}

void UserActivitySharedStatsLog::LogBrowserProcessEnd() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  const int64_t now = GetUnixTimeMs();
  // There is a single process event per record, so a second call overwrites the first.
  // MarkBrowserStart has to come earlier, as the duration is measured from the time it stored; the
  // lower bound of 0 covers a clock that was set back.
  UserActivityLog_BrowserProcessEvent* event = log_.mutable_browser_process_event();
  event->set_timestamp(now);
  event->set_session_duration_milliseconds(std::max<int64_t>(0, now - browserStartMs_));
  CountEvent();
}

void UserActivitySharedStatsLog::SaveBrowserLog() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Closes alone are not worth a file. Two closes give 2 <= 2 and nothing is written; with a login
  // added the count is 3 and the file is written.
  if (eventCount_ <= log_.close_events_size()) return;
  FillClientInfo(log_.mutable_client_info());
  std::vector<char> bytes;
  SerializeMessageGzipped(&bytes, log_);
  string16 path;
  // A failed write is not retried: the events stay in memory only.
  WriteNewLogFile(sources_, u"br_log.pb.", bytes, &path);
}

void UserActivitySharedStatsLog::LogLaunch(LaunchMode mode, const LaunchPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The setting itself is needed here, not just Gated(), because the anonymized level still
  // records the launch but with a reduced page address.
  const LogSetting setting = ClientEventsSetting();
  if (setting == kLogNothing) return;
  UserActivityLog_VistramaLaunchEvent* event = log_.add_launch_events();
  event->set_timestamp(GetUnixTimeMs());
  if (UserActivityLog_VistramaLaunchEvent_LaunchMode_IsValid(mode)) event->set_mode(mode);
  string16 page_uri;
  if (page != nullptr) {
    if (setting == kLogAnonymized) {
      AnonymizeUrl(page->url, &page_uri, true);
    } else {
      page_uri = page->url;
    }
  }
  event->set_page_uri(ToUtf8(page_uri));
  event->set_page_enabled(page != nullptr && page->launchable);
  string16 first;
  // The mark is used up only by a launch that gets recorded. While logging is off the method has
  // returned above, so the mark waits for the next recorded launch.
  if (ReadStats(kStatsGroup, u"IsFirstLaunchSinceUpgrade", &first) && first == u"1") {
    event->set_first_launch(true);
    WriteStats(kStatsGroup, u"IsFirstLaunchSinceUpgrade", u"0");
  }
  CountEvent();
}

void UserActivitySharedStatsLog::LogLoginEvent(LoginEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  UserActivityLog_LoginEvent* event = log_.add_login_events();
  event->set_timestamp(GetUnixTimeMs());
  string16 user;
  // The user is read at the moment of the event. When no name is stored, the event carries an
  // empty one.
  if (!sources_.GetStore()->Get(u"Prefs", u"User", u"LoggedInUser", &user)) user.clear();
  event->set_user(ToUtf8(user));
  if (UserActivityLog_LoginEvent_LoginEventType_IsValid(type)) event->set_type(type);
  CountEvent();
}

// Raises the stored number and returns what the store then reads back, so the caller gets an id
// the store really holds. A missing entry counts as 0, which makes the first id 1. The result 0
// means that no id could be made.
uint32_t UserActivitySharedStatsLog::NextLaunchId() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 text;
  if (!ReadStats(kRepeatUsageGroup, u"LaunchId", &text)) text = u"0";
  uint32_t value = 0;
  if (!ParseUint32Text(text, &value) || value == std::numeric_limits<uint32_t>::max()) return 0;
  // Formatted through 64 bits, so values above the int32 range stay positive in the text: after
  // 2147483647 comes 2147483648.
  WriteStats(kRepeatUsageGroup, u"LaunchId", Int64Text(int64_t{value} + 1));
  uint32_t stored = 0;
  if (!ReadStats(kRepeatUsageGroup, u"LaunchId", &text) || !ParseUint32Text(text, &stored)) {
    return 0;
  }
  return stored;
}

void UserActivitySharedStatsLog::FillPreferencesInfo(ClientInfo_PreferencesInfo* info) {
  Preferences* preferences = Preferences::Instance();
  auto float_of = [&](const char16* key) {
    float value = 0.0f;
    return GetFloatPreference(preferences, key, &value) ? value : 0.0f;
  };
  auto int_of = [&](const char16* key) {
    int value = 0;
    return GetIntPreference(preferences, key, &value) ? value : 0;
  };
  auto bool_of = [&](const char16* key, bool fallback) {
    bool value = fallback;
    return preferences->GetBool(key, &value) ? value : fallback;
  };
  auto text_of = [&](const char16* key) {
    string16 value;
    if (!preferences->Get(key, &value)) value.clear();
    return value;
  };
  // "auto" and text that is no number leave the field unset.
  auto set_level = [&](const char16* key, void (ClientInfo_PreferencesInfo::*setter)(int32_t)) {
    const string16 text = text_of(key);
    int value = 0;
    if (text != u"auto" && ParseIntOrZero(&value, text)) (info->*setter)(value);
  };
  info->set_slideshow_speed(float_of(u"com.vistrama.slideshow.speed"));
  info->set_wall_tilt(float_of(u"com.vistrama.wall.tilt"));
  info->set_viscosity(float_of(u"com.vistrama.wall.viscosity"));
  info->set_num_wall_rows(int_of(u"com.vistrama.wall.rows"));
  info->set_zoom_allowed(bool_of(u"com.vistrama.wall.zoom", false));
  info->set_effects_mode(ToUtf8(text_of(u"com.vistrama.gfx.effects")));
  info->set_background_image(ToUtf8(text_of(u"com.vistrama.gfx.background")));
  info->set_inverted_scroll(bool_of(u"com.vistrama.controls.invertscroll", false));
  set_level(u"com.vistrama.gfx.multisampling", &ClientInfo_PreferencesInfo::set_multisample_level);
  set_level(u"com.vistrama.gfx.maxthumbnailsize",
            &ClientInfo_PreferencesInfo::set_max_thumbnail_size);
  info->set_dithered_gradients(bool_of(u"com.vistrama.gfx.ditheredgradients", true));
}

// Fields that are skipped under some condition keep whatever `info` already held; this method does
// not clear the record first.
void UserActivitySharedStatsLog::FillClientInfo(ClientInfo* info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (info == nullptr) return;
  Storage* store = sources_.GetStore();
  info->set_config_cookie(ToUtf8(sources_.GetConfig()->GetCookie()));
  info->set_instance_id(ToUtf8(GetInstanceId()));
  info->set_partner_id(ToUtf8(GetDownloadPartnerId(store)));
  info->set_client_os(ClientInfo::kSystemLinux);
  info->set_client_os_version(GetOsVersionString());
  info->set_client_browser(GetBrowserKind(GetHostGeneration()));
  info->set_client_version(ToUtf8(GetClientVersion()));
  info->set_product(ClientInfo::kProductDesktop);
  info->set_tz_offset_minutes(GetTimezoneOffsetMinutes(GetUnixTimeMs() / 1000));
  info->set_client_browser_version(ToUtf8(ServiceHost::Get()->GetBrowserVersion()));
  string16 text;
  if (ReadStats(kStatsGroup, u"InstallTimestamp", &text)) {
    int64_t stamp = 0;
    // A stored value that is not a number is reported as 0, while a missing one leaves the field
    // unset, so the two cases can be told apart.
    info->set_install_timestamp(ParseInt64Text(text, &stamp) ? stamp : 0);
  }
  if (ReadStats(kStatsGroup, u"LastUpdateTimestamp", &text)) {
    int64_t stamp = 0;
    info->set_last_update_timestamp(ParseInt64Text(text, &stamp) ? stamp : 0);
  }
  info->set_locale(ToUtf8(DetectLocale()));
  info->set_client_locale(ToUtf8(kBuildLocale));
  std::string flash;
  if (GetFlashPluginVersion(&flash)) info->set_flash_version(flash);
  string16 user;
  if (store->Get(u"Prefs", u"User", u"LoggedInUser", &user) && !user.empty()) {
    info->set_user_name(ToUtf8(user));
  }
  SystemInfo* system = SystemInfo::Instance();
  // Type 0 leaves the field unset, and a number outside the enum must not be cast into it.
  if (system->renderer_type() != 0 && ClientInfo_Renderer_IsValid(system->renderer_type())) {
    info->set_renderer(static_cast<ClientInfo_Renderer>(system->renderer_type()));
  }
  *info->mutable_system_arch_info() = system->system_arch_info();
  if (system->HasRendererInfo()) {
    ClientInfo_RendererInfo* renderer = info->mutable_renderer_info();
    *renderer = system->renderer_info();
    // The sample starts at -1, so the field stays unset until a positive rate has been reported.
    if (fpsSample_ > 0.0f) renderer->set_fps_sample(fpsSample_);
    // IsInitialized holds once the message's required fields are set; a record that lacks them is
    // not copied in.
    if (noFlashPerformance_.IsInitialized()) {
      *renderer->mutable_perf_info_no_flash() = noFlashPerformance_;
    }
    if (flashPerformance_.IsInitialized()) {
      *renderer->mutable_perf_info_flash() = flashPerformance_;
    }
  }
  FillPreferencesInfo(info->mutable_preferences_info());
}

double UserActivitySharedStatsLog::GetLogAge() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without events periodStart_ is no valid start, so the age is 0.
  if (eventCount_ < 1) return 0.0;
  return std::max(0.0, GetCurrentTimeSeconds() - periodStart_);
}

void UserActivitySharedStatsLog::Serialize(std::vector<char>* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (out == nullptr) return;
  // Filled at the last moment, so the record describes the client as it is when the log is handed
  // over. The events stay in log_ until the caller uses Reset.
  FillClientInfo(log_.mutable_client_info());
  SerializeMessageGzipped(out, log_);
}

void UserActivitySharedStatsLog::Reset() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  periodStart_ = 0.0;
  eventCount_ = 0;
  log_.Clear();
  // These pointers lead into the records just cleared, so they have to go in the same step. With
  // the start times gone too, a request still in flight is not counted when its answer arrives.
  monitoringEvents_.clear();
  requestStarts_.clear();
}

}  // namespace tesselo
