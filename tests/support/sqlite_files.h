// Looking at SQLite files from outside the code under test: queries on a
// connection of their own, and the raw bytes of a file.
#ifndef VISTRAMA_TESTS_SUPPORT_SQLITE_FILES_H_
#define VISTRAMA_TESTS_SUPPORT_SQLITE_FILES_H_

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tesselo {
namespace testing_support {

using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on its own read-only connection to `path`; each cell is the
// column's text with its full length (NULL as "<null>"). A file that does not
// open or a statement that does not prepare fails the test.
inline Rows Query(const std::string& path, const std::string& sql) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row.push_back(text ? std::string(text, sqlite3_column_bytes(statement, i)) : "<null>");
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files an opener must refuse and leave alone: text, zeros, and SQLite's
// header over bytes that are no database.
inline std::vector<std::string> NotADatabaseFiles() {
  return {
      "plain text, not a database\n",
      std::string(4096, '\0') + "zeros",
      std::string("SQLite format 3\0", 16) + std::string(200, '\xFF'),
  };
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_SQLITE_FILES_H_
