/*
 * Keeps a text list of helper sessions with the processes that own them, and clears away what
 * ended processes left in shared memory. A change takes the lock file, reads the list, edits it in
 * memory and writes it back before the lock is let go. RemoveDeadSessions checks the lines against
 * /proc, deletes the dead sessions' objects and then writes back only the live lines.
 */
#include "host/flashbridge/ipc/helper_session_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include "core/foundation/app_data.h"
#include "core/foundation/file.h"
#include "core/foundation/utf.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {
namespace {

namespace bi = boost::interprocess;

constexpr auto kLockPatience = std::chrono::seconds(2);

template <class Number>
bool ParseDecimal(std::string_view text, Number* value) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<HelperSessionRegistry::Entry> ParseLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  HelperSessionRegistry::Entry entry;
  int32_t pid = 0;
  // from_chars takes a minus sign for a signed type, so "-5" parses and has to be refused by the
  // test for a positive pid.
  if (!ParseDecimal(line.substr(0, first), &pid) || pid <= 0) return std::nullopt;
  entry.pid = pid;
  if (!ParseDecimal(line.substr(first + 1, second - first - 1), &entry.start_time))
    return std::nullopt;
  // The id is all that follows the second space. "4211 98765 17" gives pid 4211, start time 98765
  // and id 17; in "4211 98765 17 x" the id text would be "17 x", which FromText refuses.
  const std::optional<HelperSessionId> id = HelperSessionId::FromText(line.substr(second + 1));
  if (!id) return std::nullopt;
  entry.id = *id;
  return entry;
}

std::vector<HelperSessionRegistry::Entry> ReadEntriesOf(const string16& path) {
  std::vector<HelperSessionRegistry::Entry> entries;
  // A list that cannot be opened reads as empty, which lets the first Add create it.
  std::unique_ptr<File> file(File::Open(path, File::kRead, File::kOpenExisting));
  if (!file) return entries;
  std::string text(static_cast<size_t>(HelperSessionRegistry::kMaxBytes), '\0');
  int64_t length = 0;
  // One Read may deliver less than was asked for, so reading goes on until the size cap or until
  // nothing more comes.
  while (length < HelperSessionRegistry::kMaxBytes) {
    const int64_t got = file->Read(text.data() + length, HelperSessionRegistry::kMaxBytes - length);
    if (got <= 0) break;
    length += got;
  }
  file->Close();
  text.resize(static_cast<size_t>(length));
  // Only whole lines: a cut-off last one is dropped.
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    if (auto entry = ParseLine(std::string_view(text).substr(start, end - start)))
      entries.push_back(*entry);
    start = end + 1;
  }
  return entries;
}

bool WriteEntries(const string16& path, const std::vector<HelperSessionRegistry::Entry>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    // The last line needs its '\n' too: ReadEntriesOf ignores text that no newline ends.
    text += std::to_string(entry.pid) + ' ' + std::to_string(entry.start_time) + ' ' +
            entry.id.Text() + '\n';
  }
  return File::WriteFile(path, text.data(), static_cast<int64_t>(text.size()));
}

// An exclusive lock on the registry's lock file, for one change.
class RegistryLock {
 public:
  explicit RegistryLock(const string16& path) {
    // The lock sits on a file of its own because the list is replaced by a rename, and flock holds
    // the opened file, not its name: a lock on the list would stay with the replaced file.
    const std::string lock_path = Utf16ToUtf8(path) + ".lock";
    // O_CLOEXEC matters here: a program started meanwhile would otherwise inherit the descriptor
    // and keep the lock held after this object is gone.
    fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    // Another engine holds it only for one read and write; a stuck one is
    // given up on.
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
      // flock has no timeout, so a non-blocking try is repeated every 2 ms until the deadline.
      // Leaving without the lock only keeps locked_ false; callers must test locked() before
      // touching the list.
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (std::chrono::steady_clock::now() >= deadline) return;
      const timespec pause = {0, 2 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  // The lock file is left in place. Deleting it would let one engine lock the old file while
  // another creates and locks a new one.
  ~RegistryLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

bool IsLive(const HelperSessionRegistry::Entry& entry) {
  const std::optional<uint64_t> start_time = LiveProcessStartTime(entry.pid);
  // With an entry of pid 4211 and start time 98765, a process 4211 that started at 120000 is a
  // later one that got the same number, so the entry is dead.
  return start_time && *start_time == entry.start_time;
}

// Removes the system objects of the session formats that carry one of
// `session_texts`.
void RemoveObjectsOf(const std::set<std::string>& session_texts) {
  // The registry stores no instance ids, so the objects are found by scanning the folder for names
  // that carry a listed session text.
  DIR* folder = opendir("/dev/shm");
  if (folder == nullptr) return;
  // Names are gathered first and removed after the scan, so the folder does not change under
  // readdir.
  std::vector<KnownSystemObject> doomed;
  while (const dirent* entry = readdir(folder)) {
    std::optional<KnownSystemObject> object = ParseKnownSystemObject(entry->d_name);
    if (object && session_texts.count(object->session_text) > 0) doomed.push_back(*object);
  }
  closedir(folder);
  for (const KnownSystemObject& object : doomed) {
    // The parsed name has lost the entry's "sem.", so this flag alone tells which kind of object
    // to remove.
    if (object.semaphore) {
      bi::named_semaphore::remove(object.name.c_str());
    } else {
      bi::shared_memory_object::remove(object.name.c_str());
    }
  }
}

}  // namespace

std::optional<uint64_t> LiveProcessStartTime(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof(buffer) - 1);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string_view text(buffer, static_cast<size_t>(got));
  // The name in parentheses may hold spaces and parentheses itself.
  const size_t name_end = text.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  // For "4211 (a) b) S 1 ..." the last ')' is the one before S, so the rest starts at the state
  // whatever the name holds.
  std::string_view rest = text.substr(name_end + 1);
  // Fields after the name: state is the first, the start time the 20th.
  std::string_view fields[20];
  size_t count = 0;
  while (count < 20) {
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    // After the last field find gives npos, which min turns into the remaining length.
    const size_t end = std::min(rest.find(' '), rest.size());
    fields[count++] = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  // A zombie keeps its stat entry and start time until its parent collects it, so the state has to
  // be tested as well.
  if (count < 20 || fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return std::nullopt;
  uint64_t start_time = 0;
  const std::string_view field = fields[19];
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start_time);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return start_time;
}

HelperSessionRegistry::HelperSessionRegistry(string16 path) : path_(std::move(path)) {}

string16 HelperSessionRegistry::DefaultPath() {
  AppData* app_data = AppData::Get();
  // An empty path means there is no registry: Add, Remove and RemoveDeadSessions give up on it
  // before they try to lock.
  if (app_data->GetApplicationSupportFolder().empty()) return string16();
  return app_data->GetDataFilePath(u"helper_sessions");
}

bool HelperSessionRegistry::Add(HelperSessionId id) {
  if (path_.empty()) return false;
  const std::optional<uint64_t> start_time = LiveProcessStartTime(getpid());
  if (!start_time) return false;
  // Held until the return, so no other engine's change can fall between the read and the write.
  RegistryLock lock(path_);
  if (!lock.locked()) return false;
  std::vector<Entry> entries = ReadEntriesOf(path_);
  entries.push_back(Entry{getpid(), *start_time, id});
  return WriteEntries(path_, entries);
}

bool HelperSessionRegistry::Remove(HelperSessionId id) {
  if (path_.empty()) return false;
  RegistryLock lock(path_);
  if (!lock.locked()) return false;
  std::vector<Entry> entries = ReadEntriesOf(path_);
  // Matches on the id alone, whichever process the line names. An id that is not listed still
  // counts as success if the rewrite works.
  std::erase_if(entries, [&](const Entry& entry) { return entry.id == id; });
  return WriteEntries(path_, entries);
}

std::optional<int> HelperSessionRegistry::RemoveDeadSessions() {
  if (path_.empty()) return std::nullopt;
  RegistryLock lock(path_);
  if (!lock.locked()) return std::nullopt;
  std::vector<Entry> live;
  std::vector<Entry> dead;
  for (const Entry& entry : ReadEntriesOf(path_)) (IsLive(entry) ? live : dead).push_back(entry);
  std::set<std::string> live_texts;
  for (const Entry& entry : live) live_texts.insert(entry.id.Text());
  std::set<std::string> dead_texts;
  for (const Entry& entry : dead) {
    // With live id 17 and dead lines for 17, 23 and 23, only 23 is cleaned up and the answer is 1.
    // All three dead lines go, since only the live ones are written back.
    if (live_texts.count(entry.id.Text()) == 0) dead_texts.insert(entry.id.Text());
  }
  // Objects go before their lines. If this process dies in between or the write fails, the lines
  // are still there for the next run to retry; the other order would lose the ids.
  if (!dead_texts.empty()) RemoveObjectsOf(dead_texts);
  if (!WriteEntries(path_, live)) return std::nullopt;
  return static_cast<int>(dead_texts.size());
}

std::vector<HelperSessionRegistry::Entry> HelperSessionRegistry::ReadEntries() {
  // Takes no lock. As the list is replaced whole, this sees the state before or after a change,
  // and it may be outdated on return.
  return ReadEntriesOf(path_);
}

}  // namespace tesselo
