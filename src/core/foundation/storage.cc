#include "core/foundation/storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string_view>
#include <utility>

#include "core/foundation/app_data.h"
#include "core/foundation/browser_storage.h"
#include "core/foundation/utf.h"

// States: closed (constructed) -> Open -> open (tables present, every
// statement prepared) or failed (closed; a later Open tries again at once,
// with three busy waits). failed -> an operation once nextOpenMs_ has passed
// -> one attempt with one busy wait -> open, or failed with the back-off
// doubled (up to kReopenMaxDelayMs). Open on an open store does nothing.
//
// Invariants:
// - db_ is non-null exactly when every statement of statements_ and
//   txStatements_ that the table uses is prepared on it.
// - Table names in SQL come only from kTableNames; group, key and value are
//   always bound parameters with explicit lengths.
// - A statement is reset and its bindings cleared before the operation that
//   stepped it returns, so no read lock or dangling binding outlives a call.
// - Open never writes to a file it did not create, other than creating the
//   missing tables; a file it created is owner-only.
// - A busy database (another process holding its lock past the timeout) is
//   never taken for a file that is not a database, and never removed.
// - Group, key and value that are not valid UTF-16 never reach SQL.
// - A write answers true only when SQLite stored it: nothing is queued while
//   the store is closed.

namespace tesselo {

namespace {

constexpr char16_t kFileName[] = u"prefs.sqlite";
// Open waits up to this many busy timeouts for another process.
constexpr int kOpenAttempts = 3;
constexpr const char* kTableNames[] = {"Prefs", "Cookies", "Stats"};

constexpr const char* kCreateKeyValueTable =
    " (GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, Value BLOB NOT NULL,"
    " PRIMARY KEY(GroupName, KeyName))";
constexpr const char* kCreateStatsTable =
    "CREATE TABLE IF NOT EXISTS Stats (Id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, Value BLOB NOT NULL)";

// For the engine's own literal names, which are valid UTF-16.
std::string ToUtf8(const string16& text) { return Utf16ToUtf8(text); }

bool IsBusy(int result) {
  const int primary = result & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// SQLITE_STATIC: `text` must outlive the statement's step; StatementScope
// drops the binding before the caller's string goes away.
bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_STATIC) == SQLITE_OK;
}

bool BindGroupKey(sqlite3_stmt* statement, const std::string& group, const std::string& key) {
  return BindText(statement, 1, group) && BindText(statement, 2, key);
}

// The column's UTF-8 text as string16; NULL and text that is not UTF-8 give "".
void ColumnText(sqlite3_stmt* statement, int column, string16* out) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (!text) {
    out->clear();
    return;
  }
  ConvertUtf8ToUtf16(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)), out);
}

// Resets the statement and drops its bindings when the operation ends.
class StatementScope {
 public:
  explicit StatementScope(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementScope() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  sqlite3_stmt* const statement_;
};

// Steps a statement that returns no rows.
bool RunToDone(sqlite3_stmt* statement) { return sqlite3_step(statement) == SQLITE_DONE; }

// Browser-store key -> "Prefs" group, in key order by UTF-16 code unit.
struct MigratedKey {
  const char16_t* key;
  const char16_t* group;
};
constexpr MigratedKey kMigratedKeys[] = {
    {u"EffectsMode", u"LocalConfig"},
    {u"Version", u"Misc"},
    {u"dlpId", u"DownloadPartner"},
    {u"dlpOpenSearch", u"DownloadPartner"},
};

constexpr char16_t kBuiltInPartnerId[] = u"Hs4kWq8vRn2D";
constexpr char16_t kGenericPartnerId[] = u"000000000001";

}  // namespace

Storage::Storage(BrowserStorage* browser_store, StorageTiming timing)
    : browserStore_(browser_store), timing_(std::move(timing)) {}

Storage::~Storage() { CloseDb(); }

Storage* Storage::Instance() {
  static Storage* const instance = new Storage;
  return instance;
}

BrowserStorage* Storage::browser_store() const {
  return browserStore_ ? browserStore_ : BrowserStorage::Get();
}

bool Storage::TableFromName(const string16& name, Table* table) {
  // SQLite compares table names ignoring ASCII case; keep accepting what it did.
  for (int i = 0; i < kTableCount; ++i) {
    std::string_view wanted = kTableNames[i];
    if (name.size() != wanted.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < wanted.size() && equal; ++k) {
      char16_t c = name[k];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      char w = wanted[k];
      if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
      equal = c == static_cast<char16_t>(w);
    }
    if (equal) {
      *table = static_cast<Table>(i);
      return true;
    }
  }
  return false;
}

bool Storage::Open() { return Open(AppData::Get()->GetDataFolder()); }

bool Storage::Open(const string16& data_folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (db_) return true;
  if (OpenLocked(data_folder, kOpenAttempts)) {
    reopenWanted_ = false;
    return true;
  }
  reopenWanted_ = true;
  reopenFolder_ = data_folder;
  reopenDelayMs_ = kReopenFirstDelayMs;
  nextOpenMs_ = NowMs() + reopenDelayMs_;
  return false;
}

bool Storage::EnsureOpenLocked() {
  if (db_) return true;
  if (!reopenWanted_ || NowMs() < nextOpenMs_) return false;
  if (OpenLocked(reopenFolder_, 1)) {
    reopenWanted_ = false;
    return true;
  }
  reopenDelayMs_ = std::min(reopenDelayMs_ * 2, kReopenMaxDelayMs);
  nextOpenMs_ = NowMs() + reopenDelayMs_;
  return false;
}

int64_t Storage::NowMs() const {
  if (timing_.nowMs) return timing_.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Storage::OpenLocked(const string16& data_folder, int attempts) {
  if (!database_.OpenInFolder(data_folder, kFileName, string16())) return false;
  db_ = database_.handle();
  if (timing_.busyTimeoutMs != SqliteDb::kBusyTimeoutMs) {
    sqlite3_busy_timeout(db_, timing_.busyTimeoutMs);
  }
  bool busy = false;

  // Another process may be making the schema of the same fresh file: each
  // attempt waits the busy timeout for it, and only a database that is still
  // busy after every attempt fails (and is tried again later).
  bool prepared = false;
  for (int attempt = 0; attempt < attempts && !prepared; ++attempt) {
    const int result = CreateSchema();
    busy = IsBusy(result);
    if (busy) continue;
    // A read-only file may hold the tables already; whether the store is
    // usable is decided by preparing its statements, which also reads the
    // schema, so a file that is not a database fails here.
    prepared = PrepareAll();
    if (!prepared) {
      busy = IsBusy(sqlite3_errcode(db_));
      FinalizeStatements();
      if (!busy) break;
    }
  }
  if (!prepared) {
    FinalizeStatements();
    db_ = nullptr;
    database_.CloseUnusable(busy);
    return false;
  }
  if (database_.created()) MigrateFromBrowserStore();
  return true;
}

int Storage::CreateSchema() {
  // One immediate transaction: the write lock is taken (waiting the busy
  // timeout) before the schema is read, so two processes never both see an
  // empty file and race to create it.
  int result = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) return result;
  for (int table : {kPrefs, kCookies}) {
    const std::string sql =
        std::string("CREATE TABLE IF NOT EXISTS ") + kTableNames[table] + kCreateKeyValueTable;
    result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) break;
  }
  if (result == SQLITE_OK) result = sqlite3_exec(db_, kCreateStatsTable, nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) result = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (result != SQLITE_OK && !sqlite3_get_autocommit(db_))
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return result;
}

const std::string* Storage::Scratch(int slot, const string16& text) {
  return ConvertUtf16ToUtf8(text, &scratch_[slot]) ? &scratch_[slot] : nullptr;
}

bool Storage::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return db_ != nullptr;
}

bool Storage::PrepareAll() {
  auto prepare = [this](const std::string& sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1,
                              SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK &&
           *out != nullptr;
  };
  for (int t = 0; t < kTableCount; ++t) {
    const std::string table = kTableNames[t];
    sqlite3_stmt** s = statements_[t];
    bool ok =
        prepare("SELECT Value FROM " + table + " WHERE GroupName = ?1 AND KeyName = ?2",
                &s[kGet]) &&
        prepare("INSERT INTO " + table + " (GroupName, KeyName, Value) VALUES (?1, ?2, ?3)",
                &s[kInsert]) &&
        prepare("DELETE FROM " + table + " WHERE GroupName = ?1 AND KeyName = ?2", &s[kDelete]) &&
        prepare("SELECT KeyName, Value FROM " + table + " WHERE GroupName = ?1", &s[kGetGroup]) &&
        prepare(
            "SELECT COUNT(*), IFNULL(SUM(LENGTH(CAST(KeyName AS BLOB)) +"
            " LENGTH(CAST(Value AS BLOB))), 0) FROM " +
                table,
            &s[kTableSize]);
    if (!ok) return false;
    if (t == kStats) {
      // No key on (GroupName, KeyName): Set updates every row or adds one,
      // inside one write transaction.
      if (!prepare("UPDATE Stats SET Value = ?3 WHERE GroupName = ?1 AND KeyName = ?2",
                   &s[kUpdate]))
        return false;
    } else {
      if (!prepare("INSERT INTO " + table +
                       " (GroupName, KeyName, Value) VALUES (?1, ?2, ?3)"
                       " ON CONFLICT(GroupName, KeyName) DO UPDATE SET Value = excluded.Value",
                   &s[kUpsert]))
        return false;
    }
  }
  return prepare("BEGIN IMMEDIATE", &txStatements_[kBegin]) &&
         prepare("COMMIT", &txStatements_[kCommit]) &&
         prepare("ROLLBACK", &txStatements_[kRollback]);
}

void Storage::CloseDb() {
  FinalizeStatements();
  database_.Close();
  db_ = nullptr;
}

void Storage::FinalizeStatements() {
  for (auto& table : statements_) {
    for (sqlite3_stmt*& statement : table) {
      sqlite3_finalize(statement);
      statement = nullptr;
    }
  }
  for (sqlite3_stmt*& statement : txStatements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
}

bool Storage::Get(const string16& table, const string16& group, const string16& key,
                  string16* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  Table t;
  if (!TableFromName(table, &t)) {
    value->clear();
    return false;
  }
  const std::string* group8 = Scratch(0, group);
  const std::string* key8 = Scratch(1, key);
  value->clear();
  if (!group8 || !key8) return false;
  sqlite3_stmt* statement = statements_[t][kGet];
  StatementScope scope(statement);
  if (!BindGroupKey(statement, *group8, *key8) || sqlite3_step(statement) != SQLITE_ROW)
    return false;
  ColumnText(statement, 0, value);
  return true;
}

bool Storage::Set(const string16& table, const string16& group, const string16& key,
                  const string16& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  Table t;
  if (!TableFromName(table, &t)) return false;
  const std::string* group8 = Scratch(0, group);
  const std::string* key8 = Scratch(1, key);
  const std::string* value8 = Scratch(2, value);
  return group8 && key8 && value8 && SetLocked(t, *group8, *key8, *value8);
}

bool Storage::SetLocked(Table table, const std::string& group, const std::string& key,
                        const std::string& value) {
  if (table != kStats) {
    sqlite3_stmt* statement = statements_[table][kUpsert];
    StatementScope scope(statement);
    return BindGroupKey(statement, group, key) && BindText(statement, 3, value) &&
           RunToDone(statement);
  }
  if (!RunTx(kBegin)) return false;
  bool ok;
  {
    sqlite3_stmt* update = statements_[kStats][kUpdate];
    StatementScope scope(update);
    ok = BindGroupKey(update, group, key) && BindText(update, 3, value) && RunToDone(update);
  }
  if (ok && sqlite3_changes(db_) == 0) {
    sqlite3_stmt* insert = statements_[kStats][kInsert];
    StatementScope scope(insert);
    ok = BindGroupKey(insert, group, key) && BindText(insert, 3, value) && RunToDone(insert);
  }
  if (ok && RunTx(kCommit)) return true;
  // Undo whatever part ran; a failed COMMIT may already have ended it.
  if (!sqlite3_get_autocommit(db_)) RunTx(kRollback);
  return false;
}

bool Storage::RunTx(Tx tx) {
  sqlite3_stmt* statement = txStatements_[tx];
  StatementScope scope(statement);
  return RunToDone(statement);
}

bool Storage::Insert(const string16& table, const string16& group, const string16& key,
                     const string16& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  Table t;
  if (!TableFromName(table, &t)) return false;
  const std::string* group8 = Scratch(0, group);
  const std::string* key8 = Scratch(1, key);
  const std::string* value8 = Scratch(2, value);
  if (!group8 || !key8 || !value8) return false;
  sqlite3_stmt* statement = statements_[t][kInsert];
  StatementScope scope(statement);
  return BindGroupKey(statement, *group8, *key8) && BindText(statement, 3, *value8) &&
         RunToDone(statement);
}

bool Storage::Delete(const string16& table, const string16& group, const string16& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  Table t;
  if (!TableFromName(table, &t)) return false;
  const std::string* group8 = Scratch(0, group);
  const std::string* key8 = Scratch(1, key);
  if (!group8 || !key8) return false;
  sqlite3_stmt* statement = statements_[t][kDelete];
  StatementScope scope(statement);
  return BindGroupKey(statement, *group8, *key8) && RunToDone(statement);
}

bool Storage::GetGroup(const string16& table, const string16& group, PropertyList* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  out->clear();
  Table t;
  if (!TableFromName(table, &t)) return false;
  const std::string* group8 = Scratch(0, group);
  if (!group8) return false;
  sqlite3_stmt* statement = statements_[t][kGetGroup];
  StatementScope scope(statement);
  if (!BindText(statement, 1, *group8)) return false;
  // A step that fails part-way ends the group with the rows read so far.
  bool any = false;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    string16 key, value;
    ColumnText(statement, 0, &key);
    ColumnText(statement, 1, &value);
    out->emplace_back(std::move(key), std::move(value));
    any = true;
  }
  return any;
}

bool Storage::GetTableSize(const string16& table, uint64_t* rows, uint64_t* bytes) {
  *rows = 0;
  *bytes = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureOpenLocked()) return false;
  Table t;
  if (!TableFromName(table, &t)) return false;
  sqlite3_stmt* statement = statements_[t][kTableSize];
  StatementScope scope(statement);
  if (sqlite3_step(statement) != SQLITE_ROW) return false;
  *rows = static_cast<uint64_t>(sqlite3_column_int64(statement, 0));
  *bytes = static_cast<uint64_t>(sqlite3_column_int64(statement, 1));
  return true;
}

void Storage::MigrateFromBrowserStore() {
  BrowserStorage* store = browser_store();
  for (const MigratedKey& entry : kMigratedKeys) {
    string16 value;
    if (!GetBrowserStorageText(store, entry.key, &value)) continue;
    SetLocked(kPrefs, ToUtf8(entry.group), ToUtf8(entry.key), ToUtf8(value));
  }
}

void Storage::SetVersion(const string16& version) {
  Set(u"Prefs", u"Misc", u"Version", version);
  SetBrowserStorageVersion(browser_store(), version);
}

string16 Storage::GetVersion() {
  string16 version = GetBrowserStorageVersion(browser_store());
  if (version.empty()) Get(u"Prefs", u"Misc", u"Version", &version);
  return version;
}

string16 GetBuiltInPartnerId() { return kBuiltInPartnerId; }

string16 GetDownloadPartnerId() { return GetDownloadPartnerId(Storage::Instance()); }

string16 GetDownloadPartnerId(Storage* store) {
  string16 id;
  store->Get(u"Prefs", u"DownloadPartner", u"dlpId", &id);
  // Digits only: comparing ignoring case is plain equality here.
  if (id.size() == 12 && id != kGenericPartnerId) return id;
  return kBuiltInPartnerId;
}

bool GetBrowserStorageText(BrowserStorage* store, const string16& key, string16* value) {
  std::string key8;
  if (!store || !ConvertUtf16ToUtf8(key, &key8)) return false;
  std::string text;
  if (!store->Get(key8, &text)) return false;
  *value = Utf8ToUtf16(text);
  return true;
}

string16 GetBrowserStorageVersion(BrowserStorage* store) {
  string16 version;
  GetBrowserStorageText(store, u"Version", &version);
  return version;
}

void SetBrowserStorageVersion(BrowserStorage* store, const string16& version) {
  // Text that is not UTF-16 would convert to "", which removes the key.
  std::string version8;
  if (store && ConvertUtf16ToUtf8(version, &version8)) store->Set("Version", version8);
}

}  // namespace tesselo
