// The process-wide usage log: launches, logins, the request statistics of
// the vendor's services, wall closes, the browser process's session and the
// events page scripts report, collected in one UserActivityLog until the
// upload hands it over. It also keeps the per-feature repeat-usage counters
// and the launch ids in the settings store, and fills the ClientInfo record
// that every service request carries.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_SHARED_STATS_LOG_H_
#define VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_SHARED_STATS_LOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/stats_log.h"
#include "core/service/client_info_filler.h"
#include "core/service/usage/usage_sources.h"
#include "core/store/account_notices.h"

namespace tesselo {

struct FrameTimeHistogram;

// The client_browser of a build's browser flavour ("ff5", "safari", ...);
// Firefox for a flavour it does not know.
ClientInfo_Browser GetBrowserKind(const string16& flavour);

// The local time zone's offset from UTC at `unix_seconds`, in minutes (east
// positive), daylight saving included.
int32_t GetTimezoneOffsetMinutes(int64_t unix_seconds);

// Frame-time statistics of one histogram: mean, smallest, largest and
// variance of its samples (0 without samples), its bucket bounds and its 7
// counts, which replace those of an earlier copy.
void FillPerformanceInfo(const FrameTimeHistogram& histogram, ClientInfo_PerformanceInfo* info);

// Main thread only, no lock. The gated operations (launches, logins, the
// browser process, wall closes, service monitoring) record nothing while the
// configuration's client-event setting is kLogNothing; script events,
// feature counters, launch ids and window performance always work. Stored
// values that do not read as numbers are left alone, never overwritten.
class UserActivitySharedStatsLog : public SharedStatsLog,
                                   public LoginEventLog,
                                   public ClientInfoFiller {
 public:
  // Limits of what page scripts may report: pages that are not trusted get at
  // most kUntrustedScriptEvents events per statistics object, with names of
  // at most kUntrustedNameBytes and texts of kUntrustedTextBytes (UTF-8);
  // larger ones are dropped. The log keeps at most kMaxScriptEvents.
  static constexpr int kUntrustedScriptEvents = 100;
  static constexpr size_t kUntrustedNameBytes = 256;
  static constexpr size_t kUntrustedTextBytes = 4096;
  static constexpr int kMaxScriptEvents = 10000;

  // The process's log over the process's sources: made on first use, never
  // freed.
  static UserActivitySharedStatsLog* Instance();

  explicit UserActivitySharedStatsLog(const UsageSources& sources = {});
  ~UserActivitySharedStatsLog() override;
  UserActivitySharedStatsLog(const UserActivitySharedStatsLog&) = delete;
  UserActivitySharedStatsLog& operator=(const UserActivitySharedStatsLog&) = delete;

  // SharedStatsLog.
  void MarkWallOpened() override;
  bool wall_opened() const override { return wallOpened_; }
  void SetFpsSample(float fps) override;
  void RecordWindowPerformance(const Window& window) override;
  void LogWallClose() override;
  void RecordFeatureUse(UsageFeature feature) override;
  void RecordServiceRequestStart(VistramaService service) override;
  void RecordServiceError(VistramaService service) override;
  void RecordServiceSuccess(VistramaService service) override;
  void RecordServiceTimeout(VistramaService service) override;
  // "reportEvent" (one argument: an array of exactly two strings, the name
  // and the text) and, for a page that IsTrustedUrl(url, false) accepts,
  // "getUuid" (the installation id). Both answer an empty value when the log
  // is gone.
  std::shared_ptr<ObjectWrapper> CreateScriptObject(const string16& page_url) override;
  void AddScriptStatsEvent(const string16& message_name, const string16& text) override;
  void MarkBrowserStart() override;
  void LogBrowserProcessEnd() override;
  // Writes "br_log.pb." + milliseconds (gzip) only when more events were
  // counted than there are close events; the log is not reset.
  void SaveBrowserLog() override;
  void LogLaunch(LaunchMode mode, const LaunchPage* page) override;
  // SharedStatsLog and LoginEventLog.
  void LogLoginEvent(LoginEventType type) override;
  uint32_t NextLaunchId() override;
  // SharedStatsLog and ClientInfoFiller.
  void FillClientInfo(ClientInfo* info) override;
  int32_t GetEventCount() const override { return eventCount_; }
  double GetLogAge() const override;
  void Serialize(std::vector<char>* out) override;
  void Reset() override;

  // What is collected, for the tests' eyes.
  const UserActivityLog& log() const { return log_; }
  float fps_sample() const { return fpsSample_; }
  const ClientInfo_PerformanceInfo& no_flash_performance() const { return noFlashPerformance_; }
  const ClientInfo_PerformanceInfo& flash_performance() const { return flashPerformance_; }

 private:
  // The gate of the gated operations.
  LogSetting ClientEventsSetting() const;
  bool Gated() const { return ClientEventsSetting() == kLogNothing; }
  void CountEvent();
  // The service's record, made when `create`; null when there is none or the
  // value is not a service of the schema.
  UserActivityLog_ServiceMonitoringEvent* MonitoringEvent(VistramaService service, bool create);
  void RecordServiceFailure(VistramaService service, bool timeout);
  // Adds one to the int32 counter under the key; nothing when it is absent,
  // does not read or is at its largest.
  void IncrementCounter(const string16& key);
  bool ReadStats(const string16& group, const string16& key, string16* value);
  void WriteStats(const string16& group, const string16& key, const string16& value);
  void FillPreferencesInfo(ClientInfo_PreferencesInfo* info);

  UsageSources sources_;
  double periodStart_ = 0.0;
  int32_t eventCount_ = 0;
  float fpsSample_ = -1.0f;
  ClientInfo_PerformanceInfo noFlashPerformance_;
  ClientInfo_PerformanceInfo flashPerformance_;
  int64_t browserStartMs_ = 0;
  bool wallOpened_ = false;
  // Records inside log_, by service.
  std::map<int, UserActivityLog_ServiceMonitoringEvent*> monitoringEvents_;
  // Wall-clock seconds of the request in flight, by service; 0: none.
  std::map<int, double> requestStarts_;
  UserActivityLog log_;
  WeakPtrFactory<UserActivitySharedStatsLog> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_SHARED_STATS_LOG_H_
