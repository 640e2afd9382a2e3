/*
 * Hands batches of stored objects to the managers of their types on the main thread and queues
 * database saves on the store worker. Objects arrive through PostObjectsToManagers, either from a
 * caller or from the stored rows, and ApplyObjectsToManagers groups them by type. Saves queued by
 * PostSave share one open batch until a null save ends it, so a saving pass finishes by posting
 * that null.
 */
#include "core/store/ds_object_manager.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "core/store/ds_object_db.h"

namespace tesselo {

namespace {

std::atomic<DsObjectDb*> g_database{nullptr};

constexpr const char16* kFirstTypes[] = {u"Feed", u"Attachment"};

}  // namespace

void DsObjectManager::set_database(DsObjectDb* database) { g_database.store(database); }

DsObjectDb* DsObjectManager::database() {
  DsObjectDb* database = g_database.load();
  // With no override set, the first call here opens the process database; a null override brings
  // it back.
  return database ? database : DsObjectDb::Instance();
}

void DsObjectManager::PostSave(DsObjectPtr copy) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Chosen before posting, so a later set_database does not redirect a save already queued.
  DsObjectDb* db = database();
  GetStoreWorkerPool()->Post(
      [db, held = MainThreadRef<DsObject>(std::move(copy))] { db->Save(held.shared()); });
}

void PostObjectsToManagers(std::vector<DsObjectPtr> objects, bool notify, bool save) {
  ThreadQueue::Main()->Post([objects = std::move(objects), notify, save]() mutable {
    ApplyObjectsToManagers(std::move(objects), notify, save);
  });
}

void ApplyObjectsToManagers(std::vector<DsObjectPtr> objects, bool notify, bool save) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The partition below dereferences each pointer, so nulls go first.
  objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
  std::vector<DsObjectManager*> used;
  size_t next_first_type = 0;
  while (!objects.empty()) {
    // For types X, Feed, Attachment, Feed the groups are both Feeds, the Attachment, then X. Once
    // the fixed types are used up, the front object matches its own type, so each round shrinks
    // the list and the loop ends.
    const string16 type = next_first_type < std::size(kFirstTypes)
                              ? string16(kFirstTypes[next_first_type++])
                              : objects.front()->GetTypeName();
    // The group keeps its order: an object sent twice in one batch applies
    // in the order sent.
    auto group_begin = std::stable_partition(
        objects.begin(), objects.end(),
        [&type](const DsObjectPtr& object) { return object->GetTypeName() != type; });
    if (group_begin == objects.end()) continue;
    std::vector<DsObjectPtr> group(std::make_move_iterator(group_begin),
                                   std::make_move_iterator(objects.end()));
    // The moved-from pointers are null and must be gone before the next partition.
    objects.erase(group_begin, objects.end());
    DsObjectManager* manager = group.front()->GetManager();
    manager->ApplyServerObjects(group, save);
    if (std::find(used.begin(), used.end(), manager) == used.end()) used.push_back(manager);
  }
  // Posted even when no object was applied; without an open batch the null save does nothing.
  if (save) {
    DsObjectDb* db = DsObjectManager::database();
    GetStoreWorkerPool()->Post([db] { db->Save(nullptr); });
  }
  if (notify && !used.empty()) {
    ThreadQueue::Main()->Post([used = std::move(used)] { EnableManagerNotifications(used); });
  }
}

void PostStoredObjectsToManagers(DsObjectDb* db) {
  // The loaded objects are moved on to the main queue, never released here.
  GetStoreWorkerPool()->Post([db] { PostObjectsToManagers(db->LoadObjectRows(), true, false); });
}

void EnableManagerNotifications(const std::vector<DsObjectManager*>& managers) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (DsObjectManager* manager : managers) manager->SetNotificationsEnabled(true);
}

}  // namespace tesselo
