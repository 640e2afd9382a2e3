/*
 * Implements the empty base group, a group that keeps its entries in memory, and the call object
 * that reports a method's result. The in-memory group finds keys by a linear walk, changes
 * entries_ first and emits the signal last, so a slot that reads the group sees the new state. It
 * inherits InvokeMethod, so calls on it finish at once with a null result.
 */
#include "core/foundation/property_group.h"

#include "core/foundation/thread_check.h"

#include <utility>

namespace tesselo {

MethodInvocation::MethodInvocation(string16 name, std::vector<string16> arguments,
                                   std::map<string16, string16> named_arguments,
                                   Completion completion)
    : name(std::move(name)),
      arguments(std::move(arguments)),
      named_arguments(std::move(named_arguments)),
      completion(std::move(completion)) {}

void MethodInvocation::Finish(MethodResult* result) {
  // The completion is a member, so it has to run before the delete and must not finish this
  // invocation again.
  if (completion) completion(result);
  delete this;
}

bool PropertyGroup::GetAll(PropertyList*) { return false; }

bool PropertyGroup::Get(const string16&, string16*) { return false; }

void PropertyGroup::Set(const string16&, const string16&, ChangeMode) {}

void PropertyGroup::Remove(const string16&, ChangeMode) {}

void PropertyGroup::InvokeMethod(MethodInvocation* invocation) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (invocation) invocation->Finish(nullptr);
}

PropertyList::iterator InMemoryPropertyGroup::Find(const string16& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) return it;
  }
  return entries_.end();
}

bool InMemoryPropertyGroup::GetAll(PropertyList* out) {
  *out = entries_;
  return true;
}

bool InMemoryPropertyGroup::Get(const string16& key, string16* value) {
  auto it = Find(key);
  if (it == entries_.end()) return false;
  *value = it->second;
  return true;
}

void InMemoryPropertyGroup::Set(const string16& key, const string16& value, ChangeMode mode) {
  auto it = Find(key);
  if (it != entries_.end()) {
    // Setting "1" over "1" emits nothing, which also ends the echo when slots of two groups copy
    // values to each other.
    if (it->second == value) return;
    it->second = value;
  } else {
    entries_.emplace_back(key, value);
    // emplace_back may reallocate, so the iterator is taken afresh.
    it = entries_.end() - 1;
  }
  // Slots get a copy: one that changes this group while the signal runs must
  // not leave the others holding a dangling value.
  const string16 key_copy = key;
  const string16 value_copy = it->second;
  propertyChanged_.emit(this, key_copy, &value_copy, mode);
}

void InMemoryPropertyGroup::Remove(const string16& key, ChangeMode mode) {
  auto it = Find(key);
  if (it == entries_.end()) return;
  // The caller's key may be the entry's own text.
  const string16 key_copy = key;
  entries_.erase(it);
  propertyChanged_.emit(this, key_copy, nullptr, mode);
}

}  // namespace tesselo
