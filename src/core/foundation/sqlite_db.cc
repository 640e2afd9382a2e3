#include "core/foundation/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/foundation/app_data.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

constexpr char kHeader[] = "SQLite format 3";  // with its zero byte: 16 bytes

// Empty (new, or being made by another process) or starting with SQLite's
// header. Read without SQLite, so a foreign file is never locked or written.
bool LooksLikeDatabase(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;  // unreadable: SQLite decides
  char head[sizeof(kHeader)];
  ssize_t got;
  do {
    got = pread(fd, head, sizeof(head), 0);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got == 0) return true;
  return got == static_cast<ssize_t>(sizeof(head)) && std::memcmp(head, kHeader, sizeof(head)) == 0;
}

}  // namespace

SqliteDb::~SqliteDb() { Close(); }

bool SqliteDb::Open(const string16& file_name, const string16& key) {
  return OpenInFolder(AppData::Get()->GetDataFolder(), file_name, key);
}

bool SqliteDb::OpenInFolder(const string16& folder, const string16& file_name,
                            const string16& key) {
  Close();
  // Keyed databases need the page codec, which this build does not have.
  if (!key.empty()) return false;
  std::string folder8, name8;
  if (folder.empty() || file_name.empty() || !ConvertUtf16ToUtf8(folder, &folder8) ||
      !ConvertUtf16ToUtf8(file_name, &name8) || folder8.find('\0') != std::string::npos ||
      name8.find('\0') != std::string::npos || name8.find('/') != std::string::npos)
    return false;
  std::string path = folder8 + "/" + name8;

  // Create a missing file ourselves so that it is owner-only from the start
  // (SQLite would make it world-readable, and its journals copy the file's
  // mode). Only a file this call created is new: a second process starting at
  // the same time sees it as existing.
  bool created = false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    created = true;
    close(fd);
  } else if (errno == EEXIST) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
      chmod(path.c_str(), info.st_mode & 0700);  // best effort
  }
  if (!created && !LooksLikeDatabase(path)) return false;

  // No SQLITE_OPEN_CREATE: the file exists by now, or the open must fail. A
  // read-only file opens read-only: reads work, writes report failure.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    if (created) unlink(path.c_str());
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  db_ = db;
  created_ = created;
  path_ = std::move(path);
  return true;
}

void SqliteDb::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteDb::CloseUnusable(bool busy) {
  Close();
  struct stat info;
  if (created_ && !busy && stat(path_.c_str(), &info) == 0 && info.st_size == 0)
    unlink(path_.c_str());
  created_ = false;
}

}  // namespace tesselo
