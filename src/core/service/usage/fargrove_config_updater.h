// Keeps the service configuration fresh: at start it loads the cached
// download ("fg_config.pb" in the data folder) or asks the configuration
// service for one; a 60-second timer asks again once the configuration has
// expired; a change of the site preference forces a new download. Every
// accepted download is cached, time-stamped in the settings store and
// reported to the log service as a configuration event.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_FARGROVE_CONFIG_UPDATER_H_
#define VISTRAMA_CORE_SERVICE_USAGE_FARGROVE_CONFIG_UPDATER_H_

#include <vector>

#include "core/foundation/http_request.h"
#include "core/foundation/preferences.h"
#include "core/foundation/string16.h"
#include "core/service/base_updater.h"
#include "core/service/usage/usage_sources.h"

namespace tesselo {

// Uploads one configuration-event file and ends itself once the upload is
// done: the file is deleted when the service accepts it and stays for the
// leftover-log upload otherwise. Main thread.
class ConfigEventListener final : public HttpRequest::Listener {
 public:
  explicit ConfigEventListener(const string16& event_file_path) : eventFilePath_(event_file_path) {}

  void OnHttpRequestStateChanged(HttpRequest* request) override;

 private:
  string16 eventFilePath_;
};

// Main thread only. At most one configuration request is in flight; a change
// of the site preference cancels it and asks for the new site's.
class FargroveConfigUpdater : public BaseUpdater, public Preferences::Listener {
 public:
  // A stamp older than the configuration's duration is not enough: the last
  // attempt must be at least this long ago too, so failures are not retried
  // every minute once a configuration is loaded.
  static constexpr double kRetrySeconds = 600.0;

  // The process's updater over the process's sources: made on first use,
  // never freed.
  static FargroveConfigUpdater* Instance();

  // The 60-second timer starts here; listens to Preferences::Instance().
  explicit FargroveConfigUpdater(const UsageSources& sources = {});
  ~FargroveConfigUpdater() override;

  // Deletes "fg_config.pb", so that the next Update asks for a fresh one.
  void DeleteCachedConfig();
  // Loads the cached configuration; asks for one when there is none or it
  // does not load.
  void Update() override;
  // Sends a configuration request unless one is pending.
  void RequestConfig();
  // Writes a configuration event to "config_event_log.pb." + milliseconds in
  // the log folder and uploads it.
  void PostConfigEvent();

  // Preferences::Listener: "com.vistrama.env.site" deletes the cache and
  // asks for the new site's configuration, replacing a request in flight.
  void OnPreferenceChanged(const string16& key) override;

  const string16& cache_path() const { return cachePath_; }
  double last_attempt_time() const { return lastAttemptTime_; }

 protected:
  void OnTimer() override;
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override;
  void OnFailure(const string16& text, int status) override;

 private:
  UsageSources sources_;
  // Wall-clock seconds (GetCurrentTimeSeconds) of the latest request.
  double lastAttemptTime_ = 0.0;
  string16 cachePath_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_FARGROVE_CONFIG_UPDATER_H_
