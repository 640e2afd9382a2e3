// The file that lists the live helper sessions of every engine of the user,
// so that the next engine can remove what a crashed one left behind.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_REGISTRY_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_REGISTRY_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/foundation/string16.h"
#include "host/flashbridge/ipc/helper_session_id.h"

namespace tesselo {

// One line per live session: the engine's process id, its start time (clock
// ticks after boot, from /proc) and the session id, separated by single
// spaces. The pair of id and start time names one process even after its id
// is reused. Every change reads, edits and replaces the whole file (written
// to a temporary file and renamed) while holding an exclusive lock on
// path + ".lock", so engines of one user starting together do not lose each
// other's lines. The file is read as hostile: at most kMaxBytes of it, a
// malformed or cut-off line dropped. Any thread; each call is one locked
// change.
class HelperSessionRegistry {
 public:
  static constexpr int64_t kMaxBytes = 256 * 1024;

  struct Entry {
    pid_t pid = 0;
    uint64_t start_time = 0;
    HelperSessionId id{0};
  };

  explicit HelperSessionRegistry(string16 path);
  // "helper_sessions" in the engine's data folder (AppData); empty when the
  // platform names no folder.
  static string16 DefaultPath();

  // Adds the line of `id` for this process. False when the file could not be
  // locked (within two seconds), read or written.
  bool Add(HelperSessionId id);
  // Removes the lines of `id`.
  bool Remove(HelperSessionId id);
  // At bridge start: for every line whose engine is gone (no such process,
  // another start time, or a zombie), removes every system object of the
  // session formats (ParseKnownSystemObject) that carries its id, then the
  // line. An id that a live line names too is left alone. Answers the number
  // of sessions removed, or nothing when the file could not be changed.
  std::optional<int> RemoveDeadSessions();

  // The well-formed lines, as they are (no lock held afterwards).
  std::vector<Entry> ReadEntries();

  const string16& path() const { return path_; }

 private:
  const string16 path_;
};

// A process's start time from /proc/<pid>/stat; nothing when there is no such
// process or it has ended (a zombie).
std::optional<uint64_t> LiveProcessStartTime(pid_t pid);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_SESSION_REGISTRY_H_
