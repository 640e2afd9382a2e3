// Named bags of text properties with a change signal.
#ifndef VISTRAMA_CORE_FOUNDATION_PROPERTY_GROUP_H_
#define VISTRAMA_CORE_FOUNDATION_PROPERTY_GROUP_H_

#include <functional>
#include <map>
#include <vector>

#include "core/foundation/property_list.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// What a method invocation answers: plain values in order and named values.
class MethodResult {
 public:
  std::vector<string16> values;
  std::map<string16, string16> namedValues;
};

// A script method call addressed to a property group. Whoever makes one owns
// it until MethodInvocation::Finish, which consumes it.
class MethodInvocation {
 public:
  using Completion = std::function<void(MethodResult*)>;

  MethodInvocation() = default;
  MethodInvocation(string16 name, std::vector<string16> arguments,
                   std::map<string16, string16> named_arguments, Completion completion);
  MethodInvocation(const MethodInvocation&) = delete;
  MethodInvocation& operator=(const MethodInvocation&) = delete;

  // Calls the completion (when set) with `result`, which may be null and
  // stays the caller's, then deletes this invocation. The invocation must have
  // been made with new.
  void Finish(MethodResult* result);

  string16 name;
  std::vector<string16> arguments;
  std::map<string16, string16> named_arguments;
  Completion completion;

 private:
  ~MethodInvocation() = default;
};

// The base group has no properties: reads answer false, writes do nothing and
// method calls finish at once with no result. Main thread only, like every
// group and its signal.
class PropertyGroup {
 public:
  // Why a property changed; passed through to the signal unchanged.
  enum ChangeMode {
    kChangeExternal = 0,    // asked for from outside the engine: host, layouts, page script
    kChangeInitialize = 1,  // values put in while the group is being built
    kChangeInternal = 2,    // the engine's own corrections and copies
  };

  // (group, key, new value or null when removed, mode). The value pointer is
  // valid only during the emission.
  using ChangeSignal =
      sigslot::signal4<PropertyGroup*, const string16&, const string16*, ChangeMode>;

  PropertyGroup() = default;
  PropertyGroup(const PropertyGroup&) = delete;
  PropertyGroup& operator=(const PropertyGroup&) = delete;
  virtual ~PropertyGroup() = default;

  // Every pair; false when the group cannot list them (*out untouched).
  virtual bool GetAll(PropertyList* out);
  // The value of `key`; false (and *value untouched) when there is none.
  virtual bool Get(const string16& key, string16* value);
  virtual void Set(const string16& key, const string16& value, ChangeMode mode);
  virtual void Remove(const string16& key, ChangeMode mode);
  // Takes ownership of `invocation` and finishes it, now or later.
  virtual void InvokeMethod(MethodInvocation* invocation);

  ChangeSignal propertyChanged_;
};

// Properties kept in memory in insertion order, keys unique.
class InMemoryPropertyGroup : public PropertyGroup {
 public:
  InMemoryPropertyGroup() = default;

  // Replaces *out with a copy of the entries in order; true.
  bool GetAll(PropertyList* out) override;
  bool Get(const string16& key, string16* value) override;
  // Signals only when the value is new or differs; a new key goes last.
  void Set(const string16& key, const string16& value, ChangeMode mode) override;
  // Signals (with a null value) only when the key was there.
  void Remove(const string16& key, ChangeMode mode) override;

 private:
  PropertyList::iterator Find(const string16& key);

  PropertyList entries_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PROPERTY_GROUP_H_
