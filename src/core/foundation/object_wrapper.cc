/*
 * Two separate name-keyed maps, filled by the Add calls and read back as copied entries or a list
 * of names, with no lock, so each function here first checks for the main thread.
 */
#include "core/foundation/object_wrapper.h"

#include <utility>

#include "core/foundation/thread_check.h"

namespace tesselo {

ObjectWrapperPtr ObjectWrapper::Create() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_shared<ObjectWrapper>();
}

void ObjectWrapper::AddMethod(const string16& name, Method method) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  methods_[name] = std::move(method);
}

void ObjectWrapper::AddProperty(const string16& name, Callback callback) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  callbacks_[name] = std::move(callback);
}

ObjectWrapper::Method ObjectWrapper::GetMethod(const string16& name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = methods_.find(name);
  // The copy stays callable even if the entry is replaced while it runs; calling the empty one
  // throws std::bad_function_call, so test it first.
  return it == methods_.end() ? Method() : it->second;
}

ObjectWrapper::Callback ObjectWrapper::GetProperty(const string16& name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = callbacks_.find(name);
  return it == callbacks_.end() ? Callback() : it->second;
}

VariantPtr ObjectWrapper::GetMemberNames() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VariantList method_names;
  for (const auto& entry : methods_) method_names.push_back(Variant::CreateString(entry.first));
  VariantList callback_names;
  for (const auto& entry : callbacks_) {
    callback_names.push_back(Variant::CreateString(entry.first));
  }
  // Methods "a" and "b" with callback "c" give [["a","b"],["c"]]; an empty map still yields its
  // inner array, keeping both positions fixed.
  return Variant::CreateArray(
      {Variant::CreateArray(method_names), Variant::CreateArray(callback_names)});
}

}  // namespace tesselo
