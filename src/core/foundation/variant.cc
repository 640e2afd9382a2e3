/*
 * Classifies and compares script values by their type tag, creates strings, integers and arrays
 * through InMemoryVariant, and runs a script function by way of the page's object holder. Call
 * stores its operands with the holder's set method, evaluates the text from GetVariantCallScript,
 * then reads the answer with get. Both sides share that one holder, so the order of storing,
 * evaluating and reading matters. The replaceable script pointer is process-wide state.
 */
#include "core/foundation/variant.h"

#include "core/foundation/in_memory_variant.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/script_page.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

const char16_t kVariantCallScript[] =
    u"(function() {    var c = new TesseloContext();    c.document = document;    var a = "
    u"c.invoke(0, 'get', null);    c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();";
const char16_t kVariantCallSourceName[] = u"vistrama";

namespace {
// Constant-initialized: a library's static initializer may set it.
const char16_t* g_call_script = nullptr;
}  // namespace

const char16_t* GetVariantCallScript() {
  return g_call_script != nullptr ? g_call_script : kVariantCallScript;
}

void SetVariantCallScript(const char16_t* script) { g_call_script = script; }

// Not pure virtual, so a value type that holds no node need not override it.
std::shared_ptr<DomNode> Variant::GetDomNode() const { return nullptr; }

VariantPtr Variant::Call(const VariantPtr& this_object, const VariantPtr& args, ScriptPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return nullptr;
  // Null when no shared pointer owns this value, where shared_from_this would throw.
  VariantPtr self = weak_from_this().lock();
  ObjectWrapperPtr holder = page->GetObjectHolder();
  if (!self || !holder) return nullptr;
  const ObjectWrapper::Method set = holder->GetMethod(u"set");
  const ObjectWrapper::Method get = holder->GetMethod(u"get");
  // Both methods are checked before the first set, so an early return leaves the holder's content
  // as it was.
  if (!set || !get) return nullptr;
  set(CreateArray({nullptr}));
  // Wrapped once more for set, whose list holds its arguments: set([[f, t, args]]) stores [f, t,
  // args], which the default script reads as a[0], a[1] and a[2].
  const VariantPtr triple = CreateArray({self, this_object, args});
  set(CreateArray({triple}));
  VariantPtr result;
  if (page->EvaluatePageScript(GetVariantCallScript(), kVariantCallSourceName,
                               kVariantCallFirstLine)) {
    result = get(nullptr);
  }
  // The holder keeps neither the triple nor the result; a script that ran
  // without storing a result leaves the triple, which is no answer.
  set(CreateArray({nullptr}));
  return result == triple ? nullptr : result;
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
  // The pointer test above has already accepted identical objects, so two distinct pointers are
  // unequal here.
  if (IsObjectType(a->GetType()) || IsObjectType(b->GetType())) return false;
  return IsNumberVariant(a) && IsNumberVariant(b) && a->GetInt32() == b->GetInt32();
}

bool IsObjectHolderStub(const VariantPtr& stub) {
  if (!stub) return false;
  const int type = stub->GetType();
  // The 64-bit getter holds the full range of both types, so no large unsigned value can wrap to
  // 0.
  return (type == Variant::kTypeInt32 || type == Variant::kTypeUint32) && stub->GetInt64() == 0;
}

bool IsNumberVariant(const VariantPtr& value) {
  if (!value) return false;
  const int type = value->GetType();
  // The range test relies on the numeric tags being contiguous, 1 to 5; boolean is 7, beyond
  // string at 6, and needs its own test.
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
