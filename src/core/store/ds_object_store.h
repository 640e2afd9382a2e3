// The records of the object database's DsObjects and Revisions tables: one
// tag/value row of a stored object, and the last server revision seen for a
// type.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_STORE_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_STORE_H_

#include <cstdint>

#include "core/foundation/string16.h"
#include "core/store/archive.h"
#include "core/store/db_util.h"
#include "core/store/ds_object.h"

namespace tesselo {

class DsObjectDb;

// One DsObjects row: a leaf field of one object's archive.
class DsObjectStore : public Persistable, public Serializable {
 public:
  // Transfers the one field (tag_, val_): storing adds it unless val_ is
  // empty.
  void Serialize(Archive& archive) override;

  // Rewrites the rows of `object` inside the transaction `db` has open: its
  // previous rows (same type and Id) go, then, unless it is Deleted or
  // MemOnly, one row per text entry of its archive except "LocalId". An
  // object without a server Id (0) has no rows and gets none. Store worker.
  static void WriteObjectRows(DsObjectDb* db, const DsObject& object);

  uint64_t dsObjectId_ = 0;
  string16 dsObjectType_;
  string16 tag_;
  string16 val_;
};

// One Revisions row. pending_ is the poll loop's mark and never stored.
class RevisionStore : public Persistable {
 public:
  RevisionStore() = default;
  RevisionStore(const string16& type, uint64_t revision)
      : dsObjectType_(type), revision_(revision) {}

  string16 dsObjectType_;
  uint64_t revision_ = 0;
  bool pending_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_STORE_H_
