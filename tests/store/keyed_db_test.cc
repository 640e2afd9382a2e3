// Keyed databases end to end: SqliteDb opening with a key, the page codec's
// file layer under SQLite, the stock sqlite3 program, and a writer killed
// mid-transaction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/page_codec.h"
#include "core/foundation/sqlite_db.h"
#include "core/foundation/utf.h"
#include "support/printed_count.h"
#include "support/sqlite_files.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

constexpr char kMarker[] = "plain marker text";
constexpr char kKey[] = "correct horse";

bool Contains(const std::string& bytes, const std::string& text) {
  return bytes.find(text) != std::string::npos;
}

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Inserts `count` rows whose bodies carry the marker, with bound values.
void InsertRows(sqlite3* db, int first, int count, const std::string& tag = kMarker) {
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2)", -1, &insert, nullptr),
            SQLITE_OK);
  const std::string body = tag + std::string(150, '.') + tag;
  for (int i = first; i < first + count; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

// Runs one statement giving one text value; the error code when it fails.
struct Answer {
  int code;
  std::string text;
};
Answer Ask(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  Answer answer{rc, ""};
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      answer = {SQLITE_OK, text ? text : ""};
    } else {
      answer = {rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db) & 0xFF, ""};
    }
  }
  sqlite3_finalize(statement);
  return answer;
}

// Runs the stock sqlite3 program on `path`; its exit status and output.
struct ProgramResult {
  int status = -1;
  std::string output;
};
ProgramResult RunSqliteProgram(const std::string& path, const std::string& sql) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execlp("sqlite3", "sqlite3", "-bail", "-readonly", path.c_str(), sql.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  ProgramResult result;
  char buffer[512];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof(buffer))) > 0) result.output.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class KeyedDbTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }

  bool Open(SqliteDb& db, const std::string& name, const std::string& key) {
    return db.OpenInFolder(Utf8ToUtf16(temp_.path()), Utf8ToUtf16(name), Utf8ToUtf16(key));
  }

  // A database "name" keyed with `key` (plain when it is empty), with table t
  // holding `rows` marker rows.
  void MakeKeyed(const std::string& name, const std::string& key, int rows = 40,
                 int page_size = 4096) {
    SqliteDb db;
    ASSERT_TRUE(Open(db, name, key)) << db.error();
    ASSERT_EQ(Exec(db.handle(), "PRAGMA page_size = " + std::to_string(page_size)), SQLITE_OK);
    ASSERT_EQ(Exec(db.handle(), "CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)"), SQLITE_OK);
    ASSERT_EQ(Exec(db.handle(), "BEGIN"), SQLITE_OK);
    InsertRows(db.handle(), 1, rows);
    ASSERT_EQ(Exec(db.handle(), "COMMIT"), SQLITE_OK);
  }

  std::string Path(const std::string& name) const { return temp_.File(name); }

  testing_support::ScopedTempDir temp_;
};

TEST_F(KeyedDbTest, PagesAreEncipheredAtEverySizeAndReadBack) {
  for (int page_size : {512, 4096, 65536}) {
    SCOPED_TRACE(page_size);
    const std::string name = "sized" + std::to_string(page_size) + ".db";
    MakeKeyed(name, kKey, 300, page_size);
    const std::string stored = ReadBytes(Path(name));
    ASSERT_GE(stored.size(), static_cast<size_t>(page_size) * 2);
    EXPECT_EQ(stored.size() % page_size, 0u);
    EXPECT_FALSE(Contains(stored, kMarker));
    EXPECT_FALSE(Contains(stored, "SQLite format 3"));
    EXPECT_FALSE(Contains(stored, "CREATE TABLE"));
    // Page size and reserved count stay readable in the clear.
    EXPECT_EQ((static_cast<uint8_t>(stored[16]) << 8 | static_cast<uint8_t>(stored[17])),
              page_size == 65536 ? 1 : page_size);
    EXPECT_EQ(stored[20], 32);

    SqliteDb db;
    ASSERT_TRUE(Open(db, name, kKey)) << db.error();
    EXPECT_EQ(
        Ask(db.handle(), "SELECT count(*) FROM t WHERE body LIKE '" + std::string(kMarker) + "%'")
            .text,
        "300");
    EXPECT_EQ(Ask(db.handle(), "PRAGMA integrity_check").text, "ok");
    // One row changed and put back: its page holds the same content as
    // before, stored as other bytes.
    ASSERT_EQ(Exec(db.handle(), "UPDATE t SET body = upper(body) WHERE id = 150"), SQLITE_OK);
    ASSERT_EQ(Exec(db.handle(), "UPDATE t SET body = lower(body) WHERE id = 150"), SQLITE_OK);
    const std::string again = ReadBytes(Path(name));
    ASSERT_EQ(again.size(), stored.size());
    int changed = 0;
    for (size_t page = 1; page < stored.size() / page_size; ++page)
      changed +=
          again.compare(page * page_size, page_size, stored, page * page_size, page_size) != 0;
    EXPECT_GE(changed, 1);
    EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM t").text, "300");
  }
}

TEST_F(KeyedDbTest, JournalHoldsNoPlainPagesAndRollsBack) {
  MakeKeyed("j.db", kKey, 200);
  SqliteDb db;
  ASSERT_TRUE(Open(db, "j.db", kKey));
  ASSERT_EQ(Exec(db.handle(), "BEGIN"), SQLITE_OK);
  ASSERT_EQ(Exec(db.handle(), "UPDATE t SET body = 'changed'"), SQLITE_OK);
  const std::string journal = ReadBytes(Path("j.db-journal"));
  EXPECT_GT(journal.size(), 4096u * 3);  // the old pages are there
  EXPECT_FALSE(Contains(journal, kMarker));
  EXPECT_FALSE(Contains(journal, "CREATE TABLE"));
  ASSERT_EQ(Exec(db.handle(), "ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM t WHERE body = 'changed'").text, "0");
  EXPECT_EQ(Ask(db.handle(), "PRAGMA integrity_check").text, "ok");
}

// A statement that fails part-way is undone from its statement journal, and
// temporary tables and sorts work, all through enciphered temporary files.
TEST_F(KeyedDbTest, StatementJournalsAndTemporaryFilesWork) {
  MakeKeyed("s.db", kKey, 2000);
  SqliteDb db;
  ASSERT_TRUE(Open(db, "s.db", kKey));
  sqlite3* h = db.handle();
  ASSERT_EQ(Exec(h, "PRAGMA temp_store = FILE"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "PRAGMA cache_size = 10"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "CREATE TABLE u (id INTEGER PRIMARY KEY, n INTEGER UNIQUE)"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "INSERT INTO u SELECT id, id FROM t"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "BEGIN"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "UPDATE t SET body = 'first'"), SQLITE_OK);
  // Fails on the last row, after rewriting pages far past the spill size.
  EXPECT_EQ(Exec(h, "UPDATE u SET n = CASE WHEN id = 2000 THEN 100001 ELSE n + 100000 END"),
            SQLITE_CONSTRAINT);
  ASSERT_EQ(Exec(h, "COMMIT"), SQLITE_OK);
  EXPECT_EQ(Ask(h, "SELECT sum(n = id) FROM u").text, "2000");
  EXPECT_EQ(Ask(h, "SELECT count(*) FROM t WHERE body = 'first'").text, "2000");
  ASSERT_EQ(Exec(h, "CREATE TEMP TABLE scratch AS SELECT * FROM t"), SQLITE_OK);
  EXPECT_EQ(Ask(h,
                "SELECT group_concat(id) FROM (SELECT id FROM scratch ORDER BY random() "
                "LIMIT 0)")
                .code,
            SQLITE_OK);
  EXPECT_EQ(
      Ask(h, "SELECT max(id) FROM (SELECT id, body FROM scratch ORDER BY body, id DESC)").text,
      "2000");
  EXPECT_EQ(Ask(h, "PRAGMA integrity_check").text, "ok");
}

TEST_F(KeyedDbTest, KeysThatRepeatOrCutOpenTheSameDatabase) {
  const std::string twenty = "0123456789abcdefWXYZ";
  struct Case {
    std::string writer, reader;
  } cases[] = {{"a", std::string(16, 'a')}, {twenty, twenty.substr(0, 16)}, {"ab", "abab"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string name = "k" + std::to_string(n++) + ".db";
    MakeKeyed(name, c.writer, 5);
    SqliteDb db;
    ASSERT_TRUE(Open(db, name, c.reader)) << db.error();
    EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM t").text, "5");
  }
}

TEST_F(KeyedDbTest, AnotherKeyIsRefusedAndChangesNothing) {
  MakeKeyed("w.db", kKey);
  const std::string before = ReadBytes(Path("w.db"));
  for (const std::string& key :
       {std::string("wrong"), std::string("correct horsf"), std::string("")}) {
    SCOPED_TRACE(key.size());
    SqliteDb db;
    if (key.empty()) {
      // Without a key the file opens, but SQLite refuses it at the first read.
      ASSERT_TRUE(Open(db, "w.db", key));
      EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM t").code, SQLITE_NOTADB);
    } else {
      EXPECT_FALSE(Open(db, "w.db", key));
      EXPECT_EQ(db.error(), sqlite3_errstr(SQLITE_NOTADB));
      EXPECT_FALSE(db.IsOpen());
    }
    EXPECT_EQ(ReadBytes(Path("w.db")), before);
  }
  // The right key still opens it.
  SqliteDb db;
  ASSERT_TRUE(Open(db, "w.db", kKey));
  EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM t").text, "40");
}

TEST_F(KeyedDbTest, DamagedFilesGiveErrorsNeverRows) {
  MakeKeyed("d.db", kKey, 200);
  const std::string good = ReadBytes(Path("d.db"));
  struct Case {
    const char* what;
    size_t offset;  // byte to change, or the size to cut to
    bool cut;
    int open_code;  // SQLITE_OK when the open succeeds and the read fails
  } cases[] = {
      {"flip in page 2", 4096 + 10, false, SQLITE_OK},
      {"flip in page 3 check value", 3 * 4096 - 30, false, SQLITE_OK},
      {"flip in page 1 content", 200, false, SQLITE_NOTADB},
      {"flip in the format text", 3, false, SQLITE_NOTADB},
      {"page size altered", 16, false, SQLITE_NOTADB},
      {"reserved count altered", 20, false, SQLITE_NOTADB},
      {"cut inside the last page", good.size() - 100, true, SQLITE_OK},
      {"cut inside page 1", 1000, true, SQLITE_NOTADB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.cut)
      bad.resize(c.offset);
    else
      bad[c.offset] ^= 0x04;
    WriteBytes(Path("d.db"), bad);
    SqliteDb db;
    const bool opened = Open(db, "d.db", kKey);
    if (c.open_code != SQLITE_OK) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(db.error(), sqlite3_errstr(c.open_code));
    } else {
      ASSERT_TRUE(opened) << db.error();
      const Answer answer = Ask(db.handle(), "SELECT count(*), sum(length(body)) FROM t");
      EXPECT_EQ(answer.code, SQLITE_CORRUPT) << answer.text;
    }
    db.Close();
    EXPECT_EQ(ReadBytes(Path("d.db")), bad);
  }
}

TEST_F(KeyedDbTest, EmptyKeyWritesAPlainFileTheProgramReads) {
  MakeKeyed("plain.db", "", 3);  // an empty key: a plain database
  EXPECT_TRUE(Contains(ReadBytes(Path("plain.db")), kMarker));
  ProgramResult plain = RunSqliteProgram(Path("plain.db"), "SELECT count(*) FROM t;");
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(plain.output, "3\n");

  MakeKeyed("keyed.db", kKey);
  const std::string before = ReadBytes(Path("keyed.db"));
  ProgramResult keyed = RunSqliteProgram(Path("keyed.db"), "SELECT count(*) FROM t;");
  EXPECT_NE(keyed.status, 0);
  EXPECT_TRUE(Contains(keyed.output, "not a database")) << keyed.output;
  EXPECT_EQ(ReadBytes(Path("keyed.db")), before);
}

TEST_F(KeyedDbTest, KeyingAPlainDatabaseIsRefused) {
  MakeKeyed("p.db", "", 3);  // an empty key: a plain database
  const std::string before = ReadBytes(Path("p.db"));
  SqliteDb keyed;
  EXPECT_FALSE(Open(keyed, "p.db", kKey));
  EXPECT_EQ(keyed.error(), PageCodec::kNotKeyedMessage);
  EXPECT_EQ(ReadBytes(Path("p.db")), before);
  SqliteDb plain;
  ASSERT_TRUE(Open(plain, "p.db", ""));
  EXPECT_EQ(Ask(plain.handle(), "SELECT count(*) FROM t").text, "3");
}

TEST_F(KeyedDbTest, AttachedDatabasesTakeTheMainKey) {
  MakeKeyed("main.db", kKey, 3);
  MakeKeyed("other.db", kKey, 7);
  MakeKeyed("foreign.db", "another key", 2);
  {
    SqliteDb plain;
    ASSERT_TRUE(Open(plain, "plain.db", ""));
    ASSERT_EQ(Exec(plain.handle(), "CREATE TABLE t (id INTEGER)"), SQLITE_OK);
  }
  SqliteDb db;
  ASSERT_TRUE(Open(db, "main.db", kKey));
  sqlite3* h = db.handle();
  auto attach = [&](const std::string& name, const char* schema) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("ATTACH ?1 AS ") + schema;
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    const std::string path = Path(name);
    sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(h);
  };
  ASSERT_EQ(attach("other.db", "other"), SQLITE_OK);
  EXPECT_EQ(Ask(h, "SELECT count(*) FROM other.t").text, "7");

  // Another key, or a plain database, cannot be attached through the main
  // key (ATTACH reads the schema at once), and is left as it was.
  const std::string foreign = ReadBytes(Path("foreign.db"));
  EXPECT_EQ(attach("foreign.db", "stranger"), SQLITE_NOTADB);
  EXPECT_EQ(ReadBytes(Path("foreign.db")), foreign);
  EXPECT_EQ(attach("plain.db", "plain"), SQLITE_NOTADB);
  // Keying the main database again with its own key is accepted; with
  // another key, or none, refused.
  EXPECT_EQ(PageCodec::Attach(h, 0, kKey, static_cast<int>(strlen(kKey))), SQLITE_OK);
  EXPECT_EQ(PageCodec::Attach(h, 0, "another key", 11), SQLITE_NOTADB);
  EXPECT_EQ(PageCodec::Attach(h, 0, nullptr, 0), SQLITE_MISUSE);
  EXPECT_EQ(PageCodec::Attach(h, 2, "another key", 11), SQLITE_NOTADB);
  EXPECT_EQ(Ask(h, "SELECT count(*) FROM other.t").text, "7");

  // A new file: keyed before its first write, it holds no plain text.
  // (The connection creates no files: the opener makes them, empty.)
  WriteBytes(Path("new.db"), "");
  WriteBytes(Path("unkeyed.db"), "");
  ASSERT_EQ(attach("new.db", "fresh"), SQLITE_OK);
  EXPECT_EQ(PageCodec::Attach(h, 3, nullptr, 0), SQLITE_OK);
  ASSERT_EQ(Exec(h, "CREATE TABLE fresh.t (id INTEGER PRIMARY KEY, body TEXT)"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "INSERT INTO fresh.t SELECT * FROM main.t"), SQLITE_OK);
  EXPECT_FALSE(Contains(ReadBytes(Path("new.db")), kMarker));
  // Attached by the statement alone: keyed all the same.
  ASSERT_EQ(attach("unkeyed.db", "unkeyed"), SQLITE_OK);
  ASSERT_EQ(Exec(h, "CREATE TABLE unkeyed.t (id INTEGER)"), SQLITE_OK);
  EXPECT_FALSE(Contains(ReadBytes(Path("unkeyed.db")), "CREATE TABLE"));
  db.Close();

  for (const char* name : {"new.db", "unkeyed.db"}) {
    SCOPED_TRACE(name);
    SqliteDb reopened;
    ASSERT_TRUE(Open(reopened, name, kKey)) << reopened.error();
    EXPECT_EQ(Ask(reopened.handle(), "SELECT count(*) FROM t").text,
              std::string(name) == "new.db" ? "3" : "0");
  }
}

// A plain SQL ATTACH of an empty file on a keyed connection, with nothing
// else called: the file is keyed with the main key, holds no plain text, and
// reads back with the key. Its page size can still be chosen before the first
// write, and the attach may come inside a transaction.
TEST_F(KeyedDbTest, PlainSqlAttachOfAnEmptyFileIsKeyedWithTheMainKey) {
  const struct {
    const char* name;
    const char* before;  // run after the attach, before the first write
    bool transaction;
    int pageSize;
  } cases[] = {
      {"attach alone", "", false, 4096},
      {"page size chosen first", "PRAGMA o.page_size = 8192", false, 8192},
      {"inside a transaction", "", true, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        std::string("other-") + std::to_string(c.pageSize) + (c.transaction ? "-t" : "") + ".db";
    WriteBytes(Path(file), "");  // the connection creates no files
    {
      SqliteDb db;
      ASSERT_TRUE(Open(db, "main-" + file, kKey)) << db.error();
      sqlite3* h = db.handle();
      if (c.transaction) {
        ASSERT_EQ(Exec(h, "BEGIN"), SQLITE_OK);
      }
      ASSERT_EQ(Exec(h, "ATTACH '" + Path(file) + "' AS o"), SQLITE_OK) << sqlite3_errmsg(h);
      if (*c.before) {
        ASSERT_EQ(Exec(h, c.before), SQLITE_OK);
      }
      ASSERT_EQ(Exec(h, "CREATE TABLE o.t (id INTEGER PRIMARY KEY, body TEXT)"), SQLITE_OK)
          << sqlite3_errmsg(h);
      ASSERT_EQ(Exec(h, std::string("INSERT INTO o.t VALUES (1, '") + kMarker + "')"), SQLITE_OK)
          << sqlite3_errmsg(h);
      if (c.transaction) {
        ASSERT_EQ(Exec(h, "COMMIT"), SQLITE_OK);
      }
      EXPECT_EQ(Ask(h, "SELECT body FROM o.t").text, kMarker);
    }
    const std::string stored = ReadBytes(Path(file));
    ASSERT_GE(stored.size(), static_cast<size_t>(c.pageSize));
    EXPECT_FALSE(Contains(stored, kMarker));
    EXPECT_FALSE(Contains(stored, "CREATE TABLE"));
    EXPECT_FALSE(Contains(stored, "SQLite format 3"));
    EXPECT_EQ(
        PageCodec::InspectHeader(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()),
        PageCodec::Header::kKeyed);
    EXPECT_EQ((static_cast<uint8_t>(stored[16]) << 8 | static_cast<uint8_t>(stored[17])),
              c.pageSize);

    SqliteDb reopened;
    ASSERT_TRUE(Open(reopened, file, kKey)) << reopened.error();
    EXPECT_EQ(Ask(reopened.handle(), "SELECT body FROM t").text, kMarker);
    SqliteDb wrong;
    EXPECT_TRUE(!Open(wrong, file, "another key") ||
                Ask(wrong.handle(), "SELECT body FROM t").code == SQLITE_NOTADB);
  }
}

TEST_F(KeyedDbTest, WriteAheadLogIsRefused) {
  MakeKeyed("wal.db", kKey, 3);
  SqliteDb db;
  ASSERT_TRUE(Open(db, "wal.db", kKey));
  EXPECT_NE(Ask(db.handle(), "PRAGMA journal_mode = WAL").text, "wal");
  ASSERT_EQ(Exec(db.handle(), "PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
  Ask(db.handle(), "PRAGMA journal_mode = WAL");
  // Whatever the pragma answers, a write either fails or lands in the keyed
  // file through a rollback journal.
  const bool inserted = Exec(db.handle(), "INSERT INTO t VALUES (100, 'x')") == SQLITE_OK;
  EXPECT_FALSE(fs::exists(Path("wal.db-wal")));
  db.Close();
  const std::string stored = ReadBytes(Path("wal.db"));
  EXPECT_EQ(stored[18], 1);  // still rollback-journal versions
  EXPECT_EQ(stored[19], 1);
  SqliteDb again;
  ASSERT_TRUE(Open(again, "wal.db", kKey)) << again.error();
  EXPECT_EQ(Ask(again.handle(), "SELECT count(*) FROM t").text, inserted ? "4" : "3");
}

// A copy of the files taken mid-transaction (pages already in the database,
// the old ones in the journal) is what a crash leaves: opening it rolls back.
// A damaged journal record stops that with an error and changes nothing.
TEST_F(KeyedDbTest, HotJournalRollsBackAndADamagedOneIsRefused) {
  MakeKeyed("h.db", kKey, 300);
  const std::string committed = ReadBytes(Path("h.db"));
  std::string journal;
  std::string mid;
  {
    SqliteDb db;
    ASSERT_TRUE(Open(db, "h.db", kKey));
    ASSERT_EQ(Exec(db.handle(), "PRAGMA cache_size = 2"), SQLITE_OK);
    ASSERT_EQ(Exec(db.handle(), "BEGIN"), SQLITE_OK);
    ASSERT_EQ(Exec(db.handle(), "UPDATE t SET body = 'half done'"), SQLITE_OK);
    mid = ReadBytes(Path("h.db"));
    journal = ReadBytes(Path("h.db-journal"));
    ASSERT_EQ(Exec(db.handle(), "ROLLBACK"), SQLITE_OK);
  }
  ASSERT_NE(mid, committed);  // pages reached the file before the commit
  for (bool damaged : {true, false}) {
    SCOPED_TRACE(damaged);
    std::string bad_journal = journal;
    // A byte inside the first record's page (header sector, page number).
    if (damaged) bad_journal[4096 + 4 + 100] ^= 0x10;
    WriteBytes(Path("h.db"), mid);
    WriteBytes(Path("h.db-journal"), bad_journal);
    SqliteDb db;
    ASSERT_TRUE(Open(db, "h.db", kKey)) << db.error();
    const Answer answer = Ask(db.handle(), "SELECT count(*) FROM t WHERE body = 'half done'");
    if (damaged) {
      EXPECT_NE(answer.code, SQLITE_OK);
      db.Close();
      EXPECT_EQ(ReadBytes(Path("h.db")), mid);
      EXPECT_EQ(ReadBytes(Path("h.db-journal")), bad_journal);
    } else {
      EXPECT_EQ(answer.text, "0");
      EXPECT_EQ(Ask(db.handle(), "PRAGMA integrity_check").text, "ok");
    }
  }
}

// A child committing batches to a keyed database is killed at random moments:
// reopened with the key, every batch it reported is there whole, and the file
// is sound.
TEST_F(KeyedDbTest, KilledWriterLeavesTheLastCommit) {
  std::mt19937 random(20261217);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    fs::remove(Path("kill.db"));
    int out[2], in[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], 1);
      dup2(in[0], 0);
      close(out[0]);
      close(out[1]);
      close(in[0]);
      close(in[1]);
      execl(VISTRAMA_STORE_KEYED_WRITER, VISTRAMA_STORE_KEYED_WRITER, temp_.path().c_str(),
            "kill.db", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    const std::string key_line = std::string(kKey) + "\n";
    ASSERT_EQ(write(in[1], key_line.data(), key_line.size()),
              static_cast<ssize_t>(key_line.size()));
    close(in[1]);
    const int wanted = std::uniform_int_distribution<int>(1, 10)(random);
    PrintedCount output(out[0]);
    output.ReadUntil(wanted);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    const int status = output.KillAndReadToEnd(child);
    const int printed = output.count();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    ASSERT_GE(printed, wanted);

    SqliteDb db;
    ASSERT_TRUE(Open(db, "kill.db", kKey)) << db.error();
    const int batches = std::stoi(Ask(db.handle(), "SELECT max(batch) FROM Rows").text);
    EXPECT_TRUE(batches == printed || batches == printed + 1) << batches << " " << printed;
    EXPECT_EQ(Ask(db.handle(), "SELECT count(*) FROM Rows").text, std::to_string(batches * 60));
    EXPECT_EQ(Ask(db.handle(), "PRAGMA integrity_check").text, "ok");
    db.Close();
    EXPECT_FALSE(Contains(ReadBytes(Path("kill.db")), "committed marker"));
  }
}

}  // namespace
}  // namespace tesselo
