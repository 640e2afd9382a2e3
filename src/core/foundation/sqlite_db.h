// The one way the engine opens its SQLite files (the settings store and the
// object database): owner-only, with a busy timeout, and refusing a file that
// is not a database without touching it.
#ifndef VISTRAMA_CORE_FOUNDATION_SQLITE_DB_H_
#define VISTRAMA_CORE_FOUNDATION_SQLITE_DB_H_

#include <memory>
#include <string>

#include "core/foundation/string16.h"

struct sqlite3;

namespace tesselo {

class PageCodecVfs;

// One connection. The owner serialises its use; the handle is closed by Close
// or the destructor.
class SqliteDb {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  SqliteDb();
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens `file_name` in the engine's data folder (AppData::GetDataFilePath).
  bool Open(const string16& file_name, const string16& key);
  // Opens `folder`/`file_name` for reading and writing; a missing file is
  // created owner-only (0600: its journals take the same mode), an existing
  // one loses any group or other permission. A read-only file opens read-only.
  // The connection waits kBusyTimeoutMs for another process's lock. A file
  // that is not empty and does not start with SQLite's header is refused and
  // left as it was. A non-empty key opens a keyed database (its UTF-8 bytes
  // key the page codec): a new file is made keyed, an existing one must be
  // keyed with that key; a plain database is refused ("database is not
  // keyed") and left readable. False, with nothing open, on failure (error()
  // says why); an open connection is closed first.
  bool OpenInFolder(const string16& folder, const string16& file_name, const string16& key);

  bool IsOpen() const { return db_ != nullptr; }
  // The connection; null when not open. Stays owned by this object.
  sqlite3* handle() const { return db_; }
  // The last successful Open created the file.
  bool created() const { return created_; }
  // Why the last Open failed; empty after a success. Never holds the key.
  const std::string& error() const { return error_; }

  void Close();
  // Closes a connection its owner found unusable (its schema cannot be read
  // or made). A file the open created and nothing wrote is removed again,
  // unless `busy` says another process holds it (and so may be filling it).
  void CloseUnusable(bool busy);

 private:
  bool Fail(const char* why);
  // Also removes the file when this open created it.
  bool FailCreated(bool created, const std::string& path, const char* why);

  sqlite3* db_ = nullptr;
  // The file layer of a keyed connection; outlives the connection.
  std::unique_ptr<PageCodecVfs> vfs_;
  bool created_ = false;
  std::string path_;
  std::string error_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_SQLITE_DB_H_
