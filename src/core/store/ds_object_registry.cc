/*
 * Builds the process-wide table from type name to factory and makes objects from it. Instance
 * fills the table inside the initialiser of its static, which the language runs once even when
 * threads race for it. From then on Register and Create share one mutex over the map.
 */
#include "core/store/ds_object_registry.h"

#include <utility>

#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/feed.h"
#include "core/store/message.h"

namespace tesselo {

namespace {

// Takes the registry as an argument because it runs inside Instance's initialiser, where calling
// Instance again would re-enter an unfinished static.
void RegisterTypesInto(DsObjectRegistry* registry) {
  registry->Register(std::make_shared<DsObjectRegistrationT<Contact>>(Contact::kTypeName));
  registry->Register(std::make_shared<DsObjectRegistrationT<Message>>(Message::kTypeName));
  registry->Register(std::make_shared<DsObjectRegistrationT<Attachment>>(Attachment::kTypeName));
  registry->Register(std::make_shared<DsObjectRegistrationT<Collection>>(Collection::kTypeName));
  registry->Register(std::make_shared<DsObjectRegistrationT<Feed>>(Feed::kTypeName));
}

}  // namespace

DsObjectRegistry* DsObjectRegistry::Instance() {
  // Rows may be read on the store worker before any login: the table is
  // complete before the first caller gets it.
  static DsObjectRegistry* const registry = [] {
    auto* made = new DsObjectRegistry();
    RegisterTypesInto(made);
    return made;
  }();
  return registry;
}

void DsObjectRegistry::Register(const std::shared_ptr<DsObjectRegistration>& registration) {
  if (!registration) return;
  std::lock_guard<std::mutex> lock(mutex_);
  registrations_.emplace(registration->type_name(), registration);
}

DsObjectPtr DsObjectRegistry::Create(const string16& type_name) const {
  std::shared_ptr<DsObjectRegistration> registration;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registrations_.find(type_name);
    if (it == registrations_.end()) return nullptr;
    // Sharing ownership lets the factory run after the lock is released, so a slow constructor
    // holds up no other thread.
    registration = it->second;
  }
  return registration->Create();
}

void RegisterDsObjectTypes() {
  static std::once_flag once;
  // Instance has already registered these five names when it returns, so the emplace calls of this
  // pass change nothing.
  std::call_once(once, [] { RegisterTypesInto(DsObjectRegistry::Instance()); });
}

}  // namespace tesselo
