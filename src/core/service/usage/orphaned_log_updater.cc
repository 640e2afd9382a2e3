/*
 * Lists leftover log files once, at construction, and prunes them by size, age, number and total
 * bytes. Paths then move from files_ into currentFile_, one per 60-second tick, and from there to
 * the usage-log service. While pending_ holds a request a tick takes no new file, so the reply
 * handlers find in currentFile_ the path that the request was made for. Those handlers decide
 * whether the file is deleted or stays on disk.
 */
#include "core/service/usage/orphaned_log_updater.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/file_system.h"
#include "core/foundation/http_request.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {
namespace {

// The names the engine gives its log files.
constexpr std::string_view kLogPrefixes[] = {"ua_log.pb.", "ua_log_shared.pb.", "br_log.pb.",
                                             "config_event_log.pb."};

// The name must be longer than the prefix: "ua_log.pb.17" passes, a bare "ua_log.pb." does not.
bool HasLogPrefix(const std::string& name) {
  for (std::string_view prefix : kLogPrefixes) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// The whole regular file at `path`, never through a symbolic link and never
// more than OrphanedLogUpdater::kMaxFileBytes; false otherwise.
bool ReadLeftover(const string16& path, std::vector<char>* bytes) {
  bytes->clear();
  std::string native;
  if (!PathToNative(path, &native)) return false;
  // Not blocking: a FIFO put in the file's place must not stall the thread.
  const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  // Type and size are taken from the open descriptor, not the path, so the file checked is the one
  // read even if the path is replaced meanwhile.
  bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size <= OrphanedLogUpdater::kMaxFileBytes;
  if (ok) {
    bytes->resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked for, hence the loop. End of file or an error
    // leaves done short, which the check below turns into false.
    while (done < bytes->size()) {
      const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    // A file that shrank or grew while read is not sent half.
    char extra = 0;
    // With a size of 10, a file cut to 6 bytes ends with done at 6, and one grown to 12 still
    // yields a byte to the extra read; both are refused.
    ok = done == bytes->size() && read(fd, &extra, 1) == 0;
  }
  close(fd);
  if (!ok) bytes->clear();
  return ok;
}

// Tests the two bytes that open every gzip stream. The casts matter where char is signed: there
// 0x8b would compare as -117 and never match.
bool IsGzipData(const std::vector<char>& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace

OrphanedLogUpdater* OrphanedLogUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static OrphanedLogUpdater* const updater = new OrphanedLogUpdater;
  return updater;
}

OrphanedLogUpdater::OrphanedLogUpdater(const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 0, 60.0f), sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ListFolder();
}

void OrphanedLogUpdater::ListFolder() {
  const string16 folder = sources_.LogFolder();
  std::string native;
  // On either early return files_ stays empty, and the first tick stops the timer.
  if (folder.empty() || !PathToNative(folder, &native)) return;
  DIR* dir = opendir(native.c_str());
  if (dir == nullptr) return;
  struct Entry {
    string16 path;
    std::string name;
    int64_t bytes;
    double modified;  // Seconds since 1970.
    bool kept;
  };
  std::vector<Entry> entries;
  const double now = GetCurrentTimeSeconds();
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    if (!HasLogPrefix(name)) continue;
    struct stat status;
    // The entry itself: a symbolic link is not followed, and not listed.
    if (fstatat(dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    string16 name16;
    // A name that does not convert is skipped before pruning, so it is neither listed nor deleted.
    if (!ConvertUtf8ToUtf16(name, &name16)) continue;
    const double modified = static_cast<double>(status.st_mtime);
    Entry entry{folder + u"/" + name16, name, static_cast<int64_t>(status.st_size), modified, true};
    // Both limits are exclusive: a file of exactly 16 MiB stays. A modification time in the future
    // gives a negative age and passes.
    if (entry.bytes > kMaxFileBytes || now - modified > kMaxAgeSeconds) {
      DeleteFile(entry.path);
      entry.kept = false;
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);

  // The oldest go first while too many, or too much, are left.
  std::vector<Entry*> by_age;
  size_t count = 0;
  int64_t total = 0;
  // by_age points into entries, so entries must not grow or be reordered from here on.
  for (Entry& entry : entries) {
    if (!entry.kept) continue;
    by_age.push_back(&entry);
    ++count;
    total += entry.bytes;
  }
  // Modification times are whole seconds, so ties are likely; the name breaks them and makes the
  // order independent of readdir.
  std::sort(by_age.begin(), by_age.end(), [](const Entry* a, const Entry* b) {
    return a->modified != b->modified ? a->modified < b->modified : a->name < b->name;
  });
  for (Entry* entry : by_age) {
    // Both limits must hold before pruning ends. Seventy files of 1 MiB are within the count but
    // not the total, so the six oldest go and 64 MiB remain.
    if (count <= kMaxFiles && total <= kMaxTotalBytes) break;
    DeleteFile(entry->path);
    entry->kept = false;
    --count;
    total -= entry->bytes;
  }
  for (Entry& entry : entries) {
    if (entry.kept) files_.push_back(std::move(entry.path));
  }
}

void OrphanedLogUpdater::OnTimer() {
  // Tested before pending_, so the tick after the last file was taken stops the timer even if that
  // upload is still in flight.
  if (files_.empty()) {
    StopTimer();
    return;
  }
  if (!pending_.empty() || UIController::GetOpenWindowCount() != 0 ||
      !SharedStatsLog::Get()->wall_opened()) {
    return;
  }
  // The path leaves the list before the attempt and is not put back, so each listed file is tried
  // at most once per run.
  currentFile_ = files_.back();
  files_.pop_back();
  UploadCurrentFile();
}

void OrphanedLogUpdater::UploadCurrentFile() {
  std::vector<char> bytes;
  if (ReadLeftover(currentFile_, &bytes) && !bytes.empty()) {
    url_ = sources_.GetConfig()->GetServiceUrl(kServiceFargroveLog);
    HttpRequest* request = url_.empty() ? nullptr : HttpRequest::Create(u"POST", url_);
    if (request != nullptr) {
      SharedStatsLog::Get()->RecordServiceRequestStart(kServiceFargroveLog);
      pending_.push_back(request);
      request->SetListener(this);
      // Usage logs are gzip data; configuration events are plain records.
      if (IsGzipData(bytes)) request->SetRequestHeader(u"Content-Encoding", u"gzip");
      request->SetRequestHeader(u"Content-Type", u"binary/octet-stream");
      request->SetRequestHeader(u"Connection", u"close");
      SetRequestBody(request, bytes);
      // currentFile_ stays set and the file stays on disk until a reply handler runs, so a run
      // that ends during the upload leaves it for a later listing.
      return;
    }
  }
  ForgetCurrentFile(true);
}

void OrphanedLogUpdater::ForgetCurrentFile(bool delete_it) {
  if (delete_it && !currentFile_.empty()) DeleteFile(currentFile_);
  currentFile_.clear();
}

void OrphanedLogUpdater::OnSuccess(const DomNodePtr&, const string16&, const std::vector<char>&) {
  SharedStatsLog::Get()->RecordServiceSuccess(kServiceFargroveLog);
  ForgetCurrentFile(true);
}

void OrphanedLogUpdater::OnFailure(const string16&, int status) {
  SharedStatsLog::Get()->RecordServiceError(kServiceFargroveLog);
  // Status 400 rejects the request itself, so the same bytes would likely fail again; after a 503,
  // say, the file is worth another try.
  ForgetCurrentFile(status == 400);
}

}  // namespace tesselo
