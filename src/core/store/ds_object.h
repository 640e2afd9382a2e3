// A stored object: the header every record kept in step with the account
// server shares (server id, process-local id, revision, two flags), and the
// per-type template base that names the type and its manager.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_H_

#include <cstdint>
#include <memory>

#include "core/foundation/string16.h"
#include "core/foundation/ts_bool.h"
#include "core/store/archive.h"

namespace tesselo {

class DsObjectManager;

// Objects are built on the main thread and, while stored rows load, on the
// store worker; an object is used by one thread at a time. Copies carry the
// whole header, LocalId included.
class DsObject : public Serializable {
 public:
  // LocalIds come from one process-wide counter; the first object of the
  // process gets 10001. Any thread.
  static constexpr uint64_t kFirstLocalId = 10001;

  // A LocalId never issued before in this process. Any thread.
  static uint64_t NewLocalId();
  // The highest LocalId issued so far. Any thread.
  static uint64_t LastLocalId();

  // Id 0, a fresh LocalId, Revision 0, both flags false.
  DsObject();
  DsObject(const DsObject&) = default;
  DsObject& operator=(const DsObject&) = default;

  // The header: "LocalId", "Id", "Revision", "Deleted", "MemOnly". Types
  // name the archive first, call this, then transfer their own fields.
  void Serialize(Archive& archive) override;
  ~DsObject() override = default;
  // Ids received from the server become local ids, once the managers of the
  // referred types hold their objects. The base has none.
  virtual void ResolveReferences() {}
  // The object replaces `previous`: it keeps previous's LocalId.
  virtual void MergeFrom(const std::shared_ptr<DsObject>& previous);
  // LocalId and Revision non-zero.
  virtual bool IsValid() const;
  virtual const string16& GetTypeName() const = 0;
  // The process-wide manager of the type; never null.
  virtual DsObjectManager* GetManager() const = 0;

  uint64_t id() const { return id_; }
  void set_id(uint64_t id) { id_ = id; }
  uint64_t local_id() const { return localId_; }
  void set_local_id(uint64_t local_id) { localId_ = local_id; }
  uint64_t revision() const { return revision_; }
  void set_revision(uint64_t revision) { revision_ = revision; }
  bool deleted() const { return deleted_.value(); }
  void set_deleted(bool deleted) { deleted_.set_value(deleted); }
  bool mem_only() const { return memOnly_.value(); }
  void set_mem_only(bool mem_only) { memOnly_.set_value(mem_only); }

 private:
  uint64_t id_ = 0;
  uint64_t localId_;
  uint64_t revision_ = 0;
  TSBoolT<0> deleted_;
  TSBoolT<0> memOnly_;
};

using DsObjectPtr = std::shared_ptr<DsObject>;

// The base of each stored type T, kept by manager class M (which has a static
// Instance). T declares `static constexpr char16 kTypeName[]`.
template <class T, class M>
class DsObjectT : public DsObject {
 public:
  const string16& GetTypeName() const override {
    static const string16 name(T::kTypeName);
    return name;
  }
  DsObjectManager* GetManager() const override { return M::Instance(); }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_H_
