// Sends the process-wide usage log to the vendor's usage-log service: every
// minute when it is due (more events than the configuration's max_events, or
// older than its max_delay_seconds), and at once when a wall window closes.
// The exact bytes of an upload are kept in a file of the log folder until
// the service accepts them; a file left behind is sent by the leftover-log
// upload of a later run.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_SHARED_LOG_UPLOADER_H_
#define VISTRAMA_CORE_SERVICE_USAGE_SHARED_LOG_UPLOADER_H_

#include <vector>

#include "core/foundation/string16.h"
#include "core/service/base_updater.h"
#include "core/service/usage/usage_sources.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {

// Main thread only. Reads and resets the installed SharedStatsLog. At most
// one upload is in flight; nothing is sent before a wall window has been
// opened in this run, and nothing at shut-down (StopTimer only stops the
// timer; the log saves itself).
class SharedLogUploader : public BaseUpdater, public SharedStatsLogUpdater {
 public:
  // The process's uploader over the process's sources: made on first use
  // (its timer starts then), never freed.
  static SharedLogUploader* Instance();

  // The 60-second timer starts here. The upload period's start is read from
  // "Stats"/"StatsV2"/"StatPeriodStartTime", or stored there when it does not
  // read.
  explicit SharedLogUploader(const UsageSources& sources = {});

  // BaseUpdater and SharedStatsLogUpdater: sends now unless a request is
  // pending.
  void Update() override;
  void StopTimer() override;

  double period_start() const { return periodStart_; }
  // An upload is in flight.
  bool IsUploading() const { return !pending_.empty(); }
  // The file of the upload in flight; empty when none is.
  const string16& file_path() const { return filePath_; }

 protected:
  void OnTimer() override;
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override;
  void OnFailure(const string16& text, int status) override;

 private:
  void Send();
  void StorePeriodStart();

  UsageSources sources_;
  string16 filePath_;
  double periodStart_ = 0.0;
  double lastSendTime_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_SHARED_LOG_UPLOADER_H_
