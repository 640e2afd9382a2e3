// The stand-in for page script: script values and pages built and driven from
// C++ by the host program and by tests.
#ifndef VISTRAMA_CORE_FOUNDATION_IN_MEMORY_VARIANT_H_
#define VISTRAMA_CORE_FOUNDATION_IN_MEMORY_VARIANT_H_

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/object_wrapper.h"
#include "core/foundation/script_page.h"
#include "core/foundation/variant.h"

namespace tesselo {

class InMemoryVariant;
using InMemoryVariantPtr = std::shared_ptr<InMemoryVariant>;

// One script value. Objects and functions (script objects, type 9) compare by
// identity and keep their properties in insertion order. Conversions follow
// script: numbers and booleans give their decimal text, decimal text gives its
// number, anything else the neutral value. Main thread only.
class InMemoryVariant : public Variant {
 public:
  // A script function: (this object, arguments) -> result, empty for none.
  using Function =
      std::function<VariantPtr(const VariantPtr& this_object, const VariantList& args)>;

  static InMemoryVariantPtr Undefined();
  static InMemoryVariantPtr Int(int32_t value);
  static InMemoryVariantPtr Uint(uint32_t value);
  static InMemoryVariantPtr Double(double value);
  static InMemoryVariantPtr Bool(bool value);
  static InMemoryVariantPtr String(const string16& text);
  static InMemoryVariantPtr Array(VariantList items);
  static InMemoryVariantPtr Object();
  static InMemoryVariantPtr MakeFunction(Function function);

  // Objects and functions: sets the property, keeping the place of an
  // earlier one of the same name. Ignored for other values.
  void SetProperty(const string16& name, VariantPtr value);
  // Objects and functions: removes the property.
  void RemoveProperty(const string16& name);

  int GetType() const override { return type_; }
  string16 GetString() const override;
  int32_t GetInt32() const override;
  uint32_t GetUint32() const override;
  int64_t GetInt64() const override;
  uint64_t GetUint64() const override;
  double GetDouble() const override;
  bool GetBool() const override;
  size_t GetLength() const override;
  VariantPtr GetElement(size_t index) const override;
  VariantPtr GetProperty(const string16& name) const override;
  std::vector<string16> GetPropertyNames() const override;

  explicit InMemoryVariant(int type) : type_(type) {}

 protected:
  VariantPtr CallFunction(const VariantPtr& this_object, const VariantList& args,
                          ScriptPage* page) override;

 private:
  const int type_;
  int64_t integer_ = 0;
  double double_ = 0.0;
  bool bool_ = false;
  string16 text_;
  VariantList elements_;
  std::vector<std::pair<string16, VariantPtr>> properties_;
  Function function_;
};

// The stubs of one page of the stand-in: script objects with one function per
// entry of the wrapper (a method's function answers the entry's result, a
// callback's answers nothing). Every stub made is kept, and with it its
// wrapper, until this goes. Main thread only.
class InMemoryStubs {
 public:
  // The stub of `object`, made on first call; null for a null object.
  VariantPtr Wrap(const ObjectWrapperPtr& object);
  // The wrapper `stub` stands for; null for anything else.
  ObjectWrapperPtr FindWrapper(const VariantPtr& stub) const;

 private:
  std::map<ObjectWrapper*, std::pair<ObjectWrapperPtr, VariantPtr>> stubs_;
};

// A page of the stand-in, with in-memory stubs.
class InMemoryScriptPage : public ScriptPage {
 public:
  explicit InMemoryScriptPage(string16 url) : url_(std::move(url)) {}

  string16 GetUrl() const override { return url_; }
  VariantPtr WrapObject(const ObjectWrapperPtr& object) override { return stubs_.Wrap(object); }

  // The wrapper a stub of this page stands for; null for anything else.
  ObjectWrapperPtr FindWrapperForStub(const VariantPtr& stub) const {
    return stubs_.FindWrapper(stub);
  }

 private:
  string16 url_;
  InMemoryStubs stubs_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_IN_MEMORY_VARIANT_H_
