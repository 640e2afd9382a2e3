// Turns the type name of an object that arrives as text (an XML element of a
// server reply, a stored row) into a new, default-constructed object of that
// type, ready to be filled from an archive.
#ifndef VISTRAMA_CORE_STORE_DS_OBJECT_REGISTRY_H_
#define VISTRAMA_CORE_STORE_DS_OBJECT_REGISTRY_H_

#include <map>
#include <memory>
#include <mutex>

#include "core/foundation/string16.h"
#include "core/store/ds_object.h"

namespace tesselo {

// The factory of one type.
class DsObjectRegistration {
 public:
  explicit DsObjectRegistration(const string16& type_name) : typeName_(type_name) {}
  virtual ~DsObjectRegistration() = default;

  // A new default-constructed object, owned by the pointer. Any thread.
  virtual DsObjectPtr Create() const = 0;
  const string16& type_name() const { return typeName_; }

 private:
  const string16 typeName_;
};

// Builds T through std::make_shared, so that a T deriving from
// enable_shared_from_this (Contact) has its own weak reference set.
template <class T>
class DsObjectRegistrationT : public DsObjectRegistration {
 public:
  explicit DsObjectRegistrationT(const string16& type_name) : DsObjectRegistration(type_name) {}
  DsObjectPtr Create() const override { return std::make_shared<T>(); }
};

// The process-wide table from type name to factory. The five stored types are
// registered when it is first used, so that objects can be made from text on
// any thread from the start; registrations are never removed.
class DsObjectRegistry {
 public:
  // Created on the first call, kept for the process. Any thread.
  static DsObjectRegistry* Instance();

  // Adds the registration under its type name; a name already present keeps
  // its first registration. Null is ignored. Any thread.
  void Register(const std::shared_ptr<DsObjectRegistration>& registration);
  // A new object of the type registered under exactly that name (case and
  // every unit count); null for an unknown name. Any thread.
  DsObjectPtr Create(const string16& type_name) const;

 private:
  DsObjectRegistry() = default;

  mutable std::mutex mutex_;
  std::map<string16, std::shared_ptr<DsObjectRegistration>> registrations_;
};

// Registers "Contact", "Message", "Attachment", "Collection" and "Feed", in
// that order, once per process; later calls do nothing. Any thread.
void RegisterDsObjectTypes();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_DS_OBJECT_REGISTRY_H_
