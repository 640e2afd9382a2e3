/*
 * Serves one named group of the "Prefs" table from memory, for use on the main thread. A read
 * tries the cached values, the keys known to be missing, the store and then the defaults, and
 * remembers the outcome, so a row changed elsewhere afterwards goes unseen until this group sets
 * or removes the key. Writes and removals go to the store first; only if it accepts them do the
 * lists change and listeners hear of it.
 */
#include "core/foundation/stored_property_group.h"

#include <algorithm>

#include "core/foundation/storage.h"
#include "core/foundation/thread_check.h"

namespace tesselo {
namespace {

constexpr char16_t kPrefsTable[] = u"Prefs";

}  // namespace

StoredPropertyGroup::StoredPropertyGroup(const string16& name) : name_(name), store_(nullptr) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

StoredPropertyGroup::StoredPropertyGroup(const string16& name, Storage* store)
    : name_(name), store_(store) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

Storage* StoredPropertyGroup::store() const { return store_ ? store_ : Storage::Instance(); }

PropertyList::iterator StoredPropertyGroup::Find(PropertyList& list, const string16& key) {
  return std::find_if(list.begin(), list.end(),
                      [&](const auto& entry) { return entry.first == key; });
}

// Call before the key's first Get, which remembers its answer, found or missing. Of two defaults
// for one key the first wins, as Find stops there.
void StoredPropertyGroup::SetDefault(const string16& key, const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  defaults_.emplace_back(key, value);
}

bool StoredPropertyGroup::Get(const string16& key, string16* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto cached = Find(cache_, key);
  if (cached != cache_.end()) {
    *value = cached->second;
    return true;
  }
  if (std::find(missing_.begin(), missing_.end(), key) != missing_.end()) return false;

  // Storage::Get can empty its output on a miss; the local keeps the caller's *value unchanged
  // when this returns false.
  string16 stored;
  if (store()->Get(kPrefsTable, name_, key, &stored)) {
    cache_.emplace_back(key, stored);
    *value = stored;
    return true;
  }
  auto fallback = Find(defaults_, key);
  if (fallback != defaults_.end()) {
    cache_.emplace_back(key, fallback->second);
    *value = fallback->second;
    return true;
  }
  missing_.push_back(key);
  return false;
}

void StoredPropertyGroup::Set(const string16& key, const string16& value, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!store()->Set(kPrefsTable, name_, key, value)) return;
  // Copies: the caller's texts may live in this group's own lists.
  const string16 key_copy = key;
  const string16 value_copy = value;
  auto cached = Find(cache_, key_copy);
  if (cached != cache_.end()) {
    cached->second = value_copy;
  } else {
    cache_.emplace_back(key_copy, value_copy);
  }
  missing_.erase(std::remove(missing_.begin(), missing_.end(), key_copy), missing_.end());
  // Emitted last, so a listener that calls Get reads the new value.
  propertyChanged_.emit(this, key_copy, &value_copy, mode);
}

void StoredPropertyGroup::Remove(const string16& key, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Delete also succeeds when no row matched, so removing an absent key still emits.
  if (!store()->Delete(kPrefsTable, name_, key)) return;
  const string16 key_copy = key;
  auto cached = Find(cache_, key_copy);
  if (cached != cache_.end()) cache_.erase(cached);
  // The next read asks the store again and then falls back on the default,
  // also for a key that was known to be missing.
  missing_.erase(std::remove(missing_.begin(), missing_.end(), key_copy), missing_.end());
  propertyChanged_.emit(this, key_copy, nullptr, mode);
}

}  // namespace tesselo
