// What every table record of the object database shares: the SQL fragments
// its fixed statements are made of, reading result columns, and the record
// base class. Statements take their values only through bound parameters.
#ifndef VISTRAMA_CORE_STORE_DB_UTIL_H_
#define VISTRAMA_CORE_STORE_DB_UTIL_H_

#include <cstdint>
#include <string>

#include "core/foundation/string16.h"

struct sqlite3_stmt;

namespace tesselo {

class DbUtil {
 public:
  static constexpr char kCreateTable[] = " CREATE TABLE IF NOT EXISTS ";
  static constexpr char kSelect[] = " SELECT ";
  static constexpr char kInsertInto[] = " INSERT INTO ";
  static constexpr char kUpdate[] = " UPDATE ";
  static constexpr char kDeleteFrom[] = " DELETE FROM ";
  static constexpr char kSelectCount[] = " SELECT COUNT(*) FROM ";
  static constexpr char kBegin[] = " BEGIN ";
  static constexpr char kCommit[] = " COMMIT ";
  static constexpr char kRollback[] = " ROLLBACK ";
  static constexpr char kDropTable[] = " DROP TABLE ";
  static constexpr char kDropIndex[] = " DROP INDEX IF EXISTS ";
  static constexpr char kFrom[] = " FROM ";
  static constexpr char kWhere[] = " WHERE ";
  static constexpr char kOn[] = " ON ";
  static constexpr char kSet[] = " SET ";
  static constexpr char kValues[] = ") VALUES (";
  static constexpr char kOrderBy[] = " ORDER BY ";
  static constexpr char kCreateIndex[] = " CREATE INDEX IF NOT EXISTS ";
  static constexpr char kEquals[] = " = ";
  static constexpr char kComma[] = " , ";
  static constexpr char kOpen[] = " ( ";
  static constexpr char kClose[] = " ) ";
  static constexpr char kNotNull[] = " NOT NULL ";
  static constexpr char kIdColumn[] = " (Id integer PRIMARY KEY AUTOINCREMENT, ";
  static constexpr char kInteger[] = " integer ";
  static constexpr char kText[] = " text ";

  // "?" followed by n in decimal: a numbered parameter.
  static std::string Placeholder(unsigned n);

  // Column `column` of the statement's current row as text: UTF-8 decoded,
  // NULL and text that is not UTF-8 giving empty text. Embedded zero bytes
  // are kept: the column's whole length counts.
  static string16 ColumnText(sqlite3_stmt* statement, int column);
  // The column as a 64-bit unsigned number: integers as stored (the bits of
  // a bound uint64 come back whole), decimal text converted, anything else 0.
  static uint64_t ColumnNumber(sqlite3_stmt* statement, int column);
  // Binds `text` (UTF-8) with its exact length; the statement copies it.
  // False when the text cannot be bound.
  static bool BindText(sqlite3_stmt* statement, int index, const std::string& text);
  // Binds the UTF-8 form of `text`, NULL for empty text when `empty_is_null`.
  // False for text that is not valid UTF-16.
  static bool BindText16(sqlite3_stmt* statement, int index, const string16& text,
                         bool empty_is_null);
  static bool BindNumber(sqlite3_stmt* statement, int index, uint64_t number);
};

// The base of every record that maps to a table row.
class Persistable : public DbUtil {
 public:
  virtual ~Persistable() = default;
};

// One row of Schema: which side ("Client" or "Server") has which version.
class SchemaStore : public Persistable {
 public:
  static constexpr uint64_t kClientVersion = 204;

  SchemaStore() = default;
  SchemaStore(const string16& type, uint64_t version) : type_(type), version_(version) {}

  // Type equal code unit by code unit, and the same version.
  bool operator==(const SchemaStore& other) const {
    return type_ == other.type_ && version_ == other.version_;
  }

  string16 type_;
  uint64_t version_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DB_UTIL_H_
