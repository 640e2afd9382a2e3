#include "core/foundation/sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/foundation/app_data.h"
#include "core/foundation/page_codec.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// What the file's first bytes say, read without SQLite so that a foreign file
// is never locked or written. Empty counts as new (or being made by another
// process); an unreadable file is left to SQLite.
enum class FileLooks { kEmpty, kPlain, kKeyed, kForeign, kUnreadable };

FileLooks InspectFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileLooks::kForeign : FileLooks::kUnreadable;
  uint8_t head[24];
  ssize_t got;
  do {
    got = pread(fd, head, sizeof(head), 0);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got == 0) return FileLooks::kEmpty;
  if (got < 0) return FileLooks::kForeign;
  switch (PageCodec::InspectHeader(head, static_cast<size_t>(got))) {
    case PageCodec::Header::kPlain:
      return FileLooks::kPlain;
    case PageCodec::Header::kKeyed:
      return FileLooks::kKeyed;
    case PageCodec::Header::kForeign:
      break;
  }
  return FileLooks::kForeign;
}

}  // namespace

SqliteDb::SqliteDb() = default;
SqliteDb::~SqliteDb() { Close(); }

bool SqliteDb::Open(const string16& file_name, const string16& key) {
  return OpenInFolder(AppData::Get()->GetDataFolder(), file_name, key);
}

bool SqliteDb::OpenInFolder(const string16& folder, const string16& file_name,
                            const string16& key) {
  Close();
  error_.clear();
  std::string folder8, name8;
  if (folder.empty() || file_name.empty() || !ConvertUtf16ToUtf8(folder, &folder8) ||
      !ConvertUtf16ToUtf8(file_name, &name8) || folder8.find('\0') != std::string::npos ||
      name8.find('\0') != std::string::npos || name8.find('/') != std::string::npos)
    return Fail("bad file name");
  std::string path = folder8 + "/" + name8;
  std::string key8;
  if (!ConvertUtf16ToUtf8(key, &key8)) return Fail("bad key");
  // The key's bytes are wiped however this returns.
  struct Wipe {
    std::string& text;
    ~Wipe() { explicit_bzero(text.data(), text.size()); }
  } wipe{key8};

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
  if (!created) {
    // A keyed file opened without its key is refused by SQLite at the first
    // read, which writes nothing.
    const FileLooks looks = InspectFile(path);
    if (looks == FileLooks::kForeign) return Fail(sqlite3_errstr(SQLITE_NOTADB));
    if (looks == FileLooks::kPlain && !key8.empty()) return Fail(PageCodec::kNotKeyedMessage);
  }

  std::unique_ptr<PageCodecVfs> vfs;
  if (!key8.empty()) {
    vfs = PageCodecVfs::Create(key8.data(), static_cast<int>(key8.size()));
    if (!vfs) return FailCreated(created, path, "out of memory");
  }
  // No SQLITE_OPEN_CREATE: the file exists by now, or the open must fail. A
  // read-only file opens read-only: reads work, writes report failure.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs ? vfs->name() : nullptr);
  if (rc == SQLITE_OK && vfs)
    rc = PageCodec::Attach(db, 0, key8.data(), static_cast<int>(key8.size()));
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return FailCreated(
        created, path,
        vfs && rc == PageCodec::kNotKeyed ? PageCodec::kNotKeyedMessage : sqlite3_errstr(rc));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  db_ = db;
  vfs_ = std::move(vfs);
  created_ = created;
  path_ = std::move(path);
  return true;
}

bool SqliteDb::Fail(const char* why) {
  error_ = why;
  return false;
}

bool SqliteDb::FailCreated(bool created, const std::string& path, const char* why) {
  if (created) unlink(path.c_str());
  return Fail(why);
}

void SqliteDb::Close() {
  // A connection that cannot close (statements still open) keeps using its
  // file layer: that one is then never freed.
  if (db_ && sqlite3_close(db_) != SQLITE_OK) static_cast<void>(vfs_.release());
  vfs_.reset();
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
