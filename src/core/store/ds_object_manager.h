// The managers of the stored types: one per type, holding the objects of that
// type known in this process by LocalId and by server Id. Main thread only.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tesselo {

// What every manager is, as a stored object names it (DsObject::GetManager).
// Managers live for the process and are never deleted through this type.
class DsObjectManager {
 protected:
  DsObjectManager() = default;
  ~DsObjectManager() = default;
};

// The objects of type T. byLocalId_ is keyed by each object's own LocalId;
// byId_ maps the server Ids of those that have one to their LocalIds.
template <class T>
class DsObjectManagerT : public DsObjectManager {
 public:
  using ObjectMap = std::map<uint64_t, std::shared_ptr<T>>;

  virtual ~DsObjectManagerT() = default;

  // Null when the LocalId is unknown.
  std::shared_ptr<T> Get(uint64_t local_id) const {
    auto it = byLocalId_.find(local_id);
    return it == byLocalId_.end() ? nullptr : it->second;
  }
  // The server Id; 0 when local_id is 0 or unknown.
  uint64_t GetId(uint64_t local_id) const {
    if (local_id == 0) return 0;
    auto it = byLocalId_.find(local_id);
    return it == byLocalId_.end() || !it->second ? 0 : it->second->id();
  }
  // The LocalId of the object with that server Id; 0 when id is 0 or unknown.
  uint64_t GetLocalId(uint64_t id) const {
    if (id == 0) return 0;
    auto it = byId_.find(id);
    return it == byId_.end() ? 0 : it->second;
  }
  // The object's position in byLocalId_ through byId_; end() when unknown.
  typename ObjectMap::const_iterator FindById(uint64_t id) const {
    if (id == 0) return byLocalId_.end();
    auto it = byId_.find(id);
    return it == byId_.end() ? byLocalId_.end() : byLocalId_.find(it->second);
  }
  // The LocalIds of the known server ids, in order; 0 and unknown ids drop out.
  std::vector<uint64_t> GetLocalIds(const std::vector<uint64_t>& ids) const {
    std::vector<uint64_t> local_ids;
    for (uint64_t id : ids) {
      uint64_t local_id = GetLocalId(id);
      if (local_id != 0) local_ids.push_back(local_id);
    }
    return local_ids;
  }
  // The server Ids of the known objects, in order; zeros, unknown objects and
  // objects without a server Id drop out.
  std::vector<uint64_t> GetIds(const std::vector<uint64_t>& local_ids) const {
    std::vector<uint64_t> ids;
    for (uint64_t local_id : local_ids) {
      uint64_t id = GetId(local_id);
      if (id != 0) ids.push_back(id);
    }
    return ids;
  }
  void Clear() {
    byLocalId_.clear();
    byId_.clear();
  }

  const ObjectMap& byLocalId() const { return byLocalId_; }

 protected:
  DsObjectManagerT() = default;

  ObjectMap byLocalId_;
  std::map<uint64_t, uint64_t> byId_;
};

// One M per process, made with new on the first Instance call and kept for
// the process. M befriends Singleton<M> when its constructor is not public.
template <class M>
class Singleton {
 public:
  static M* Instance() {
    static M* const instance = new M();
    return instance;
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;
};

// The base of the five concrete managers.
template <class T, class M>
class DsObjectSingletonManagerT : public DsObjectManagerT<T>, public Singleton<M> {
 protected:
  DsObjectSingletonManagerT() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_
