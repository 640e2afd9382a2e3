// Sends the usage log of one wall window to the vendor's usage-log service:
// at a feed change when the configuration sends on every feed or the log
// holds more than max_events records, and when the window closes. The exact
// bytes of an upload are kept in a file of the log folder until the service
// accepts them; a file left behind is sent by the leftover-log upload of a
// later run.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_SESSION_LOG_UPLOADER_H_
#define VISTRAMA_CORE_SERVICE_USAGE_SESSION_LOG_UPLOADER_H_

#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/service/base_updater.h"
#include "core/service/usage/usage_sources.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {

class FargroveFeedConfig;
class StatsLog;
class UIController;

// Main thread only. Made by the host for each controller, after its log. At
// most one upload is in flight; nothing is sent (and no file written) before
// a wall window has been opened in this run.
class SessionLogUploader : public BaseUpdater, public StatsLogUpdater {
 public:
  // Uploads `controller`'s log (which outlives it: DeleteWhenIdle hands the
  // log over).
  explicit SessionLogUploader(UIController* controller, const UsageSources& sources = {});
  ~SessionLogUploader() override;

  // StatsLogUpdater.
  void SetForceFlush(bool force) override { forceFlush_ = force; }
  // Uploads when forced or when the log holds more than max_events records,
  // unless an upload is in flight; the force ends either way.
  void Update() override;
  // Keeps the log and the feed configuration until the last upload has
  // ended, then deletes all three.
  void DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                      std::unique_ptr<FargroveFeedConfig> feed_config) override;

  bool force_flush() const { return forceFlush_; }
  bool IsUploading() const { return !pending_.empty(); }
  // The file of the upload in flight; empty when none is.
  const string16& file_path() const { return filePath_; }

 protected:
  void OnTimer() override {}
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override;
  void OnFailure(const string16& text, int status) override;

 private:
  void Flush();

  UsageSources sources_;
  StatsLog* const log_;
  string16 filePath_;
  bool forceFlush_ = false;
  // Set once the controller is gone.
  std::unique_ptr<StatsLog> ownedLog_;
  std::unique_ptr<FargroveFeedConfig> ownedFeedConfig_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_SESSION_LOG_UPLOADER_H_
