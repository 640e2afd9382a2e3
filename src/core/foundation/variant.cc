#include "core/foundation/variant.h"

#include "core/foundation/in_memory_variant.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

VariantPtr Variant::Call(const VariantPtr& this_object, const VariantPtr& args, ScriptPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return nullptr;
  VariantList arguments;
  if (args) {
    const size_t count = args->GetLength();
    arguments.reserve(count);
    for (size_t i = 0; i < count; ++i) arguments.push_back(args->GetElement(i));
  }
  return CallFunction(this_object, arguments, page);
}

// The values the engine makes are the stand-in's: this platform has no other
// script host.
VariantPtr Variant::CreateString(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return InMemoryVariant::String(text);
}

VariantPtr Variant::CreateInt(int32_t value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return InMemoryVariant::Int(value);
}

VariantPtr Variant::CreateArray(const VariantList& items) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return InMemoryVariant::Array(items);
}

namespace {

bool IsObjectType(int type) {
  return type == Variant::kTypeObject || type == Variant::kTypeDomNode;
}

}  // namespace

bool VariantEquals(const VariantPtr& a, const VariantPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (IsObjectType(a->GetType()) || IsObjectType(b->GetType())) return false;
  return IsNumberVariant(a) && IsNumberVariant(b) && a->GetInt32() == b->GetInt32();
}

bool IsNumberVariant(const VariantPtr& value) {
  if (!value) return false;
  const int type = value->GetType();
  return (type >= Variant::kTypeInt32 && type <= Variant::kTypeDouble) ||
         type == Variant::kTypeBool;
}

bool GetVariantString(const VariantPtr& value, string16* out) {
  if (!value || value->GetType() != Variant::kTypeString) return false;
  *out = value->GetString();
  return true;
}

bool IsObjectVariant(const VariantPtr& value) {
  return value && value->GetType() == Variant::kTypeObject;
}

bool IsArrayVariant(const VariantPtr& value) {
  return value && value->GetType() == Variant::kTypeArray;
}

}  // namespace tesselo
