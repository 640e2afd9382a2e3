// Commits batches of rows into a keyed database without end, and prints the
// number of each batch once it has committed. The kill test stops it at a
// random moment. The key comes on standard input, never on the command line.
//
//   store_keyed_writer FOLDER FILE < KEY

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "core/foundation/sqlite_db.h"
#include "core/foundation/utf.h"

namespace {

constexpr int kBatchSize = 60;

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tesselo;
  if (argc != 3) return 2;
  std::string key;
  std::getline(std::cin, key);
  SqliteDb database;
  if (!database.OpenInFolder(Utf8ToUtf16(argv[1]), Utf8ToUtf16(argv[2]), Utf8ToUtf16(key)))
    return 3;
  sqlite3* db = database.handle();
  // A small cache, so that pages reach the file before the commit.
  if (!Exec(db, "PRAGMA cache_size = 8") ||
      !Exec(db, "CREATE TABLE IF NOT EXISTS Rows (batch INTEGER, item INTEGER, body TEXT)"))
    return 4;
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO Rows VALUES (?1, ?2, ?3)", -1, &insert, nullptr) !=
      SQLITE_OK)
    return 5;
  const std::string body = "committed marker text " + std::string(300, 'm');
  for (int batch = 1;; ++batch) {
    if (!Exec(db, "BEGIN")) return 6;
    for (int i = 1; i <= kBatchSize; ++i) {
      sqlite3_bind_int(insert, 1, batch);
      sqlite3_bind_int(insert, 2, i);
      sqlite3_bind_text(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) return 7;
      sqlite3_reset(insert);
    }
    // Rewrite earlier pages as well, so that the journal holds old content.
    if (!Exec(db, "UPDATE Rows SET item = item + 0 WHERE batch % 3 = 0")) return 8;
    if (!Exec(db, "COMMIT")) return 9;
    std::printf("%d\n", batch);
    std::fflush(stdout);
  }
}
