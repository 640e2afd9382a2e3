// A property group that writes through to the settings store.
#ifndef VISTRAMA_CORE_FOUNDATION_STORED_PROPERTY_GROUP_H_
#define VISTRAMA_CORE_FOUNDATION_STORED_PROPERTY_GROUP_H_

#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/property_list.h"
#include "core/foundation/string16.h"

namespace tesselo {

class Storage;

// Values live in the settings store's "Prefs" table under the group name.
// A read looks, in this order, at the cache (every value read, written or
// defaulted in this process), the missing list (keys known to be in neither
// the store nor the defaults: false without asking the store), the store,
// then the registered defaults. Defaults are never written to the store.
//
// The cache does not see rows that other code changes in the store under the
// same group once a key is cached. Main thread only.
class StoredPropertyGroup : public PropertyGroup {
 public:
  // Uses Storage::Instance() at the time of each call.
  explicit StoredPropertyGroup(const string16& name);
  // Uses `store`, which the caller keeps alive for the life of the group.
  StoredPropertyGroup(const string16& name, Storage* store);

  const string16& name() const { return name_; }
  // The registered defaults in registration order.
  const PropertyList& defaults() const { return defaults_; }

  // Registers a default; it neither writes nor signals. Only the first
  // default registered for a key is ever handed out. A key already in the
  // missing list stays missing until it is set or removed.
  void SetDefault(const string16& key, const string16& value);

  bool Get(const string16& key, string16* value) override;
  // Writes the store first; when that fails nothing else changes and nothing
  // is signalled. Otherwise caches the value and signals, even when the value
  // did not change.
  void Set(const string16& key, const string16& value, ChangeMode mode) override;
  // Deletes from the store first; when that fails nothing else changes.
  // Otherwise drops the cached value and signals with a null value; a later
  // read asks the store again and falls back on the default.
  void Remove(const string16& key, ChangeMode mode) override;

 private:
  Storage* store() const;
  static PropertyList::iterator Find(PropertyList& list, const string16& key);

  const string16 name_;
  Storage* const store_;
  PropertyList cache_;
  std::vector<string16> missing_;
  PropertyList defaults_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_STORED_PROPERTY_GROUP_H_
