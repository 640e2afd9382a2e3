#include "core/store/ds_object_db.h"

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <memory>

#include "core/foundation/app_data.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/ds_object_manager.h"
#include "core/store/ds_object_registry.h"

// States: closed -> Open -> open (connection held) or closed (the file could
// not be opened as a database; it is left as it was). Open, in turn: idle <->
// batch (BeginTransaction ... EndTransaction).
//
// Invariants:
// - Every value reaches SQL as a bound parameter; texts are bound with their
//   exact UTF-8 length. Statement texts are constants of this file.
// - A batch commits only when it changed rows and none of its statements
//   failed; after a failure the rest of the batch writes nothing, and it ends
//   with a rollback. A failed BEGIN fails the whole batch, so no statement of
//   it ever runs outside its transaction.
// - Tables are wiped only when the Schema rows differ, the login belongs to
//   another user, or a select fails because its table is missing or
//   malformed; never on a busy database or an I/O error. A wipe and the rows
//   written after it commit together.
// - While a batch is open, only the thread that began it runs operations.
// - Login rows are never printed or logged.

namespace tesselo {

namespace {

constexpr char16 kClientType[] = u"Client";
[[maybe_unused]] constexpr char16 kServerType[] = u"Server";

constexpr const char* kCreateStatements[] = {
    " CREATE TABLE IF NOT EXISTS Schema (Id integer PRIMARY KEY AUTOINCREMENT, Type text (16) NOT "
    "NULL  , Version integer  NOT NULL  ) ",
    " CREATE TABLE IF NOT EXISTS Login (Id integer PRIMARY KEY AUTOINCREMENT, UserId integer  NOT "
    "NULL  , SessionKey text (128) , SecretKey text (128) , Anonymous text (16) ) ",
    " CREATE TABLE IF NOT EXISTS Revisions (Id integer PRIMARY KEY AUTOINCREMENT, DsObjectType "
    "text (16) NOT NULL  , Revision integer  NOT NULL  ) ",
    " CREATE TABLE IF NOT EXISTS DsObjects (Id integer PRIMARY KEY AUTOINCREMENT, DsObjectId "
    "integer  NOT NULL  , DsObjectType text (16) NOT NULL  , Tag text (32) NOT NULL  , Val text  "
    "NOT NULL  ) ",
    " CREATE INDEX IF NOT EXISTS DsObjectId ON DsObjects ( DsObjectId ) ",
};
constexpr const char* kDropStatements[] = {
    " DROP TABLE Schema",
    " DROP TABLE Login",
    " DROP TABLE Revisions",
    " DROP TABLE DsObjects",
    " DROP INDEX IF EXISTS DsObjectId",
};

constexpr char kSelectSchema[] = " SELECT Type , Version FROM Schema";
constexpr char kInsertSchema[] = " INSERT INTO Schema ( Type , Version) VALUES (?1 , ?2 ) ";
constexpr char kSelectLogin[] = " SELECT UserId , SessionKey , SecretKey , Anonymous FROM Login";
constexpr char kUpdateLogin[] = " UPDATE Login SET SessionKey = ?1 , SecretKey = ?2";
constexpr char kInsertLogin[] =
    " INSERT INTO Login ( UserId , SessionKey , SecretKey , Anonymous) VALUES (?1 , ?2 , ?3 , ?4 "
    ") ";
constexpr char kSelectObjects[] =
    " SELECT DsObjectType , DsObjectId , Tag , Val FROM DsObjects ORDER BY DsObjectType , "
    "DsObjectId , Id";
constexpr char kDeleteObject[] =
    " DELETE FROM DsObjects WHERE DsObjectId = ?1 AND DsObjectType = ?2 ";
constexpr char kInsertObject[] =
    " INSERT INTO DsObjects ( DsObjectId , DsObjectType , Tag , Val) VALUES (?1 , ?2 , ?3 , ?4 ) ";
constexpr char kSelectRevisions[] = " SELECT DsObjectType , Revision FROM Revisions";
constexpr char kCountRevision[] = " SELECT COUNT(*) FROM Revisions WHERE DsObjectType = ?1";
constexpr char kUpdateRevision[] = " UPDATE Revisions SET Revision = ?1 WHERE DsObjectType = ?2";
constexpr char kInsertRevision[] =
    " INSERT INTO Revisions ( DsObjectType , Revision) VALUES (?1 , ?2 ) ";

// The write transaction of operations outside a batch.
constexpr char kBeginImmediate[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";

// One prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql)
      : result_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  // The prepare's result code.
  int result() const { return result_; }
  sqlite3_stmt* get() const { return stmt_; }
  // Steps once; true when it ran to its end.
  bool Run() { return sqlite3_step(stmt_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int result_;
};

// A statement failed because a table or column it names is missing
// (SQLITE_ERROR: at the prepare, or at the step when another connection
// changed the schema since). Busy, I/O, corruption and memory failures have
// codes of their own.
bool TableMissing(int result) { return (result & 0xFF) == SQLITE_ERROR; }

}  // namespace

// The operation lock; waits while another thread's batch is open.
class DsObjectDb::Lock {
 public:
  explicit Lock(const DsObjectDb* db) : lock_(db->mutex_) {
    auto* self = const_cast<DsObjectDb*>(db);
    auto may_run = [self] {
      return !self->inTransaction_ || self->transactionThread_ == std::this_thread::get_id();
    };
    if (may_run()) return;
    if (self->batchWaitHook_) self->batchWaitHook_();
    self->transactionEnded_.wait(lock_, may_run);
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// A write transaction around an operation outside a batch (taking the write
// lock first, waiting the busy timeout); inside one, the batch's own. Rolled
// back unless committed.
class DsObjectDb::WriteScope {
 public:
  explicit WriteScope(DsObjectDb* db) : db_(db) {
    own_ = sqlite3_get_autocommit(db_->db_) != 0;
    ok_ = !own_ || db_->Exec(kBeginImmediate);
  }
  ~WriteScope() {
    if (own_ && ok_ && !committed_ && !sqlite3_get_autocommit(db_->db_)) db_->Exec(kRollback);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  bool ok() const { return ok_; }
  void Commit() {
    if (own_ && ok_) committed_ = db_->Exec(kCommit);
  }

 private:
  DsObjectDb* const db_;
  bool own_ = false;
  bool ok_ = false;
  bool committed_ = false;
};

DsObjectDb* DsObjectDb::Instance() {
  static DsObjectDb* const instance = [] {
    auto* db = new DsObjectDb;
    db->Open();
    db->CreateTables();
    return db;
  }();
  return instance;
}

DsObjectDb::DsObjectDb() = default;

DsObjectDb::~DsObjectDb() {
  FinalizeBatchStatements();
  database_.Close();
}

bool DsObjectDb::Setting(const char16* key, bool default_value) {
  return ConfigSettings::Instance()->GetBool(kSettingsSection, key, default_value);
}

void DsObjectDb::Open() {
  Lock lock(this);
  OpenInFolder(AppData::Get()->GetDataFolder());
}

void DsObjectDb::OpenInFolder(const string16& folder) {
  Lock lock(this);
  if (inTransaction_) return;
  db_ = nullptr;
  if (!database_.OpenInFolder(folder, kFileName, string16())) return;
  // SQLite reads the file lazily: read its schema now, so that a file with
  // SQLite's header but no database behind it is refused here.
  int result;
  {
    Statement probe(database_.handle(), "SELECT count(*) FROM sqlite_master");
    result = probe.ok() ? sqlite3_step(probe.get()) : probe.result();
  }
  const int primary = result & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    database_.CloseUnusable(false);
    return;
  }
  db_ = database_.handle();
}

bool DsObjectDb::IsOpen() const {
  Lock lock(this);
  return db_ != nullptr;
}

sqlite3* DsObjectDb::handle() const {
  Lock lock(this);
  return db_;
}

bool DsObjectDb::Exec(const char* sql) {
  Lock lock(this);
  if (!db_) return false;
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int DsObjectDb::ExecScalar(const char* sql) {
  Lock lock(this);
  if (!db_) return 0;
  Statement statement(db_, sql);
  if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int(statement.get(), 0);
}

void DsObjectDb::CreateTables() {
  Lock lock(this);
  if (!db_) return;
  WriteScope scope(this);
  if (!scope.ok()) return;
  for (const char* sql : kCreateStatements) Exec(sql);
  scope.Commit();
}

void DsObjectDb::DropTables() {
  Lock lock(this);
  for (const char* sql : kDropStatements) Exec(sql);
}

void DsObjectDb::Recreate() {
  Lock lock(this);
  if (!db_) return;
  WriteScope scope(this);
  if (!scope.ok()) return;
  DropTables();
  CreateTables();
  scope.Commit();
}

void DsObjectDb::BeginTransaction() {
  Lock lock(this);
  if (!db_ || inTransaction_) return;
  inTransaction_ = true;
  transactionThread_ = std::this_thread::get_id();
  commitOnEnd_ = false;
  batchFailed_ = false;
  if (!Exec(DbUtil::kBegin)) {
    batchFailed_ = true;
    return;
  }
  if (sqlite3_prepare_v2(db_, kInsertObject, -1, &insertStatement_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, kDeleteObject, -1, &deleteStatement_, nullptr) != SQLITE_OK) {
    // A missing table: with the setting on, nothing of the batch can be kept.
    FinalizeBatchStatements();
    if (Setting(u"DsObjects", false)) batchFailed_ = true;
  }
}

bool DsObjectDb::EndTransaction() {
  Lock lock(this);
  if (!inTransaction_) return false;
  FinalizeBatchStatements();
  bool committed = false;
  if (db_) {
    if (commitOnEnd_ && !batchFailed_) committed = Exec(DbUtil::kCommit);
    // A failed COMMIT (busy, I/O) may leave the transaction open.
    if (!committed && !sqlite3_get_autocommit(db_)) Exec(DbUtil::kRollback);
  }
  inTransaction_ = false;
  transactionThread_ = std::thread::id();
  commitOnEnd_ = false;
  batchFailed_ = false;
  transactionEnded_.notify_all();
  return committed;
}

void DsObjectDb::FinalizeBatchStatements() {
  sqlite3_finalize(insertStatement_);
  sqlite3_finalize(deleteStatement_);
  insertStatement_ = nullptr;
  deleteStatement_ = nullptr;
}

void DsObjectDb::FailBatch() {
  if (inTransaction_) batchFailed_ = true;
}

void DsObjectDb::Save(const DsObjectPtr& object) {
  Lock lock(this);
  if (!object) {
    EndTransaction();
    return;
  }
  if (!db_) return;
  BeginTransaction();
  if (!batchFailed_) DsObjectStore::WriteObjectRows(this, *object);
}

void DsObjectDb::PostSaveBatch(std::vector<DsObjectPtr> objects) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WorkerPool* pool = GetStoreWorkerPool();
  for (DsObjectPtr& object : objects) {
    pool->Post([this, held = MainThreadRef<DsObject>(std::move(object))] { Save(held.shared()); });
  }
  pool->Post([this] { Save(nullptr); });
}

void DsObjectDb::DeleteObjectRows(const string16& type, uint64_t id) {
  Lock lock(this);
  if (!db_ || (inTransaction_ && batchFailed_) || !Setting(u"DsObjects", false)) return;
  // Inside a batch the prepared statement serves; outside, one of its own.
  std::unique_ptr<Statement> own;
  sqlite3_stmt* statement = inTransaction_ ? deleteStatement_ : nullptr;
  if (!statement) {
    own = std::make_unique<Statement>(db_, kDeleteObject);
    statement = own->get();
  }
  bool ok = statement && DbUtil::BindNumber(statement, 1, id) &&
            DbUtil::BindText16(statement, 2, type, false) && sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!ok) {
    FailBatch();
    return;
  }
  // A batch that only removed rows still has something to commit.
  if (inTransaction_ && sqlite3_changes(db_) > 0) commitOnEnd_ = true;
}

void DsObjectDb::InsertObjectRow(const DsObjectStore& row) {
  Lock lock(this);
  if (!db_ || !insertStatement_ || batchFailed_ || !Setting(u"DsObjects", false)) return;
  // A field that is not valid UTF-16 has no text form to store: its row is
  // left out, the rest of the object kept.
  if (!ConvertUtf16ToUtf8(row.dsObjectType_, &scratch_[0]) ||
      !ConvertUtf16ToUtf8(row.tag_, &scratch_[1]) || !ConvertUtf16ToUtf8(row.val_, &scratch_[2]))
    return;
  sqlite3_stmt* statement = insertStatement_;
  bool ok = DbUtil::BindNumber(statement, 1, row.dsObjectId_);
  for (int i = 0; i < 3 && ok; ++i) {
    ok = scratch_[i].size() <= static_cast<size_t>(INT32_MAX) &&
         sqlite3_bind_text(statement, i + 2, scratch_[i].data(),
                           static_cast<int>(scratch_[i].size()), SQLITE_STATIC) == SQLITE_OK;
  }
  ok = ok && sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (ok)
    commitOnEnd_ = true;
  else
    FailBatch();
}

std::vector<DsObjectPtr> DsObjectDb::LoadObjectRows() {
  Lock lock(this);
  std::vector<DsObjectPtr> objects;
  if (!db_ || !Setting(u"DsObjects", false)) return objects;
  Statement statement(db_, kSelectObjects);
  if (!statement.ok()) return objects;
  RegisterDsObjectTypes();

  Archive archive(true);
  string16 type;
  uint64_t id = 0;
  auto flush = [&] {
    if (!archive.values().empty() && !type.empty()) {
      if (DsObjectPtr object = DsObjectRegistry::Instance()->Create(type)) {
        archive.SetStoring(false);
        LoadFromArchive(*object, archive);
        object->set_id(id);  // the row key, whatever an "Id" row said
        objects.push_back(std::move(object));
      }
    }
    archive.Clear();
    archive.SetStoring(true);
  };

  int result;
  while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
    DsObjectStore row;
    row.dsObjectType_ = DbUtil::ColumnText(statement.get(), 0);
    row.dsObjectId_ = DbUtil::ColumnNumber(statement.get(), 1);
    row.tag_ = DbUtil::ColumnText(statement.get(), 2);
    row.val_ = DbUtil::ColumnText(statement.get(), 3);
    // Stored objects carry a server Id; a LocalId is the process's to give.
    if (row.dsObjectId_ == 0 || row.tag_ == u"LocalId") continue;
    if (row.dsObjectId_ != id || row.dsObjectType_ != type) flush();
    StoreToArchive(row, archive);
    type = std::move(row.dsObjectType_);
    id = row.dsObjectId_;
  }
  // A read that failed part-way keeps only the objects read whole.
  if (result == SQLITE_DONE) flush();
  return objects;
}

void DsObjectDb::LoadRevisions(std::vector<RevisionStore>& out) {
  Lock lock(this);
  if (!db_ || !Setting(u"DsObjects", false)) return;
  Statement statement(db_, kSelectRevisions);
  if (!statement.ok()) return;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    out.emplace_back(DbUtil::ColumnText(statement.get(), 0),
                     DbUtil::ColumnNumber(statement.get(), 1));
  }
}

void DsObjectDb::SaveRevision(const RevisionStore& revision) {
  Lock lock(this);
  if (!db_ || revision.revision_ == 0 || !Setting(u"DsObjects", false)) return;
  WriteScope scope(this);
  if (!scope.ok()) return;
  Statement count(db_, kCountRevision);
  if (!count.ok() || !DbUtil::BindText16(count.get(), 1, revision.dsObjectType_, false) ||
      sqlite3_step(count.get()) != SQLITE_ROW)
    return;
  const bool exists = sqlite3_column_int64(count.get(), 0) != 0;
  Statement write(db_, exists ? kUpdateRevision : kInsertRevision);
  const int type_index = exists ? 2 : 1;
  const int revision_index = exists ? 1 : 2;
  if (write.ok() && DbUtil::BindText16(write.get(), type_index, revision.dsObjectType_, false) &&
      DbUtil::BindNumber(write.get(), revision_index, revision.revision_) && write.Run())
    scope.Commit();
}

DsObjectDb::LoginRead DsObjectDb::LoadLoginLocked(LoginStore& out) {
  if (!db_) return LoginRead::kFailed;
  int result;
  {
    Statement statement(db_, kSelectLogin);
    if (statement.ok()) {
      LoginStore last = out;
      while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        last.userId_ = DbUtil::ColumnNumber(row, 0);
        last.sessionKey_ = DbUtil::ColumnText(row, 1);
        last.secretKey_ = DbUtil::ColumnText(row, 2);
        last.anonymous_ = DbUtil::ColumnText(row, 3) == u"true";
      }
      if (result == SQLITE_DONE) {
        out = last;
        return LoginRead::kRead;
      }
    } else {
      result = statement.result();
    }
  }
  if (!TableMissing(result)) return LoginRead::kFailed;
  Recreate();
  return LoginRead::kWiped;
}

bool DsObjectDb::LoadLogin(LoginStore& out) {
  Lock lock(this);
  return LoadLoginLocked(out) == LoginRead::kRead;
}

void DsObjectDb::SaveLogin(const LoginStore& login) {
  Lock lock(this);
  if (!db_ || login.userId_ == 0 || !Setting(u"Login", true)) return;
  // The read and the write it decides on form one transaction.
  WriteScope scope(this);
  if (!scope.ok()) return;
  LoginStore stored;
  if (LoadLoginLocked(stored) == LoginRead::kFailed) return;
  if (login.sessionKey_.empty() && stored.sessionKey_.empty()) {
    scope.Commit();  // keeps a wipe the read made
    return;
  }
  if (stored.userId_ != 0 && stored.userId_ != login.userId_) {
    // The file belongs to another user.
    Recreate();
    stored.Clear();
  }
  bool written;
  if (stored.userId_ == login.userId_) {
    Statement update(db_, kUpdateLogin);
    written = update.ok() && DbUtil::BindText16(update.get(), 1, login.sessionKey_, true) &&
              DbUtil::BindText16(update.get(), 2, login.secretKey_, true) && update.Run();
  } else {
    Statement insert(db_, kInsertLogin);
    written = insert.ok() && DbUtil::BindNumber(insert.get(), 1, login.userId_) &&
              DbUtil::BindText16(insert.get(), 2, login.sessionKey_, true) &&
              DbUtil::BindText16(insert.get(), 3, login.secretKey_, true) &&
              DbUtil::BindText16(insert.get(), 4, login.anonymous_ ? u"true" : u"false", false) &&
              insert.Run();
  }
  if (written) scope.Commit();
}

void DsObjectDb::CheckSchema(const SchemaStore& server) {
  Lock lock(this);
  if (!db_) return;
  WriteScope scope(this);
  if (!scope.ok()) return;
  const SchemaStore expected[] = {SchemaStore(kClientType, SchemaStore::kClientVersion), server};
  std::vector<SchemaStore> stored;
  {
    Statement statement(db_, kSelectSchema);
    int result = statement.result();
    if (statement.ok()) {
      while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        stored.emplace_back(DbUtil::ColumnText(statement.get(), 0),
                            DbUtil::ColumnNumber(statement.get(), 1));
      }
    }
    // A missing table counts as no rows; any other failure decides nothing.
    if (result != SQLITE_DONE) {
      if (!TableMissing(result)) return;
      stored.clear();
    }
  }
  size_t equal = 0;
  for (const SchemaStore& want : expected) {
    for (const SchemaStore& row : stored) equal += want == row ? 1 : 0;
  }
  if (equal != std::size(expected)) {
    Recreate();
    for (const SchemaStore& row : expected) InsertSchemaRow(row);
  }
  scope.Commit();
}

void DsObjectDb::InsertSchemaRow(const SchemaStore& row) {
  Lock lock(this);
  if (!db_ || row.version_ == 0 || !Setting(u"Schema", true)) return;
  Statement insert(db_, kInsertSchema);
  if (insert.ok() && DbUtil::BindText16(insert.get(), 1, row.type_, false) &&
      DbUtil::BindNumber(insert.get(), 2, row.version_))
    insert.Run();
}

}  // namespace tesselo
