// The managers of the stored types: one per type, holding the objects of that
// type known in this process by LocalId and by server Id, applying the
// batches that arrive from the server and the object database, and telling
// their listeners what changed. Main thread only, except where noted.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/store/ds_object.h"
#include "core/store/login_manager.h"

namespace tesselo {

class DsObjectDb;

// What every manager is, as a stored object names it (DsObject::GetManager).
// Managers live for the process and are never deleted through this type.
class DsObjectManager {
 public:
  // The notice types.
  static constexpr char16 kAdd[] = u"Add";
  static constexpr char16 kUpdate[] = u"Update";
  static constexpr char16 kDelete[] = u"Delete";
  static constexpr char16 kLoggedOut[] = u"LoggedOut";
  static constexpr char16 kError[] = u"Error";

  // One change: the LocalId concerned (0 for "LoggedOut", "Error" and the
  // "Delete" of an unknown object) and the notice type.
  struct Notification {
    uint64_t id = 0;
    string16 type;
    bool operator==(const Notification& other) const {
      return id == other.id && type == other.type;
    }
  };
  using Notifications = std::vector<Notification>;
  friend void PrintTo(const Notification& notice, std::ostream* os) {
    *os << "(" << notice.id << ", ";
    PrintTo(notice.type, os);
    *os << ")";
  }

  // A group of objects of this manager's type, in order.
  virtual void ApplyServerObjects(const std::vector<DsObjectPtr>& objects, bool save) = 0;
  virtual void SetNotificationsEnabled(bool on) = 0;

  // Where the managers' saves go: DsObjectDb::Instance() unless tests or
  // benchmarks set their own (null: back to the default). The database must
  // outlive the save tasks posted to it.
  static void set_database(DsObjectDb* database);
  static DsObjectDb* database();

 protected:
  DsObjectManager() = default;
  ~DsObjectManager() = default;

  // Posts a save of `copy`, the caller's own copy, to the store worker; the
  // copy travels in a main-thread reference (an attachment shares its item).
  static void PostSave(DsObjectPtr copy);
};

// The objects of type T. byLocalId_ is keyed by each object's own LocalId;
// byId_ maps the server Ids of those that have one to their LocalIds.
template <class T>
class DsObjectManagerT : public DsObjectManager, public sigslot::has_slots<> {
 public:
  using ObjectMap = std::map<uint64_t, std::shared_ptr<T>>;
  using Signal = sigslot::signal1<const Notifications&>;

  // The notices of every manager of T; made on first use, kept for the
  // process.
  static Signal& Changed() {
    static Signal* const signal = new Signal;
    return *signal;
  }

  ~DsObjectManagerT() override = default;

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
  bool notifications_enabled() const { return notificationsEnabled_; }

  // Applies one incoming object and says what became of it. Objects of
  // another type are errors.
  Notification ApplyServerObject(const DsObjectPtr& incoming, bool save) {
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(incoming);
    if (!object || (!object->deleted() && !object->IsValid())) return {0, kError};

    // LocalIds start again in every process: a LocalId the server echoes
    // names our object only when the server Ids do not disagree.
    std::shared_ptr<T> known;
    auto by_local = byLocalId_.find(object->local_id());
    if (by_local != byLocalId_.end() && by_local->second &&
        (object->id() == 0 || by_local->second->id() == 0 ||
         object->id() == by_local->second->id())) {
      known = by_local->second;
    } else {
      auto by_id = FindById(object->id());
      if (by_id != byLocalId_.end()) known = by_id->second;
    }

    if (object->deleted()) {
      if (save) {
        // Its rows go too, or it would come back at the next load.
        auto copy = std::make_shared<T>(*object);
        if (copy->id() == 0 && known) copy->set_id(known->id());
        PostSave(std::move(copy));
      }
      if (!known) return {0, kDelete};
      Forget(*known);
      return {known->local_id(), kDelete};
    }

    const char16* type = kAdd;
    if (known) {
      object->MergeFrom(known);
      Forget(*known);
      type = kUpdate;
    } else if (object->local_id() > DsObject::LastLocalId() ||
               byLocalId_.count(object->local_id()) != 0) {
      // Another process's LocalId: one of ours, so that it never takes the
      // place of an object held now or made later.
      object->set_local_id(DsObject::NewLocalId());
    }
    if (save) PostSave(std::make_shared<T>(*object));
    object->ResolveReferences();
    byLocalId_[object->local_id()] = object;
    if (object->id() != 0) byId_.emplace(object->id(), object->local_id());
    return {object->local_id(), type};
  }

  void ApplyServerObjects(const std::vector<DsObjectPtr>& objects, bool save) override {
    Notifications notices;
    notices.reserve(objects.size());
    for (const DsObjectPtr& object : objects) notices.push_back(ApplyServerObject(object, save));
    if (notificationsEnabled_ && !notices.empty()) Changed().emit(notices);
  }

  // Switching on announces every held object as "Add", in LocalId order.
  void SetNotificationsEnabled(bool on) override {
    if (on == notificationsEnabled_) return;
    notificationsEnabled_ = on;
    if (!on) return;
    Notifications notices;
    notices.reserve(byLocalId_.size());
    for (const auto& [local_id, object] : byLocalId_) notices.push_back({local_id, kAdd});
    if (!notices.empty()) Changed().emit(notices);
  }

  // On "Not Logged In" every object goes and one "LoggedOut" is told, with
  // notices on or off.
  void OnLoginStateChanged(const string16& state) {
    if (state != kLoginStateNotLoggedIn) return;
    Clear();
    Changed().emit(Notifications{{0, kLoggedOut}});
  }

 protected:
  DsObjectManagerT() {
    LoginManager::StateChanged.connect(this, &DsObjectManagerT::OnLoginStateChanged);
  }

  ObjectMap byLocalId_;
  std::map<uint64_t, uint64_t> byId_;
  bool notificationsEnabled_ = false;

 private:
  // Removes a held object from both maps.
  void Forget(const T& held) {
    auto id = byId_.find(held.id());
    if (id != byId_.end() && id->second == held.local_id()) byId_.erase(id);
    byLocalId_.erase(held.local_id());
  }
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

// Posts to the main queue a task that applies `objects` there
// (ApplyObjectsToManagers). Any thread: the list is moved into the task.
void PostObjectsToManagers(std::vector<DsObjectPtr> objects, bool notify, bool save);
// Applies a batch of mixed types: feeds first, then attachments, then the
// other types in the order their first objects come, so that what the later
// ones refer to is known. With save, the copies and then the batch's closing
// marker go to the store worker; with notify, a posted task switches notices
// on for every manager used. Null objects have no manager and are dropped.
void ApplyObjectsToManagers(std::vector<DsObjectPtr> objects, bool notify, bool save);
// Reads every stored object of `db` on the store worker and posts them to the
// managers with notify on and save off. `db` must outlive the task.
void PostStoredObjectsToManagers(DsObjectDb* db);
// SetNotificationsEnabled(true) on each, in order.
void EnableManagerNotifications(const std::vector<DsObjectManager*>& managers);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_MANAGER_H_
