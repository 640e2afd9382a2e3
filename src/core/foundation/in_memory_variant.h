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
  // A script function that throws whenever it is called.
  static InMemoryVariantPtr MakeThrowingFunction();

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

  bool IsFunction() const { return static_cast<bool>(function_) || throws_; }
  // Runs the function directly, as page script calls it: true with *result
  // set (empty for none) when it returned; false when this is no function or
  // it threw. Variant::Call goes through the page instead.
  bool Apply(const VariantPtr& this_object, const VariantList& args, VariantPtr* result) const;

  explicit InMemoryVariant(int type) : type_(type) {}

 private:
  const int type_;
  int64_t integer_ = 0;
  double double_ = 0.0;
  bool bool_ = false;
  string16 text_;
  VariantList elements_;
  std::vector<std::pair<string16, VariantPtr>> properties_;
  Function function_;
  bool throws_ = false;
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

// One evaluation a page was asked for, as the stand-in records it.
struct EvaluatedPageScript {
  string16 text;
  string16 sourceName;
  int firstLine = 0;
  // The URL of the page whose own principal the script ran with.
  string16 principal;
};

// The stand-in for a page's script engine. It records every evaluation asked
// of it and runs only the call script (GetVariantCallScript, variant.h), in C++, as page script
// would: the triple from the holder's "get", its element 0 applied with
// element 1 as this and the elements of element 2 as arguments (none for an
// empty element 2), the result handed to the holder's "set". Any other text
// fails, and so does a call without a holder or a triple, whose element 0 is
// no function or throws, or whose element 2 is neither empty nor an array.
// Main thread only.
class InMemoryScriptRunner {
 public:
  // The most recent evaluations kept; older ones are dropped.
  static constexpr size_t kKeptEvaluations = 32;

  // `holder` is the object script names by 0 (null: none).
  bool Evaluate(const string16& text, const string16& source_name, int first_line,
                const string16& principal, const ObjectWrapperPtr& holder);
  // Oldest first.
  const std::vector<EvaluatedPageScript>& evaluated() const { return evaluated_; }

 private:
  std::vector<EvaluatedPageScript> evaluated_;
};

// An object holder for a stand-in page: "set" keeps the first element of its
// arguments, "get" answers it.
ObjectWrapperPtr MakeInMemoryObjectHolder();

// A page of the stand-in, with in-memory stubs, an object holder and the
// stand-in's script runner (principal: the page's URL).
class InMemoryScriptPage : public ScriptPage {
 public:
  explicit InMemoryScriptPage(string16 url) : url_(std::move(url)) {}

  string16 GetUrl() const override { return url_; }
  VariantPtr WrapObject(const ObjectWrapperPtr& object) override { return stubs_.Wrap(object); }
  ObjectWrapperPtr GetObjectHolder() override;
  bool EvaluatePageScript(const string16& text, const string16& source_name,
                          int first_line) override;

  // The wrapper a stub of this page stands for (the holder for an integer
  // 0); null for anything else.
  ObjectWrapperPtr FindWrapperForStub(const VariantPtr& stub) const;
  const std::vector<EvaluatedPageScript>& evaluated_scripts() const { return runner_.evaluated(); }

 private:
  string16 url_;
  InMemoryStubs stubs_;
  ObjectWrapperPtr holder_;
  InMemoryScriptRunner runner_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_IN_MEMORY_VARIANT_H_
