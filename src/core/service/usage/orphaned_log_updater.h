// Uploads, one per minute while no wall window is open, the log files an
// earlier run of the engine left in the log folder ("ua"): shared and
// session usage logs, browser logs and configuration events. The list is
// taken once, when the updater is made, before this run writes files of its
// own; files written later are sent by their writers or by a later start.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_ORPHANED_LOG_UPDATER_H_
#define VISTRAMA_CORE_SERVICE_USAGE_ORPHANED_LOG_UPDATER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"
#include "core/service/base_updater.h"
#include "core/service/usage/usage_sources.h"

namespace tesselo {

// Main thread only. Only regular files (never symbolic links, folders or
// anything else) directly in the folder whose names begin with one of the
// engine's log prefixes are listed, and they are opened without following a
// link, so nothing outside the folder is read or deleted.
class OrphanedLogUpdater : public BaseUpdater {
 public:
  // Larger files are deleted unread: no log of the engine grows so big.
  static constexpr int64_t kMaxFileBytes = int64_t{16} << 20;
  // At listing, files older than this are deleted, then the oldest beyond
  // kMaxFiles files or kMaxTotalBytes in all, so that a service that keeps
  // failing does not let the folder grow for ever.
  static constexpr double kMaxAgeSeconds = 30.0 * 24 * 60 * 60;
  static constexpr size_t kMaxFiles = 200;
  static constexpr int64_t kMaxTotalBytes = int64_t{64} << 20;

  // The process's updater over the process's sources: made on first use
  // (its timer starts then), never freed.
  static OrphanedLogUpdater* Instance();

  // Lists (and prunes) the log folder; the 60-second timer starts here.
  explicit OrphanedLogUpdater(const UsageSources& sources = {});

  // Nothing: the timer does the job.
  void Update() override {}

  // Still to upload, in the order the folder listing gave them; the last
  // goes first.
  const std::vector<string16>& files() const { return files_; }
  // The file of the upload in flight; empty when none is.
  const string16& current_file() const { return currentFile_; }

 protected:
  // With the list used up the timer stops for the process. Otherwise, when
  // nothing is pending, no wall window is open and a wall has opened in this
  // run, the last listed file is uploaded ("Content-Encoding": gzip only for
  // gzip data, "Content-Type", "Connection": close); an unreadable or empty
  // one is deleted without a request.
  void OnTimer() override;
  // The file is deleted.
  void OnSuccess(const DomNodePtr& root, const string16& text,
                 const std::vector<char>& body) override;
  // The file is deleted only at status 400; otherwise a later start lists it
  // again.
  void OnFailure(const string16& text, int status) override;

 private:
  void ListFolder();
  void UploadCurrentFile();
  void ForgetCurrentFile(bool delete_it);

  UsageSources sources_;
  std::vector<string16> files_;
  string16 currentFile_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_ORPHANED_LOG_UPDATER_H_
