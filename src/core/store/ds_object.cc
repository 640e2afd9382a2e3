/*
 * Gives each default-constructed object a LocalId from one process-wide atomic counter, and passes
 * the base fields through an archive.
 */
#include "core/store/ds_object.h"

#include <atomic>

namespace tesselo {

namespace {

std::atomic<uint64_t> g_last_local_id{DsObject::kFirstLocalId - 1};

}  // namespace

uint64_t DsObject::NewLocalId() {
  // fetch_add returns the value before the addition, so adding 1 yields the id just claimed.
  return g_last_local_id.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t DsObject::LastLocalId() { return g_last_local_id.load(std::memory_order_relaxed); }

DsObject::DsObject() : localId_(NewLocalId()) {}

void DsObject::Serialize(Archive& archive) {
  archive.Field(u"LocalId", localId_);
  archive.Field(u"Id", id_);
  archive.Field(u"Revision", revision_);
  archive.Field(u"Deleted", deleted_);
  archive.Field(u"MemOnly", memOnly_);
}

void DsObject::MergeFrom(const std::shared_ptr<DsObject>& previous) {
  // The replacement takes over the earlier object's LocalId; null leaves its own.
  if (previous) localId_ = previous->localId_;
}

bool DsObject::IsValid() const { return localId_ != 0 && revision_ != 0; }

}  // namespace tesselo
