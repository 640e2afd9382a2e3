#include "core/foundation/object_wrapper.h"

#include <utility>

namespace tesselo {

ObjectWrapperPtr ObjectWrapper::Create() { return std::make_shared<ObjectWrapper>(); }

void ObjectWrapper::AddMethod(const string16& name, Method method) {
  methods_[name] = std::move(method);
}

void ObjectWrapper::AddProperty(const string16& name, Callback callback) {
  callbacks_[name] = std::move(callback);
}

ObjectWrapper::Method ObjectWrapper::GetMethod(const string16& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? Method() : it->second;
}

ObjectWrapper::Callback ObjectWrapper::GetProperty(const string16& name) const {
  auto it = callbacks_.find(name);
  return it == callbacks_.end() ? Callback() : it->second;
}

VariantPtr ObjectWrapper::GetMemberNames() const {
  VariantList method_names;
  for (const auto& entry : methods_) method_names.push_back(Variant::CreateString(entry.first));
  VariantList callback_names;
  for (const auto& entry : callbacks_) {
    callback_names.push_back(Variant::CreateString(entry.first));
  }
  return Variant::CreateArray(
      {Variant::CreateArray(method_names), Variant::CreateArray(callback_names)});
}

}  // namespace tesselo
