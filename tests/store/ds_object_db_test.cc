#include "core/store/ds_object_db.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/sqlite_db.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/collection.h"
#include "core/store/feed.h"
#include "foundation/main_queue_pump.h"
#include "store/faulty_vfs.h"
#include "support/patience.h"
#include "support/printed_count.h"
#include "support/run_unprivileged.h"
#include "support/sqlite_files.h"
#include "support/stepped_sqlite_sleep.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;
using testing_support::kPatienceSeconds;
using testing_support::Query;
using testing_support::ReadBytes;
using testing_support::Rows;
using testing_support::WriteBytes;

// Runs `sql` writing, on a connection of its own.
void Write(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

std::shared_ptr<Feed> MakeTitledFeed(uint64_t id, const string16& title, const string16& link) {
  auto feed = std::make_shared<Feed>();
  feed->set_id(id);
  feed->set_revision(3);
  feed->title_ = title;
  feed->weblink_ = link;
  return feed;
}

// The Login table's rows: user id, the keys (NULL shown as "<null>"), the
// anonymous text.
Rows LoginRows(const std::string& path) {
  return Query(path, "SELECT UserId, SessionKey, SecretKey, Anonymous FROM Login ORDER BY Id");
}

int64_t RowCount(const std::string& path, const std::string& table) {
  Rows rows = Query(path, "SELECT count(*) FROM " + table);
  return rows.size() == 1 && rows[0].size() == 1 ? std::stoll(rows[0][0]) : -1;
}

// Settings of section "DsObjectDb" set for one test and removed after it.
class ScopedDbSetting {
 public:
  ScopedDbSetting(const string16& key, const string16& value) : key_(key) {
    ConfigSettings::Instance()->Set(DsObjectDb::kSettingsSection, key_, value);
  }
  ~ScopedDbSetting() { ConfigSettings::Instance()->Remove(DsObjectDb::kSettingsSection, key_); }

 private:
  string16 key_;
};

class DsObjectDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    folder_ = Utf8ToUtf16(temp_.path());
    path_ = temp_.File("vistrama_dsobjects_sqlite3.db");
  }

  // A database of its own on the test's file, its tables made.
  std::unique_ptr<DsObjectDb> OpenDb() {
    auto db = std::make_unique<DsObjectDb>();
    db->OpenInFolder(folder_);
    db->CreateTables();
    EXPECT_TRUE(db->IsOpen());
    return db;
  }

  static LoginStore Login(uint64_t user, const string16& session, const string16& secret,
                          bool anonymous = false) {
    LoginStore login;
    login.Set(user, session, secret, anonymous);
    return login;
  }

  testing_support::ScopedTempDir temp_{"vistrama-dsobjects"};
  string16 folder_;
  std::string path_;
};

class DsObjectRowsTest : public DsObjectDbTest {
 protected:
  ScopedDbSetting objects_{u"DsObjects", u"true"};
};

TEST_F(DsObjectDbTest, TablesAndIndexAsCreated) {
  auto db = OpenDb();
  EXPECT_EQ(Query(path_,
                  "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE "
                  "'sqlite_%' ORDER BY rowid"),
            (Rows{
                {"table", "Schema", "Schema",
                 "CREATE TABLE Schema (Id integer PRIMARY KEY AUTOINCREMENT, Type text (16) NOT "
                 "NULL  , Version integer  NOT NULL  )"},
                {"table", "Login", "Login",
                 "CREATE TABLE Login (Id integer PRIMARY KEY AUTOINCREMENT, UserId integer  NOT "
                 "NULL  , SessionKey text (128) , SecretKey text (128) , Anonymous text (16) )"},
                {"table", "Revisions", "Revisions",
                 "CREATE TABLE Revisions (Id integer PRIMARY KEY AUTOINCREMENT, DsObjectType "
                 "text (16) NOT NULL  , Revision integer  NOT NULL  )"},
                {"table", "DsObjects", "DsObjects",
                 "CREATE TABLE DsObjects (Id integer PRIMARY KEY AUTOINCREMENT, DsObjectId "
                 "integer  NOT NULL  , DsObjectType text (16) NOT NULL  , Tag text (32) NOT NULL  "
                 ", Val text  NOT NULL  )"},
                {"index", "DsObjectId", "DsObjects",
                 "CREATE INDEX DsObjectId ON DsObjects ( DsObjectId ) "},
            }));
}

// The file and its rollback journal are owner-only whatever the umask.
TEST_F(DsObjectDbTest, FileAndJournalAreOwnerOnly) {
  const mode_t old_mask = umask(0);
  ScopedDbSetting objects(u"DsObjects", u"true");
  auto db = OpenDb();
  db->Save(MakeTitledFeed(5, u"t", u"http://a.example.test/"));
  struct stat file_info, journal_info;
  const bool journal = stat((path_ + "-journal").c_str(), &journal_info) == 0;
  db->Save(nullptr);
  umask(old_mask);
  ASSERT_EQ(stat(path_.c_str(), &file_info), 0);
  EXPECT_EQ(file_info.st_mode & 0777, 0600u);
  ASSERT_TRUE(journal) << "the batch wrote no journal";
  EXPECT_EQ(journal_info.st_mode & 0777, 0600u);
}

TEST_F(DsObjectDbTest, SchemaCheckKeepsOrWipes) {
  auto db = OpenDb();
  // First check: no rows, so a wipe and the two rows.
  db->CheckSchema(SchemaStore(u"Server", 31));
  const Rows rows = {{"Client", "204"}, {"Server", "31"}};
  EXPECT_EQ(Query(path_, "SELECT Type, Version FROM Schema ORDER BY Id"), rows);

  // The same server version keeps every row.
  db->SaveLogin(Login(7, u"s", u"k"));
  db->CheckSchema(SchemaStore(u"Server", 31));
  EXPECT_EQ(Query(path_, "SELECT Type, Version FROM Schema ORDER BY Id"), rows);
  EXPECT_EQ(RowCount(path_, "Login"), 1);

  // Another one empties every table before the new rows.
  Write(path_,
        "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES (1, 'Feed', 'T', 'v');"
        "INSERT INTO Revisions (DsObjectType, Revision) VALUES ('Feed', 4)");
  db->CheckSchema(SchemaStore(u"Server", 32));
  EXPECT_EQ(Query(path_, "SELECT Type, Version FROM Schema ORDER BY Id"),
            (Rows{{"Client", "204"}, {"Server", "32"}}));
  EXPECT_EQ(RowCount(path_, "Login"), 0);
  EXPECT_EQ(RowCount(path_, "DsObjects"), 0);
  EXPECT_EQ(RowCount(path_, "Revisions"), 0);

  // A changed client row wipes as well.
  db->SaveLogin(Login(7, u"s", u"k"));
  Write(path_, "UPDATE Schema SET Version = 203 WHERE Type = 'Client'");
  db->CheckSchema(SchemaStore(u"Server", 32));
  EXPECT_EQ(RowCount(path_, "Login"), 0);
  EXPECT_EQ(Query(path_, "SELECT Type, Version FROM Schema ORDER BY Id"),
            (Rows{{"Client", "204"}, {"Server", "32"}}));
}

TEST_F(DsObjectDbTest, SchemaRowsFollowTheSetting) {
  auto db = OpenDb();
  db->InsertSchemaRow(SchemaStore(u"Server", 0));  // version 0: never
  {
    ScopedDbSetting off(u"Schema", u"false");
    db->InsertSchemaRow(SchemaStore(u"Server", 5));
  }
  EXPECT_EQ(RowCount(path_, "Schema"), 0);
  db->InsertSchemaRow(SchemaStore(u"Server", 5));
  EXPECT_EQ(RowCount(path_, "Schema"), 1);
}

TEST_F(DsObjectDbTest, SaveLoginInsertsUpdatesOrWipes) {
  auto db = OpenDb();
  db->CheckSchema(SchemaStore(u"Server", 31));

  // No row: insert.
  db->SaveLogin(Login(7, u"s1", u"k1"));
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s1", "k1", "false"}}));
  // The same user: the keys are updated in place.
  db->SaveLogin(Login(7, u"s2", u"k2", true));
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s2", "k2", "false"}}));
  EXPECT_EQ(RowCount(path_, "Schema"), 2);

  // Another user: every table is emptied, then the row inserted.
  Write(path_, "UPDATE Login SET UserId = 9");
  db->SaveLogin(Login(7, u"s3", u"k3", true));
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s3", "k3", "true"}}));
  EXPECT_EQ(RowCount(path_, "Schema"), 0);

  LoginStore read;
  ASSERT_TRUE(db->LoadLogin(read));
  EXPECT_EQ(read.userId_, 7u);
  EXPECT_EQ(read.sessionKey_, u"s3");
  EXPECT_EQ(read.secretKey_, u"k3");
  EXPECT_TRUE(read.anonymous_);
}

TEST_F(DsObjectDbTest, SaveLoginWritesNothingItShouldNot) {
  auto db = OpenDb();
  db->SaveLogin(Login(0, u"s", u"k"));  // no user
  db->SaveLogin(Login(7, u"", u""));    // no session over no session
  {
    ScopedDbSetting off(u"Login", u"false");
    db->SaveLogin(Login(7, u"s", u"k"));
  }
  EXPECT_EQ(RowCount(path_, "Login"), 0);
}

// A session cleared for user 7 keeps the row with NULL keys and its flag.
TEST_F(DsObjectDbTest, ClearedSessionKeepsTheUserWithNullKeys) {
  auto db = OpenDb();
  db->SaveLogin(Login(7, u"s", u"k", true));
  db->SaveLogin(Login(7, u"", u"", true));
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "<null>", "<null>", "true"}}));
  LoginStore read = Login(1, u"old", u"old");
  ASSERT_TRUE(db->LoadLogin(read));
  EXPECT_EQ(read.userId_, 7u);
  EXPECT_TRUE(read.sessionKey_.empty());
  EXPECT_TRUE(read.secretKey_.empty());
}

TEST_F(DsObjectDbTest, KeysRoundTripExactly) {
  const string16 keys[] = {
      u"it's a 'quoted' key; DROP TABLE Login; --", string16(u"nul\0inside\0", 11),
      u"caf\u00e9 \u6f22\u5b57 \U0001F600",
      string16(128 * 4, u'k'),  // wider than the declared 128: nothing checks
  };
  auto db = OpenDb();
  for (const string16& key : keys) {
    SCOPED_TRACE(Utf16ToUtf8(key));
    const string16 secret = key + u"/secret";
    db->SaveLogin(Login(7, key, secret));
    LoginStore read;
    ASSERT_TRUE(db->LoadLogin(read));
    EXPECT_EQ(read.sessionKey_, key);
    EXPECT_EQ(read.secretKey_, secret);
  }
  EXPECT_EQ(RowCount(path_, "Login"), 1);
}

// Several rows: the last one read wins; no row leaves the record alone.
TEST_F(DsObjectDbTest, LastLoginRowWins) {
  auto db = OpenDb();
  LoginStore read = Login(3, u"kept", u"kept");
  ASSERT_TRUE(db->LoadLogin(read));
  EXPECT_EQ(read.userId_, 3u);
  EXPECT_EQ(read.sessionKey_, u"kept");
  Write(path_,
        "INSERT INTO Login (UserId, SessionKey, SecretKey, Anonymous) VALUES (4, 'a', 'b', "
        "'false');"
        "INSERT INTO Login (UserId, SessionKey, SecretKey, Anonymous) VALUES (5, 'c', NULL, "
        "'true')");
  ASSERT_TRUE(db->LoadLogin(read));
  EXPECT_EQ(read.userId_, 5u);
  EXPECT_EQ(read.sessionKey_, u"c");
  EXPECT_TRUE(read.secretKey_.empty());
  EXPECT_TRUE(read.anonymous_);
}

// A missing or malformed Login table is made again, emptying the file.
TEST_F(DsObjectDbTest, MissingOrMalformedLoginTableWipes) {
  const char* breakages[] = {
      "DROP TABLE Login",
      "DROP TABLE Login; CREATE TABLE Login (Id integer PRIMARY KEY, Other text)",
  };
  for (const char* breakage : breakages) {
    SCOPED_TRACE(breakage);
    auto db = OpenDb();
    db->CheckSchema(SchemaStore(u"Server", 31));
    Write(path_, breakage);
    LoginStore read;
    EXPECT_FALSE(db->LoadLogin(read));
    EXPECT_EQ(RowCount(path_, "Schema"), 0);
    EXPECT_EQ(Query(path_, "SELECT count(*) FROM pragma_table_info('Login')"), (Rows{{"5"}}));
    db->SaveLogin(Login(7, u"s", u"k"));
    EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s", "k", "false"}}));
  }
}

// Statements the connection sends, as SQLite traces them.
class StatementTrace {
 public:
  explicit StatementTrace(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::OnTrace, this);
  }
  ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }

  int Count(const std::string& sql) const {
    int n = 0;
    for (const std::string& s : sent_) n += s == sql ? 1 : 0;
    return n;
  }
  std::vector<std::string> sent_;

 private:
  static int OnTrace(unsigned, void* context, void* statement, void*) {
    static_cast<StatementTrace*>(context)->sent_.push_back(
        sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
  }
  sqlite3* db_;
};

TEST_F(DsObjectDbTest, TransactionsAsTraced) {
  auto db = OpenDb();
  {
    StatementTrace trace(db->handle());
    db->EndTransaction();  // none open: nothing
    EXPECT_TRUE(trace.sent_.empty());
  }
  StatementTrace trace(db->handle());
  db->BeginTransaction();
  db->BeginTransaction();
  EXPECT_EQ(trace.Count(" BEGIN "), 1);
  // Nothing written: rolled back.
  EXPECT_FALSE(db->EndTransaction());
  EXPECT_EQ(trace.Count(" ROLLBACK "), 1);
  EXPECT_EQ(trace.Count(" COMMIT "), 0);
  db->EndTransaction();
  EXPECT_EQ(trace.Count(" ROLLBACK "), 1);

  // With the default settings a batch writes no row and so rolls back too.
  db->Save(MakeTitledFeed(12, u"t", u"http://a.example.test/"));
  db->Save(nullptr);
  EXPECT_EQ(trace.Count(" BEGIN "), 2);
  EXPECT_EQ(trace.Count(" ROLLBACK "), 2);
}

TEST_F(DsObjectDbTest, ObjectRowsOffByDefault) {
  auto db = OpenDb();
  Write(path_,
        "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES (12, 'Feed', "
        "'Title', 'x');"
        "INSERT INTO Revisions (DsObjectType, Revision) VALUES ('Feed', 4)");
  StatementTrace trace(db->handle());
  db->Save(MakeTitledFeed(12, u"t", u"http://a.example.test/"));
  db->Save(MakeTitledFeed(13, u"t", u"http://b.example.test/"));
  db->Save(nullptr);
  db->SaveRevision(RevisionStore(u"Feed", 9));
  EXPECT_TRUE(db->LoadObjectRows().empty());
  std::vector<RevisionStore> revisions;
  db->LoadRevisions(revisions);
  EXPECT_TRUE(revisions.empty());
  // Nothing but the empty batch reached the file.
  EXPECT_EQ(trace.sent_, (std::vector<std::string>{" BEGIN ", " ROLLBACK "}));
  EXPECT_EQ(Query(path_, "SELECT DsObjectId, Val FROM DsObjects"), (Rows{{"12", "x"}}));
  EXPECT_EQ(Query(path_, "SELECT Revision FROM Revisions"), (Rows{{"4"}}));
}

Rows ObjectRows(const std::string& path) {
  return Query(path,
               "SELECT DsObjectId, DsObjectType, Tag, Val FROM DsObjects ORDER BY DsObjectType, "
               "DsObjectId, Tag");
}

TEST_F(DsObjectRowsTest, FeedRowsLeaveOutEmptyFieldsAndTheLocalId) {
  auto db = OpenDb();
  db->Save(MakeTitledFeed(12, u"", u"http://a.example.test/"));
  EXPECT_TRUE(db->EndTransaction());
  EXPECT_EQ(ObjectRows(path_), (Rows{{"12", "Feed", "Id", "12"},
                                     {"12", "Feed", "Revision", "3"},
                                     {"12", "Feed", "Weblink", "http://a.example.test/"}}));
  // Texts are stored with their exact length: a bound type finds them.
  EXPECT_EQ(Query(path_,
                  "SELECT count(*) FROM DsObjects WHERE DsObjectType = 'Feed' AND Tag = "
                  "'Weblink' AND length(CAST(Val AS BLOB)) = 22"),
            (Rows{{"1"}}));
}

TEST_F(DsObjectRowsTest, SavedObjectsLoadBackInOrder) {
  auto db = OpenDb();
  db->Save(MakeTitledFeed(30, u"thirty", u"http://30.example.test/"));
  db->Save(MakeTitledFeed(12, u"twelve \u00e9", u"http://12.example.test/"));
  db->Save(nullptr);
  const std::vector<DsObjectPtr> loaded = db->LoadObjectRows();
  ASSERT_EQ(loaded.size(), 2u);
  auto* first = dynamic_cast<Feed*>(loaded[0].get());
  auto* second = dynamic_cast<Feed*>(loaded[1].get());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id(), 12u);
  EXPECT_EQ(first->title_, u"twelve \u00e9");
  EXPECT_EQ(first->revision(), 3u);
  EXPECT_EQ(second->id(), 30u);
  EXPECT_EQ(second->weblink_, u"http://30.example.test/");
  // Fresh local ids, one each.
  EXPECT_NE(first->local_id(), second->local_id());
  EXPECT_GE(first->local_id(), DsObject::kFirstLocalId);
}

TEST_F(DsObjectRowsTest, DeletedOrMemOnlyObjectsLoseTheirRows) {
  auto db = OpenDb();
  db->Save(MakeTitledFeed(12, u"a", u"http://a.example.test/"));
  db->Save(MakeTitledFeed(13, u"b", u"http://b.example.test/"));
  ASSERT_TRUE(db->EndTransaction());
  // A batch that only removes rows still commits.
  auto deleted = MakeTitledFeed(12, u"a", u"http://a.example.test/");
  deleted->set_deleted(true);
  auto mem_only = MakeTitledFeed(13, u"b", u"http://b.example.test/");
  mem_only->set_mem_only(true);
  db->Save(deleted);
  db->Save(mem_only);
  EXPECT_TRUE(db->EndTransaction());
  EXPECT_EQ(RowCount(path_, "DsObjects"), 0);
}

// Objects without a server Id have nothing to be found by: no rows.
TEST_F(DsObjectRowsTest, ObjectWithoutIdWritesNoRows) {
  auto db = OpenDb();
  db->Save(MakeTitledFeed(0, u"no id", u"http://0.example.test/"));
  db->Save(MakeTitledFeed(12, u"twelve", u"http://12.example.test/"));
  db->Save(nullptr);
  EXPECT_EQ(Query(path_, "SELECT DISTINCT DsObjectId FROM DsObjects"), (Rows{{"12"}}));
  // Rows of id 0 left by an older file are not glued to the next object.
  Write(path_,
        "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES (0, 'Feed', 'Title', "
        "'stray')");
  const auto loaded = db->LoadObjectRows();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(static_cast<Feed*>(loaded[0].get())->title_, u"twelve");
}

// Two types may share a server Id: each keeps its own rows and loads alone.
TEST_F(DsObjectRowsTest, TypesSharingAnIdStayApart) {
  auto db = OpenDb();
  auto collection = std::make_shared<Collection>();
  collection->set_id(5);
  collection->set_revision(2);
  collection->access_ = u"Private";
  db->Save(collection);
  db->Save(MakeTitledFeed(5, u"five", u"http://5.example.test/"));
  db->Save(nullptr);
  // Saving the feed again rewrites its rows only.
  db->Save(MakeTitledFeed(5, u"five again", u"http://5.example.test/"));
  db->Save(nullptr);
  const auto loaded = db->LoadObjectRows();
  ASSERT_EQ(loaded.size(), 2u);
  auto* loaded_collection = dynamic_cast<Collection*>(loaded[0].get());
  auto* loaded_feed = dynamic_cast<Feed*>(loaded[1].get());
  ASSERT_TRUE(loaded_collection && loaded_feed);
  EXPECT_EQ(loaded_collection->access_, u"Private");
  EXPECT_EQ(loaded_feed->title_, u"five again");
  EXPECT_EQ(loaded_feed->id(), 5u);
}

// Rows written in any order (row ids interleaved) load grouped by type and Id;
// an unknown type is dropped and the next object's rows come back whole.
TEST_F(DsObjectRowsTest, RowsInAnyOrderAndUnknownTypes) {
  auto db = OpenDb();
  Write(path_,
        "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES"
        " (40, 'Feed', 'Title', 'forty'),"
        " (40, 'Gadget', 'Title', 'unknown'),"
        " (41, 'Feed', 'Title', 'forty-one'),"
        " (40, 'Feed', 'Weblink', 'http://40.example.test/'),"
        " (41, 'Feed', 'Weblink', 'http://41.example.test/'),"
        " (40, 'Gadget', 'Weblink', 'http://gadget.example.test/'),"
        " (41, 'Feed', 'LocalId', '10001')");
  const auto loaded = db->LoadObjectRows();
  ASSERT_EQ(loaded.size(), 2u);
  auto* a = static_cast<Feed*>(loaded[0].get());
  auto* b = static_cast<Feed*>(loaded[1].get());
  EXPECT_EQ(a->id(), 40u);
  EXPECT_EQ(a->title_, u"forty");
  EXPECT_EQ(a->weblink_, u"http://40.example.test/");
  EXPECT_EQ(b->id(), 41u);
  EXPECT_EQ(b->title_, u"forty-one");
  EXPECT_EQ(b->weblink_, u"http://41.example.test/");
  EXPECT_NE(b->local_id(), 10001u);
}

TEST_F(DsObjectRowsTest, RevisionsUpdatedOrInserted) {
  auto db = OpenDb();
  db->SaveRevision(RevisionStore(u"Feed", 4));
  db->SaveRevision(RevisionStore(u"Contact", 7));
  db->SaveRevision(RevisionStore(u"Feed", 9));
  db->SaveRevision(RevisionStore(u"Message", 0));          // never written
  db->SaveRevision(RevisionStore(u"it's' OR '1'='1", 2));  // a plain name
  EXPECT_EQ(Query(path_, "SELECT DsObjectType, Revision FROM Revisions ORDER BY Id"),
            (Rows{{"Feed", "9"}, {"Contact", "7"}, {"it's' OR '1'='1", "2"}}));
  std::vector<RevisionStore> revisions;
  db->LoadRevisions(revisions);
  ASSERT_EQ(revisions.size(), 3u);
  EXPECT_EQ(revisions[0].dsObjectType_, u"Feed");
  EXPECT_EQ(revisions[0].revision_, 9u);
  EXPECT_FALSE(revisions[0].pending_);
  EXPECT_EQ(revisions[2].dsObjectType_, u"it's' OR '1'='1");
}

// Saves posted to the store worker as one batch land in one transaction; the
// objects travel in main-thread references.
TEST_F(DsObjectRowsTest, BatchPostedToTheStoreWorker) {
  MainQueuePump pump;
  auto db = OpenDb();
  std::vector<DsObjectPtr> batch;
  for (uint64_t id = 1; id <= 20; ++id) batch.push_back(MakeTitledFeed(id, u"t", u"http://x/"));
  std::weak_ptr<DsObject> first = batch[0];
  db->PostSaveBatch(std::move(batch));
  bool done = false;
  GetStoreWorkerPool()->Post([&done] { ThreadQueue::Main()->Post([&done] { done = true; }); });
  ASSERT_TRUE(pump.RunUntil([&] { return done && first.expired(); }));
  EXPECT_EQ(Query(path_, "SELECT count(DISTINCT DsObjectId) FROM DsObjects"), (Rows{{"20"}}));
}

// A child saving batches is killed at random moments: every batch it printed
// as committed is there whole, no other batch is there at all, and the file
// is sound.
TEST_F(DsObjectDbTest, KilledWriterLeavesWholeBatches) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    fs::remove(path_);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(VISTRAMA_STORE_BATCH_WRITER, VISTRAMA_STORE_BATCH_WRITER, temp_.path().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Read a random number of committed batches, then kill at once.
    const int wanted = std::uniform_int_distribution<int>(1, 12)(random);
    PrintedCount output(out[0]);
    output.ReadUntil(wanted);
    if (std::uniform_int_distribution<int>(0, 1)(random))
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    const int status = output.KillAndReadToEnd(child);
    const int printed = output.count();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    ASSERT_GE(printed, wanted);

    ScopedDbSetting objects(u"DsObjects", u"true");
    auto db = OpenDb();  // rolls back a hot journal
    EXPECT_EQ(Query(path_, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    std::map<std::string, int> per_batch;
    for (const DsObjectPtr& object : db->LoadObjectRows())
      ++per_batch[Utf16ToUtf8(static_cast<Feed*>(object.get())->title_)];
    for (int batch = 1; batch <= printed; ++batch) {
      EXPECT_EQ(per_batch["batch " + std::to_string(batch)], 40) << batch;
      per_batch.erase("batch " + std::to_string(batch));
    }
    // At most the batch that was committing when the kill came, and whole.
    ASSERT_LE(per_batch.size(), 1u);
    for (const auto& [title, count] : per_batch) {
      EXPECT_EQ(title, "batch " + std::to_string(printed + 1));
      EXPECT_EQ(count, 40);
    }
  }
}

// A write that fails with an I/O error, wherever it falls in the batch,
// rolls that batch back; the batch before it loads intact.
TEST_F(DsObjectDbTest, FailedWriteRollsTheBatchBack) {
  ScopedDbSetting objects(u"DsObjects", u"true");
  int rolled_back = 0;
  for (int failing = 1; failing <= 12; ++failing) {
    SCOPED_TRACE(failing);
    fs::remove(path_);
    testing_support::FaultyVfs vfs;
    auto db = OpenDb();
    for (uint64_t id = 1; id <= 30; ++id) db->Save(MakeTitledFeed(id, u"first", u"http://a/"));
    ASSERT_TRUE(db->EndTransaction());

    vfs.FailWrite(failing);
    for (uint64_t id = 1; id <= 60; ++id)
      db->Save(MakeTitledFeed(id, u"second", Utf8ToUtf16(std::string(500, 'y'))));
    const bool committed = db->EndTransaction();
    vfs.FailWrite(0);
    db.reset();

    auto reopened = OpenDb();
    EXPECT_EQ(Query(path_, "PRAGMA integrity_check"), (Rows{{"ok"}}));
    std::map<std::string, int> titles;
    for (const DsObjectPtr& object : reopened->LoadObjectRows())
      ++titles[Utf16ToUtf8(static_cast<Feed*>(object.get())->title_)];
    if (committed) {
      // The failing write came after the commit (there was none to fail).
      EXPECT_EQ(titles, (std::map<std::string, int>{{"second", 60}}));
    } else {
      ++rolled_back;
      EXPECT_EQ(titles, (std::map<std::string, int>{{"first", 30}}));
    }
  }
  EXPECT_EQ(rolled_back, 12);
}

// A Login select that fails on a read error, or on a database another
// process holds, wipes nothing.
TEST_F(DsObjectDbTest, FailedLoginSelectWipesNothing) {
  {
    testing_support::FaultyVfs vfs;
    auto db = OpenDb();
    db->CheckSchema(SchemaStore(u"Server", 31));
    db->SaveLogin(Login(7, u"s", u"k"));
    vfs.FailReads(true);
    LoginStore read;
    EXPECT_FALSE(db->LoadLogin(read));
    db->SaveLogin(Login(9, u"other", u"user"));   // cannot read: writes nothing
    db->CheckSchema(SchemaStore(u"Server", 99));  // cannot read: wipes nothing
    vfs.FailReads(false);
    ASSERT_TRUE(db->LoadLogin(read));
    EXPECT_EQ(read.userId_, 7u);
  }
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s", "k", "false"}}));
  EXPECT_EQ(RowCount(path_, "Schema"), 2);
}

TEST_F(DsObjectDbTest, BusyDatabaseIsWaitedForAndNeverWiped) {
  sqlite3* holder = nullptr;
  // Set, the holder commits at the select's first wait.
  bool release = false;
  testing_support::SteppedSqliteSleep sleeps([&](int64_t) {
    if (!release) return;
    release = false;
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  });
  auto db = OpenDb();
  db->CheckSchema(SchemaStore(u"Server", 31));
  db->SaveLogin(Login(7, u"s", u"k"));

  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Held past the busy timeout: the select fails, nothing is wiped.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  LoginStore read;
  EXPECT_FALSE(db->LoadLogin(read));
  EXPECT_GE(sleeps.slept_us(), int64_t{SqliteDb::kBusyTimeoutMs} * 1000);
  ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s", "k", "false"}}));
  EXPECT_EQ(RowCount(path_, "Schema"), 2);

  // Held for a moment: the select waits and reads the row.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  release = true;
  const bool loaded = db->LoadLogin(read);
  EXPECT_FALSE(release) << "the select did not wait";
  sqlite3_close(holder);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(read.userId_, 7u);
}

// A batch open on one thread keeps other threads' operations out until it
// ends, so a login write never lands inside it (or is rolled back with it).
TEST_F(DsObjectRowsTest, OtherThreadsWaitForAnOpenBatch) {
  auto db = OpenDb();
  db->BeginTransaction();
  db->Save(MakeTitledFeed(1, u"t", u"http://a/"));
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  db->SetBatchWaitHookForTesting([&] {
    std::lock_guard<std::mutex> lock(mutex);
    waiting = true;
    changed.notify_all();
  });
  std::atomic<bool> saved{false};
  std::thread other([&] {
    db->SaveLogin(Login(7, u"s", u"k"));
    saved = true;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::duration<double>(kPatienceSeconds), [&] {
      return waiting;
    })) << "the login does not wait for the batch";
  }
  EXPECT_FALSE(saved);
  // The batch fails and rolls back; the login, written after it, stays.
  db->Exec(" ROLLBACK ");
  db->EndTransaction();
  other.join();
  db->SetBatchWaitHookForTesting(nullptr);
  EXPECT_TRUE(saved);
  EXPECT_EQ(LoginRows(path_), (Rows{{"7", "s", "k", "false"}}));
  EXPECT_EQ(RowCount(path_, "DsObjects"), 0);
}

TEST_F(DsObjectDbTest, FileThatIsNotADatabaseIsLeftAlone) {
  for (const std::string& bytes : testing_support::NotADatabaseFiles()) {
    SCOPED_TRACE(bytes.size());
    WriteBytes(path_, bytes);
    DsObjectDb db;
    db.OpenInFolder(folder_);
    EXPECT_FALSE(db.IsOpen());
    // Every operation does nothing.
    db.CreateTables();
    db.CheckSchema(SchemaStore(u"Server", 31));
    db.SaveLogin(Login(7, u"s", u"k"));
    LoginStore read;
    EXPECT_FALSE(db.LoadLogin(read));
    db.Save(MakeTitledFeed(1, u"t", u"http://a/"));
    EXPECT_FALSE(db.EndTransaction());
    EXPECT_EQ(ReadBytes(path_), bytes);
  }
}

TEST_F(DsObjectDbTest, TruncatedFileIsNeverEmptied) {
  ScopedDbSetting objects(u"DsObjects", u"true");
  {
    auto db = OpenDb();
    db->CheckSchema(SchemaStore(u"Server", 31));
    db->SaveLogin(Login(7, u"s", u"k"));
    for (uint64_t id = 1; id <= 200; ++id)
      db->Save(MakeTitledFeed(id, u"t", Utf8ToUtf16(std::string(300, 'z'))));
    ASSERT_TRUE(db->EndTransaction());
  }
  const std::string whole = ReadBytes(path_);
  ASSERT_GT(whole.size(), 16384u);
  for (size_t size : {size_t{50}, size_t{100}, size_t{4096}, whole.size() / 2}) {
    SCOPED_TRACE(size);
    const std::string cut = whole.substr(0, size);
    WriteBytes(path_, cut);
    DsObjectDb db;
    db.OpenInFolder(folder_);
    db.CreateTables();
    LoginStore read;
    db.LoadLogin(read);
    db.CheckSchema(SchemaStore(u"Server", 31));
    db.LoadObjectRows();
    if (!db.IsOpen()) {
      EXPECT_EQ(ReadBytes(path_), cut);
    }
  }
}

// A read-only file in a read-only folder reads; every write fails, none
// wipes, and the file keeps its bytes.
TEST_F(DsObjectDbTest, ReadOnlyFileReadsAndIsNeverWiped) {
  ScopedDbSetting objects(u"DsObjects", u"true");
  {
    auto db = OpenDb();
    db->CheckSchema(SchemaStore(u"Server", 31));
    db->SaveLogin(Login(7, u"s", u"k"));
    db->Save(MakeTitledFeed(12, u"twelve", u"http://12.example.test/"));
    ASSERT_TRUE(db->EndTransaction());
  }
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(chmod(temp_.path().c_str(), 0555), 0);
  const std::string before = ReadBytes(path_);
  // Each failed check gives its own exit code.
  const int status = testing_support::RunUnprivileged([&]() -> int {
    DsObjectDb db;
    db.OpenInFolder(folder_);
    if (!db.IsOpen()) return 1;
    db.CreateTables();
    LoginStore read;
    if (!db.LoadLogin(read) || read.userId_ != 7) return 2;
    db.SaveLogin(Login(9, u"other", u"user"));
    db.CheckSchema(SchemaStore(u"Server", 32));
    db.Save(MakeTitledFeed(13, u"thirteen", u"http://13.example.test/"));
    if (db.EndTransaction()) return 3;
    if (!db.LoadLogin(read) || read.userId_ != 7) return 4;
    if (db.LoadObjectRows().size() != 1) return 5;
    return 0;
  });
  chmod(temp_.path().c_str(), 0700);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(DsObjectDbTest, MissingFolderLeavesTheDatabaseClosed) {
  DsObjectDb db;
  db.OpenInFolder(folder_ + u"/missing");
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(fs::exists(temp_.File("missing")));
}

}  // namespace
}  // namespace tesselo
