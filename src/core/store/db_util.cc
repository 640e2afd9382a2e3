/*
 * Converts between the program's UTF-16 text and unsigned 64-bit numbers and SQLite's UTF-8 text
 * and signed integers. The readers turn NULL or unusable columns into empty text or 0, which
 * callers cannot tell from stored empty or zero values; the binders report failure in their
 * result.
 */
#include "core/store/db_util.h"

#include <sqlite3.h>

#include <charconv>
#include <climits>

#include "core/foundation/utf.h"

namespace tesselo {

std::string DbUtil::Placeholder(unsigned n) { return "?" + std::to_string(n); }

string16 DbUtil::ColumnText(sqlite3_stmt* statement, int column) {
  // The text call comes first because it may convert the column to UTF-8; the byte count below
  // then measures that form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  string16 out;
  if (text &&
      !ConvertUtf8ToUtf16(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)), &out))
    out.clear();
  return out;
}

uint64_t DbUtil::ColumnNumber(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<uint64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int length = sqlite3_column_bytes(statement, column);
      uint64_t number = 0;
      if (!text) return 0;
      auto [end, error] = std::from_chars(text, text + length, number);
      // The whole text must be digits that fit 64 bits: "42" gives 42, while "42x", "-1" and
      // "18446744073709551616" give 0.
      return error == std::errc() && end == text + length ? number : 0;
    }
    default:
      return 0;
  }
}

bool DbUtil::BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool DbUtil::BindText16(sqlite3_stmt* statement, int index, const string16& text,
                        bool empty_is_null) {
  if (text.empty() && empty_is_null) return sqlite3_bind_null(statement, index) == SQLITE_OK;
  std::string utf8;
  return ConvertUtf16ToUtf8(text, &utf8) && BindText(statement, index, utf8);
}

bool DbUtil::BindNumber(sqlite3_stmt* statement, int index, uint64_t number) {
  // The largest uint64 is stored as -1 and ColumnNumber casts it back, but SQL comparisons see the
  // negative value.
  return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number)) == SQLITE_OK;
}

}  // namespace tesselo
