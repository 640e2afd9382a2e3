// The engine's local settings store: text values addressed by table, group and
// key in the SQLite file "prefs.sqlite" of the data folder.
#ifndef VISTRAMA_CORE_FOUNDATION_STORAGE_H_
#define VISTRAMA_CORE_FOUNDATION_STORAGE_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/foundation/property_list.h"
#include "core/foundation/sqlite_db.h"
#include "core/foundation/string16.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tesselo {

class BrowserStorage;

// What a store waits with; tests pass their own.
struct StorageTiming {
  // Monotonic milliseconds, for the back-off between attempts to open again;
  // null reads the steady clock. Called on the thread of the operation.
  std::function<int64_t()> nowMs;
  // How long each statement, open attempts included, waits for another
  // process's lock.
  int busyTimeoutMs = SqliteDb::kBusyTimeoutMs;
};

// Tables: "Prefs" and "Cookies" (one row per group and key) and "Stats" (no
// key: several rows may share a group and key). Other table names are refused.
//
// Any thread: operations are serialised on the store's own lock (the prepared
// statements are shared). Other processes on the same file are serialised by
// SQLite, waiting up to 5000 ms (StorageTiming::busyTimeoutMs) for a lock.
class Storage {
 public:
  // The wait before a store whose Open failed tries again on a use; doubled
  // after each failed try, up to the second.
  static constexpr int64_t kReopenFirstDelayMs = 1000;
  static constexpr int64_t kReopenMaxDelayMs = 64000;

  // `browser_store` is the host's preference store used by the one-time copy
  // and the version record; null means BrowserStorage::Get() at the time
  // of use. The caller keeps ownership and keeps it alive. `timing` gives the
  // clock and the busy wait. Does not open.
  explicit Storage(BrowserStorage* browser_store = nullptr, StorageTiming timing = {});
  virtual ~Storage();

  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The one store of the process; made on first use, never destroyed.
  static Storage* Instance();

  // Opens (creating, owner-only) "prefs.sqlite" in `data_folder` and creates
  // the tables in one immediate transaction, so that processes starting
  // together on a fresh folder wait for each other. A file this call created
  // gets the browser store's values copied in once. True at once when already
  // open. False when the file cannot be opened as a database, or stays busy
  // through three busy timeouts: the store then stays closed, the file is left
  // as it was, and both a later call and a later use try again (a use only
  // once the back-off has passed, with one busy timeout; see the operations).
  bool Open(const string16& data_folder);
  // Open in the installation's data folder (AppData::GetDataFolder), as
  // engine start-up does.
  bool Open();
  bool IsOpen() const;

  // While the store is not open, these first open it again in the folder of
  // the last Open, when one failed and the back-off since the last try has
  // passed (one attempt, like one of Open's three). Still closed, they return
  // false and leave their output alone; a write answers true only when it
  // was stored. A table, group, key or value that is not valid UTF-16 is
  // refused (false) as well: it has no text form to store under.
  //
  // True with *value set when a row exists (the first row on "Stats");
  // otherwise false with *value emptied.
  bool Get(const string16& table, const string16& group, const string16& key, string16* value);
  // Makes every row of group and key hold value, adding a row when none
  // exists; done atomically. True when it was stored.
  bool Set(const string16& table, const string16& group, const string16& key,
           const string16& value);
  // Adds a row without looking for one; false (and no change) when the table
  // already holds group and key under its key.
  bool Insert(const string16& table, const string16& group, const string16& key,
              const string16& value);
  // Removes every row of group and key. True when the statement ran, whether
  // or not a row existed.
  bool Delete(const string16& table, const string16& group, const string16& key);
  // Clears *out, then appends (key, value) for each row of the group in the
  // order SQLite returns them. True when at least one row was read.
  bool GetGroup(const string16& table, const string16& group, PropertyList* out);
  // The number of rows of the table and the bytes their keys and values take
  // (as UTF-8), for quotas over a whole table. True when read; otherwise
  // false with both 0.
  bool GetTableSize(const string16& table, uint64_t* rows, uint64_t* bytes);

  // The last client version that ran: written to "Prefs"/"Misc"/"Version" and
  // to the browser store (results not looked at). Read from the browser store,
  // falling back on the settings store when that gives an empty text.
  void SetVersion(const string16& version);
  string16 GetVersion();

 private:
  enum Table { kPrefs, kCookies, kStats, kTableCount };
  enum Op { kGet, kUpsert, kUpdate, kInsert, kDelete, kGetGroup, kTableSize, kOpCount };
  enum Tx { kBegin, kCommit, kRollback, kTxCount };

  static bool TableFromName(const string16& name, Table* table);
  // Open under mutex_, with up to `attempts` waits for a busy file.
  bool OpenLocked(const string16& data_folder, int attempts);
  // Under mutex_: true when open, after trying again as the operations say.
  bool EnsureOpenLocked();
  int64_t NowMs() const;
  // The schema's result code (busy after the timeout, read-only...).
  int CreateSchema();
  bool PrepareAll();
  void FinalizeStatements();
  void CloseDb();
  bool SetLocked(Table table, const std::string& group, const std::string& key,
                 const std::string& value);
  bool RunTx(Tx tx);
  void MigrateFromBrowserStore();
  BrowserStorage* browser_store() const;
  // `text` as UTF-8 in a reused buffer that stays valid until the slot is
  // used again; null when it is not valid UTF-16. Under mutex_.
  const std::string* Scratch(int slot, const string16& text);

  BrowserStorage* const browserStore_;
  const StorageTiming timing_;
  mutable std::mutex mutex_;
  // The folder of the last Open while that Open failed; a use tries it again
  // from nextOpenMs_ on, and a failed try doubles reopenDelayMs_.
  bool reopenWanted_ = false;
  string16 reopenFolder_;
  int64_t nextOpenMs_ = 0;
  int64_t reopenDelayMs_ = 0;
  SqliteDb database_;
  // database_'s handle while the store is open, otherwise null.
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kTableCount][kOpCount] = {};
  sqlite3_stmt* txStatements_[kTxCount] = {};
  std::string scratch_[3];
};

// The distribution-partner id: the stored "Prefs"/"DownloadPartner"/"dlpId"
// when it has exactly 12 units and is not the generic "000000000001",
// otherwise the built-in id. Nothing is written back. The first form reads
// Storage::Instance().
string16 GetDownloadPartnerId();
string16 GetDownloadPartnerId(Storage* store);

// The 12-character distribution-partner id built into this build.
string16 GetBuiltInPartnerId();

// The browser store's text under `key` (UTF-8 there). True with *value set
// when the store has the key, even if empty; otherwise false, as for a key
// that is not valid UTF-16.
bool GetBrowserStorageText(BrowserStorage* store, const string16& key, string16* value);

// The browser store's "Version"; empty when it has none. A version that is
// not valid UTF-16 is not written.
string16 GetBrowserStorageVersion(BrowserStorage* store);
void SetBrowserStorageVersion(BrowserStorage* store, const string16& version);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_STORAGE_H_
