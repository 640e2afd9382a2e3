// 10,000 rows written in one transaction and read back with a small page
// cache through a keyed connection, against the same work on an unkeyed one
// opened the same way, in the same folder and the same run.

#include <sqlite3.h>

#include <string>

#include "baseline.h"
#include "core/foundation/sqlite_db.h"
#include "core/foundation/utf.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

constexpr int kRows = 10000;

void WriteAndRead(benchmark::State& state, const char* key) {
  bench::TempFolder folder("keyed_bench");
  int round = 0;
  const std::string body(120, 'r');
  for (auto _ : state) {
    SqliteDb db;
    const std::string name = "rows" + std::to_string(round++) + ".db";
    if (!db.OpenInFolder(Utf8ToUtf16(folder.path()), Utf8ToUtf16(name), Utf8ToUtf16(key)))
      return state.SkipWithError("open");
    sqlite3* h = db.handle();
    // A cache far smaller than the table: most reads reach the file.
    sqlite3_exec(h, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
    sqlite3_exec(h, "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, body TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO t VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, i * 7);
      sqlite3_bind_text(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) return state.SkipWithError("insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      return state.SkipWithError("commit");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(h, "SELECT n, body FROM t WHERE id = ?1", -1, &select, nullptr);
    int64_t sum = 0;
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int(select, 1, (i * 7919) % kRows + 1);  // scattered, not in page order
      if (sqlite3_step(select) != SQLITE_ROW) return state.SkipWithError("read");
      sum += sqlite3_column_int(select, 0) + sqlite3_column_bytes(select, 1);
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_KeyedRows(benchmark::State& state) { WriteAndRead(state, "bench pass phrase"); }
void BM_PlainRows(benchmark::State& state) { WriteAndRead(state, ""); }

VISTRAMA_BENCHMARK_WITH_BASELINE("SqliteDb/keyed_10000_rows_write_read", BM_KeyedRows, "unkeyed",
                                 BM_PlainRows);

}  // namespace
}  // namespace tesselo
