// 10,000 Sets and 10,000 Gets through Storage against the same work done with
// raw prepared SQLite statements on a file with the same settings (file made
// owner-only, same open flags, default rollback journal and synchronous mode,
// 5000 ms busy timeout), in the same folder and the same run.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "baseline.h"
#include "core/foundation/browser_storage.h"
#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

// Four benchmarks in two pairs, each iteration doing this many operations one at a time. The key
// and value texts are prepared once in both encodings, so each side is handed strings in the form
// it takes. The Set pair writes the same keys again on later iterations; the Get pair fills its
// store before the loop, so that reads find their rows. A failed open, or a failed operation in
// the loop, ends the benchmark with an error instead of a figure.
constexpr int kOps = 10000;

// Finds nothing and drops what it is given while reporting success, so that Storage has its
// browser side present at next to no cost.
class EmptyBrowserStorage : public BrowserStorage {
 public:
  bool Get(const std::string& key, std::string* value) override {
    value->clear();
    return false;
  }
  bool Set(const std::string& key, const std::string& value) override { return true; }
};

using bench::TempFolder;

// Four parallel lists: index i holds the same key and the same value in UTF-16 and in UTF-8.
// Changing one list without the others would make the two sides do different work.
struct Texts {
  std::vector<string16> keys16, values16;
  std::vector<std::string> keys8, values8;
};

// Keys and values as a settings user would have them (cookie-jar sized).
const Texts& BenchTexts() {
  static const Texts texts = [] {
    Texts t;
    for (int i = 0; i < kOps; ++i) {
      std::string key = "session_cookie_" + std::to_string(i) + "_value";
      // The largest product is 9999 * 7919 = 79,182,081, well within int.
      std::string value = "v=" + std::to_string(i * 7919) + "; token=a1b2c3d4e5f6a7b8c9d0";
      t.keys8.push_back(key);
      t.values8.push_back(value);
      t.keys16.push_back(tesselo::Utf8ToUtf16(key));
      t.values16.push_back(tesselo::Utf8ToUtf16(value));
    }
    return t;
  }();
  return texts;
}

// The raw connection, set up as Storage sets up its own.
class RawDb {
 public:
  explicit RawDb(const std::string& folder) {
    const std::string path = folder + "/raw.sqlite";
    // Creates the file empty with mode 0600 before SQLite sees it. The open below does not pass
    // the create flag, so it relies on the file being there; SQLite takes an empty file as a new
    // database.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    // Has to run before the statements are prepared, since preparing them fails while the table is
    // missing.
    sqlite3_exec(db_,
                 "CREATE TABLE IF NOT EXISTS Cookies (GroupName TEXT NOT NULL, KeyName TEXT NOT "
                 "NULL, Value BLOB NOT NULL, PRIMARY KEY(GroupName, KeyName))",
                 nullptr, nullptr, nullptr);
    // A key already stored has its value replaced, so the table stays at 10,000 rows however many
    // iterations run: the first pass inserts, later ones update.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO Cookies (GroupName, KeyName, Value) VALUES (?1, ?2, ?3) ON "
                       "CONFLICT(GroupName, KeyName) DO UPDATE SET Value = excluded.Value",
                       -1, SQLITE_PREPARE_PERSISTENT, &set_, nullptr);
    sqlite3_prepare_v3(db_, "SELECT Value FROM Cookies WHERE GroupName = ?1 AND KeyName = ?2", -1,
                       SQLITE_PREPARE_PERSISTENT, &get_, nullptr);
  }
  ~RawDb() {
    // Statements go before the connection: sqlite3_close refuses to close while one is still open.
    // Finalizing a null statement does nothing, so this also holds after a failed setup.
    sqlite3_finalize(set_);
    sqlite3_finalize(get_);
    sqlite3_close(db_);
  }
  // A failed prepare leaves its statement null, so a failure to open the file or to create the
  // table shows up here as well.
  bool ok() const { return set_ && get_; }

  bool Set(const std::string& group, const std::string& key, const std::string& value) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them; they have to stay
    // unchanged until the step below is done.
    sqlite3_bind_text(set_, 1, group.data(), static_cast<int>(group.size()), SQLITE_STATIC);
    sqlite3_bind_text(set_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(set_, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    // With no BEGIN around it, each step is a transaction of its own and includes the commit.
    bool done = sqlite3_step(set_) == SQLITE_DONE;
    sqlite3_reset(set_);
    return done;
  }

  bool Get(const std::string& group, const std::string& key, std::string* value) {
    sqlite3_bind_text(get_, 1, group.data(), static_cast<int>(group.size()), SQLITE_STATIC);
    sqlite3_bind_text(get_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    bool row = sqlite3_step(get_) == SQLITE_ROW;
    if (row) {
      // Copied before the reset, after which SQLite's pointer is no longer valid. The explicit
      // length keeps a value whole even if it holds a zero byte.
      value->assign(reinterpret_cast<const char*>(sqlite3_column_text(get_, 0)),
                    sqlite3_column_bytes(get_, 0));
    }
    // Ends the read and makes the statement ready for new bindings, whether or not a row was
    // found.
    sqlite3_reset(get_);
    return row;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
};

void BM_StorageSet(benchmark::State& state) {
  const Texts& t = BenchTexts();
  // Declared before the store, so the store is destroyed first and the folder outlives it.
  TempFolder folder("storage_bench");
  EmptyBrowserStorage browser;
  Storage store(&browser);
  if (!store.Open(tesselo::Utf8ToUtf16(folder.path()))) return state.SkipWithError("open");
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      if (!store.Set(u"Cookies", u"bench", t.keys16[i], t.values16[i]))
        return state.SkipWithError("set");
    }
  }
  // Counts single operations, so the reported rate is Sets per second, while the time per
  // iteration covers all 10,000.
  state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_RawSet(benchmark::State& state) {
  const Texts& t = BenchTexts();
  TempFolder folder("storage_bench");
  RawDb raw(folder.path());
  if (!raw.ok()) return state.SkipWithError("open");
  const std::string group = "bench";
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      if (!raw.Set(group, t.keys8[i], t.values8[i])) return state.SkipWithError("set");
    }
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_StorageGet(benchmark::State& state) {
  const Texts& t = BenchTexts();
  TempFolder folder("storage_bench");
  EmptyBrowserStorage browser;
  Storage store(&browser);
  if (!store.Open(tesselo::Utf8ToUtf16(folder.path()))) return state.SkipWithError("open");
  // Untimed fill, so that the loop measures lookups that succeed.
  for (int i = 0; i < kOps; ++i) store.Set(u"Cookies", u"bench", t.keys16[i], t.values16[i]);
  string16 value;
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      // A miss stops the run, since the browser storage behind the store never supplies a value.
      if (!store.Get(u"Cookies", u"bench", t.keys16[i], &value)) return state.SkipWithError("get");
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_RawGet(benchmark::State& state) {
  const Texts& t = BenchTexts();
  TempFolder folder("storage_bench");
  RawDb raw(folder.path());
  if (!raw.ok()) return state.SkipWithError("open");
  // Built once outside the loop, so the raw side does not pay for making this string on each call.
  const std::string group = "bench";
  for (int i = 0; i < kOps; ++i) raw.Set(group, t.keys8[i], t.values8[i]);
  std::string value;
  for (auto _ : state) {
    for (int i = 0; i < kOps; ++i) {
      if (!raw.Get(group, t.keys8[i], &value)) return state.SkipWithError("get");
      benchmark::DoNotOptimize(value.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Storage/set_10000", BM_StorageSet, "raw SQLite", BM_RawSet);
VISTRAMA_BENCHMARK_WITH_BASELINE("Storage/get_10000", BM_StorageGet, "raw SQLite", BM_RawGet);

}  // namespace
}  // namespace tesselo
