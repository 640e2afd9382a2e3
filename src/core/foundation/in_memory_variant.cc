/*
 * Models script values, and the objects and calls around them, in plain C++ memory without running
 * a script engine. A variant carries a type tag that decides which of its fields the getters read
 * and how they convert it. InMemoryStubs turns a native wrapper into an object variant whose
 * functions call back into that wrapper. InMemoryScriptRunner records the scripts it is given and
 * carries out just one, the variant call script, by taking a function, its this value and its
 * arguments from the holder's "get" and handing the result to "set". InMemoryScriptPage ties the
 * holder, the stubs and the runner together, all on the main thread.
 */
#include "core/foundation/in_memory_variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/foundation/decimal_text.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// Script's number of a text: the whole text (less surrounding blanks) must be
// a decimal number; the empty text is 0; anything else is not a number.
double TextToNumber(const string16& text) {
  // The end check refuses trailing text: " 12 " gives 12, but "12px" stops at "p" and is not a
  // number. from_chars takes no leading plus sign, so "+5" is refused too, and a value too large
  // for a double is an error here, not infinity.
  std::string utf8;
  if (!ConvertUtf16ToUtf8(text, &utf8)) return std::numeric_limits<double>::quiet_NaN();
  const size_t first = utf8.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0.0;
  const size_t last = utf8.find_last_not_of(" \t\r\n");
  const std::string trimmed = utf8.substr(first, last - first + 1);
  double value = 0.0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

// Truncation towards zero; 0 for values that are not numbers or do not fit.
int64_t DoubleToInt64(double value) {
  // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the int64_t
  // range is undefined. Within it the fraction is cut off: -2.7 gives -2.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  return static_cast<int64_t>(value);
}

string16 DoubleToText(double value) {
  // NaN and the infinities are spelled as script spells them, since to_chars would write "nan" and
  // "inf". Other values get the shortest digits that read back as the same double, so 0.1 stays
  // "0.1".
  if (std::isnan(value)) return u"NaN";
  if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (error != std::errc()) return string16();
  return Utf8ToUtf16(std::string(buffer, end));
}

}  // namespace

InMemoryVariantPtr InMemoryVariant::Undefined() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_shared<InMemoryVariant>(kTypeEmpty);
}

InMemoryVariantPtr InMemoryVariant::Int(int32_t value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeInt32);
  v->integer_ = value;
  return v;
}

InMemoryVariantPtr InMemoryVariant::Uint(uint32_t value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeUint32);
  // Shares integer_ with Int; the type tag alone tells them apart, and the getters treat both in
  // one branch.
  v->integer_ = value;
  return v;
}

InMemoryVariantPtr InMemoryVariant::Double(double value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeDouble);
  v->double_ = value;
  return v;
}

InMemoryVariantPtr InMemoryVariant::Bool(bool value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeBool);
  v->bool_ = value;
  return v;
}

InMemoryVariantPtr InMemoryVariant::String(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeString);
  v->text_ = text;
  return v;
}

InMemoryVariantPtr InMemoryVariant::Array(VariantList items) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeArray);
  v->elements_ = std::move(items);
  return v;
}

InMemoryVariantPtr InMemoryVariant::Object() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_shared<InMemoryVariant>(kTypeObject);
}

InMemoryVariantPtr InMemoryVariant::MakeFunction(Function function) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A function is an ordinary object variant with a callable attached, so it can also hold
  // properties.
  auto v = std::make_shared<InMemoryVariant>(kTypeObject);
  v->function_ = std::move(function);
  return v;
}

InMemoryVariantPtr InMemoryVariant::MakeThrowingFunction() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto v = std::make_shared<InMemoryVariant>(kTypeObject);
  // Makes Apply return false without calling anything, which is how a throwing script function
  // looks to the caller.
  v->throws_ = true;
  return v;
}

// Replacing a value keeps the property's place, so GetPropertyNames lists names in the order they
// were first added. Values that are not objects ignore the call.
void InMemoryVariant::SetProperty(const string16& name, VariantPtr value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (type_ != kTypeObject) return;
  for (auto& property : properties_) {
    if (property.first == name) {
      property.second = std::move(value);
      return;
    }
  }
  properties_.emplace_back(name, std::move(value));
}

void InMemoryVariant::RemoveProperty(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto it = properties_.begin(); it != properties_.end(); ++it) {
    if (it->first == name) {
      // Erasing invalidates the iterator, so the loop must end here; SetProperty keeps names
      // unique, so there is no second match to look for.
      properties_.erase(it);
      return;
    }
  }
}

string16 InMemoryVariant::GetString() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (type_) {
    case kTypeString:
      return text_;
    case kTypeInt32:
    case kTypeUint32:
    case kTypeInt64:
      return Utf8ToUtf16(std::to_string(integer_));
    case kTypeDouble:
      return DoubleToText(double_);
    case kTypeBool:
      return bool_ ? u"true" : u"false";
    default:
      return string16();
  }
}

int64_t InMemoryVariant::GetInt64() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (type_) {
    case kTypeInt32:
    case kTypeUint32:
    case kTypeInt64:
      return integer_;
    case kTypeDouble:
      return DoubleToInt64(double_);
    case kTypeBool:
      return bool_ ? 1 : 0;
    case kTypeString:
      // Goes through a double, so the text "12.9" gives 12, and text that is not a number gives 0.
      return DoubleToInt64(TextToNumber(text_));
    default:
      return 0;
  }
}

// A value outside the range gives 0 instead of wrapping: an unsigned 3000000000 reads as 0 here,
// but as itself through GetUint32.
int32_t InMemoryVariant::GetInt32() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int64_t value = GetInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

uint32_t InMemoryVariant::GetUint32() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int64_t value = GetInt64();
  if (value < 0 || value > std::numeric_limits<uint32_t>::max()) return 0;
  return static_cast<uint32_t>(value);
}

// Reads through GetInt64, so negative values give 0, and so do doubles from 9.2e18 up, even though
// some would fit in 64 unsigned bits.
uint64_t InMemoryVariant::GetUint64() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int64_t value = GetInt64();
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

double InMemoryVariant::GetDouble() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (type_) {
    case kTypeInt32:
    case kTypeUint32:
    case kTypeInt64:
      return static_cast<double>(integer_);
    case kTypeDouble:
      return double_;
    case kTypeBool:
      return bool_ ? 1.0 : 0.0;
    case kTypeString: {
      const double value = TextToNumber(text_);
      // Only text that is not a number turns into 0; a double variant holding NaN returns it
      // unchanged.
      return std::isnan(value) ? 0.0 : value;
    }
    default:
      return 0.0;
  }
}

bool InMemoryVariant::GetBool() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (type_) {
    case kTypeBool:
      return bool_;
    case kTypeInt32:
    case kTypeUint32:
    case kTypeInt64:
      return integer_ != 0;
    case kTypeDouble:
      return double_ != 0.0 && !std::isnan(double_);
    case kTypeString:
      // Tests the length, not the meaning: "0" and "false" are both true.
      return !text_.empty();
    default:
      return false;
  }
}

size_t InMemoryVariant::GetLength() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (type_ == kTypeArray) return elements_.size();
  if (type_ == kTypeObject) return properties_.size();
  return 0;
}

// Null means a wrong type or an index past the end, but also a stored null element; GetLength
// tells these apart.
VariantPtr InMemoryVariant::GetElement(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (type_ != kTypeArray || index >= elements_.size()) return nullptr;
  return elements_[index];
}

VariantPtr InMemoryVariant::GetProperty(const string16& name) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (type_ != kTypeObject) return nullptr;
  for (const auto& property : properties_) {
    if (property.first == name) return property.second;
  }
  return nullptr;
}

std::vector<string16> InMemoryVariant::GetPropertyNames() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<string16> names;
  if (type_ != kTypeObject) return names;
  for (const auto& property : properties_) names.push_back(property.first);
  return names;
}

// False means nothing was called, and *result is then left untouched. Once the copied function
// runs, no member is read again, since this value may already be gone.
bool InMemoryVariant::Apply(const VariantPtr& this_object, const VariantList& args,
                            VariantPtr* result) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (throws_ || !function_) return false;
  // The function may drop the last outside reference to this value.
  Function function = function_;
  *result = function(this_object, args);
  return true;
}

VariantPtr InMemoryStubs::Wrap(const ObjectWrapperPtr& object) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!object) return nullptr;
  auto it = stubs_.find(object.get());
  // The same object gets the same stub each time, so FindWrapper can map it back. Names added to
  // the object after the first Wrap do not appear on the cached stub.
  if (it != stubs_.end()) return it->second.second;
  InMemoryVariantPtr stub = InMemoryVariant::Object();
  // Entries are looked up at call time, so a replaced entry is the one served.
  std::weak_ptr<ObjectWrapper> weak = object;
  // The functions hold the wrapper weakly, so a stub kept elsewhere does not keep the native
  // object alive. A callback's own result is dropped: the caller gets a null value.
  for (const auto& entry : object->callbacks()) {
    const string16 name = entry.first;
    stub->SetProperty(name, InMemoryVariant::MakeFunction(
                                [weak, name](const VariantPtr&, const VariantList& args) {
                                  ObjectWrapperPtr wrapper = weak.lock();
                                  // With the wrapper gone the call does nothing and yields null,
                                  // yet Apply still reports success.
                                  if (!wrapper) return VariantPtr();
                                  auto callback = wrapper->GetProperty(name);
                                  if (callback) callback(Variant::CreateArray(args));
                                  return VariantPtr();
                                }));
  }
  // Runs after the callbacks, so a method with the same name as a callback replaces it on the
  // stub. Unlike a callback, a method passes its return value on.
  for (const auto& entry : object->methods()) {
    const string16 name = entry.first;
    stub->SetProperty(name, InMemoryVariant::MakeFunction(
                                [weak, name](const VariantPtr&, const VariantList& args) {
                                  ObjectWrapperPtr wrapper = weak.lock();
                                  if (!wrapper) return VariantPtr();
                                  auto method = wrapper->GetMethod(name);
                                  return method ? method(Variant::CreateArray(args)) : VariantPtr();
                                }));
  }
  // Keeps the object alive along with its stub, so its address, the key here, cannot be reused by
  // another object while the entry exists.
  stubs_[object.get()] = {object, stub};
  return stub;
}

ObjectWrapperPtr InMemoryStubs::FindWrapper(const VariantPtr& stub) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Compares with VariantEquals rather than by pointer, and walks the whole table when nothing
  // matches.
  for (const auto& entry : stubs_) {
    if (VariantEquals(entry.second.second, stub)) return entry.second.first;
  }
  return nullptr;
}

namespace {

// a[0].apply(a[1], a[2]) of the call script.
bool ApplyTriple(const VariantPtr& triple, VariantPtr* result) {
  // The triple is function, this value, argument list: [f, o, [1, 2]] calls f with o as this and
  // the arguments 1 and 2. A null or empty-typed third element means no arguments.
  if (!IsArrayVariant(triple)) return false;
  // Only in-memory variants can be applied; any other Variant implementation fails the cast and is
  // refused.
  auto function = std::dynamic_pointer_cast<InMemoryVariant>(triple->GetElement(0));
  if (!function || !function->IsFunction()) return false;
  VariantList arguments;
  const VariantPtr list = triple->GetElement(2);
  if (IsArrayVariant(list)) {
    for (size_t i = 0; i < list->GetLength(); ++i) arguments.push_back(list->GetElement(i));
  } else if (list && list->GetType() != Variant::kTypeEmpty) {
    return false;  // apply takes no other kind of argument list
  }
  return function->Apply(triple->GetElement(1), arguments, result);
}

}  // namespace

bool InMemoryScriptRunner::Evaluate(const string16& text, const string16& source_name,
                                    int first_line, const string16& principal,
                                    const ObjectWrapperPtr& holder) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Dropping the oldest entry first keeps the record within kKeptEvaluations. Recording comes
  // before the checks below, so refused scripts are kept as well.
  if (evaluated_.size() >= kKeptEvaluations) evaluated_.erase(evaluated_.begin());
  evaluated_.push_back({text, source_name, first_line, principal});
  if (text != GetVariantCallScript() || !holder) return false;
  const ObjectWrapper::Method get = holder->GetMethod(u"get");
  const ObjectWrapper::Method set = holder->GetMethod(u"set");
  if (!get || !set) return false;
  VariantPtr result;
  // On failure "set" is not called, so the holder still contains the triple and not a result.
  if (!ApplyTriple(get(nullptr), &result)) return false;
  set(Variant::CreateArray({result}));
  return true;
}

ObjectWrapperPtr MakeInMemoryObjectHolder() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // One cell shared by both lambdas: what "set" stores, "get" returns, and it lives as long as
  // either of them. Before the first "set" it gives null.
  auto value = std::make_shared<VariantPtr>();
  ObjectWrapperPtr holder = ObjectWrapper::Create();
  holder->AddMethod(u"set", [value](const VariantPtr& args) {
    *value = args ? args->GetElement(0) : nullptr;
    return VariantPtr();
  });
  holder->AddMethod(u"get", [value](const VariantPtr&) { return *value; });
  return holder;
}

ObjectWrapperPtr InMemoryScriptPage::GetObjectHolder() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Made on first use and then kept, so values stored through one caller are seen by the next.
  if (!holder_) holder_ = MakeInMemoryObjectHolder();
  return holder_;
}

bool InMemoryScriptPage::EvaluatePageScript(const string16& text, const string16& source_name,
                                            int first_line) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The holder is looked up by the value 0. If IsObjectHolderStub accepts it, the result is
  // holder_, which is null until GetObjectHolder has been called; Evaluate then records the script
  // and returns false.
  return runner_.Evaluate(text, source_name, first_line, url_,
                          FindWrapperForStub(Variant::CreateInt(0)));
}

ObjectWrapperPtr InMemoryScriptPage::FindWrapperForStub(const VariantPtr& stub) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Checked before the table, because the holder is kept in holder_ and is not entered in stubs_
  // by GetObjectHolder.
  if (IsObjectHolderStub(stub)) return holder_;
  return stubs_.FindWrapper(stub);
}

}  // namespace tesselo
