/*
 * Turns a stored object into tag/value rows by serializing it to an archive and copying out the
 * text entries. Old rows go before the flags are read, so an object that becomes Deleted or
 * MemOnly loses the rows it had.
 */
#include "core/store/ds_object_store.h"

#include "core/store/ds_object_db.h"

namespace tesselo {

namespace {

// The archive's flag texts: only "true" counts as set.
bool FlagSet(const Archive& archive, const string16& tag) {
  string16 text;
  return archive.GetText(tag, &text) && text == u"true";
}

}  // namespace

void DsObjectStore::Serialize(Archive& archive) { archive.Field(tag_, val_); }

void DsObjectStore::WriteObjectRows(DsObjectDb* db, const DsObject& object) {
  if (object.id() == 0) return;
  Archive archive(true);
  StoreToArchive(object, archive);
  DsObjectStore row;
  row.dsObjectId_ = object.id();
  row.dsObjectType_ = object.GetTypeName();
  db->DeleteObjectRows(row.dsObjectType_, row.dsObjectId_);
  if (FlagSet(archive, u"Deleted") || FlagSet(archive, u"MemOnly")) return;
  for (const auto& [tag, value] : archive.values()) {
    // LocalIds are numbered afresh in each process, so a stored one could name a different object
    // after a restart.
    if (!value.isText || tag == u"LocalId") continue;
    row.tag_ = tag;
    row.val_ = value.text;
    db->InsertObjectRow(row);
  }
}

}  // namespace tesselo
