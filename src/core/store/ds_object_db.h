// The object database: one SQLite file in the data folder that keeps, from one
// start of the engine to the next, the login row, the schema check, the
// stored objects' tag/value rows and the server revision seen per type.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_DB_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_DB_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/sqlite_db.h"
#include "core/foundation/string16.h"
#include "core/store/db_util.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_store.h"
#include "core/store/login_store.h"

struct sqlite3_stmt;

namespace tesselo {

// Any thread: each operation holds the database's recursive lock for its
// whole run. A transaction (a save batch) belongs to the thread that began it:
// other threads' operations wait until it ends, so a login or schema write
// from the main thread never lands inside, or is rolled back with, a batch of
// the store worker. While the file is not open every operation does nothing
// (reads find nothing).
//
// Settings, read at every use from section "DsObjectDb" of
// ConfigSettings::Instance(): "Login" (default true) lets SaveLogin write,
// "Schema" (default true) lets InsertSchemaRow write, "DsObjects" (default
// false) lets the object and revision rows be deleted, written and read.
class DsObjectDb {
 public:
  static constexpr char16 kFileName[] = u"vistrama_dsobjects_sqlite3.db";
  static constexpr char16 kSettingsSection[] = u"DsObjectDb";

  // The database of the process, opened in the data folder with its tables
  // made on the first call; never destroyed.
  static DsObjectDb* Instance();

  // Closed. Own instances are for tests and benchmarks.
  DsObjectDb();
  ~DsObjectDb();
  DsObjectDb(const DsObjectDb&) = delete;
  DsObjectDb& operator=(const DsObjectDb&) = delete;

  // Opens the file in the data folder (Open) or in `folder`, through
  // SqliteDb. A file that is not a database, or that cannot be read as one,
  // leaves the database closed and the file untouched: the engine then runs
  // without persistence.
  void Open();
  void OpenInFolder(const string16& folder);
  bool IsOpen() const;
  // The connection, for tests that watch its statements; null when closed.
  sqlite3* handle() const;
  // Tests: `hook` runs on each thread whose operation starts waiting for
  // another thread's batch, under the operation lock. Set it while no other
  // thread uses the database.
  void SetBatchWaitHookForTesting(std::function<void()> hook) { batchWaitHook_ = std::move(hook); }

  // Schema, Login, Revisions, DsObjects and the index DsObjectId, in that
  // order, each when missing.
  void CreateTables();
  // Drops the four tables and the index, each whether or not the one before
  // went.
  void DropTables();
  // DropTables then CreateTables, in one write transaction: every row goes.
  void Recreate();
  // Runs a fixed statement of the caller's (never text built from input).
  // True when it ran.
  bool Exec(const char* sql);
  // The first column of the fixed statement's first row as an integer; 0
  // when there is none or the statement fails.
  int ExecScalar(const char* sql);

  // Opens the batch transaction (" BEGIN ") unless one is open.
  void BeginTransaction();
  // Ends the batch: " COMMIT " when it changed rows and no statement of it
  // failed, " ROLLBACK " otherwise. True when it committed. Nothing without
  // an open transaction.
  bool EndTransaction();
  // A batch's save: null ends the batch (EndTransaction); an object opens it
  // when needed and has its rows rewritten (DsObjectStore::WriteObjectRows).
  // The object is the caller's private copy and only read here.
  void Save(const DsObjectPtr& object);
  // Posts the saves of `objects` and the batch's closing marker to the store
  // worker (GetStoreWorkerPool), in order. Main thread: each object is held
  // in a MainThreadRef (an attachment shares its item with the screen), so it
  // is released on the main thread. This database must outlive the tasks.
  void PostSaveBatch(std::vector<DsObjectPtr> objects);

  // Reads the Login row into `out`: with several rows the last wins, with
  // none `out` keeps its value. A select that fails because the table is
  // missing or malformed wipes the database (Recreate); any other failure
  // (busy past the timeout, I/O) wipes nothing. False, with `out` untouched,
  // when the select failed.
  bool LoadLogin(LoginStore& out);
  // Writes the login record of a user (UserId not 0): nothing when both it
  // and the stored one have no session key; an update of the keys over the
  // same user; an insert over no user; a wipe then an insert over another
  // user. Empty keys are stored as NULL.
  void SaveLogin(const LoginStore& login);
  // Compares the stored Schema rows with ("Client", 204) and `server`: unless
  // both are there, wipes the database and inserts the two (InsertSchemaRow).
  // A Schema select that fails for another reason than a missing table wipes
  // nothing.
  void CheckSchema(const SchemaStore& server);
  // Inserts the row unless the "Schema" setting is off or its version is 0.
  void InsertSchemaRow(const SchemaStore& row);

  // The object rows (setting "DsObjects"). Deletes the rows of one object:
  // its type and server Id.
  void DeleteObjectRows(const string16& type, uint64_t id);
  // Inserts one row inside the open batch; nothing outside one.
  void InsertObjectRow(const DsObjectStore& row);
  // Every stored object, rebuilt from its rows (ordered by type, Id and row
  // id) with a fresh LocalId; rows of an unknown type or of Id 0 yield
  // nothing. Store worker: the objects are new and owned by the list, which
  // the caller hands to the main thread by moving it into the task it posts
  // there (attachments hold items of the main thread).
  std::vector<DsObjectPtr> LoadObjectRows();
  // Appends one RevisionStore per Revisions row, in the table's order.
  void LoadRevisions(std::vector<RevisionStore>& out);
  // Updates the type's row, or inserts one; a revision of 0 is not written.
  void SaveRevision(const RevisionStore& revision);

 private:
  class Lock;
  class WriteScope;
  enum class LoginRead { kRead, kWiped, kFailed };

  static bool Setting(const char16* key, bool default_value);
  LoginRead LoadLoginLocked(LoginStore& out);
  void FinalizeBatchStatements();
  // Notes a failed statement of the open batch.
  void FailBatch();

  mutable std::recursive_mutex mutex_;
  std::condition_variable_any transactionEnded_;
  std::function<void()> batchWaitHook_;
  SqliteDb database_;
  // database_'s handle while open, otherwise null.
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertStatement_ = nullptr;
  sqlite3_stmt* deleteStatement_ = nullptr;
  bool inTransaction_ = false;
  std::thread::id transactionThread_;
  bool commitOnEnd_ = false;
  bool batchFailed_ = false;
  // UTF-8 forms of the row being inserted; bound without copying.
  std::string scratch_[3];
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_DB_H_
