// An engine object offered to page script: named methods that answer the page
// with a value and named callbacks that answer nothing (the engine hands
// callbacks to page script as event listeners).
#ifndef VISTRAMA_CORE_FOUNDATION_OBJECT_WRAPPER_H_
#define VISTRAMA_CORE_FOUNDATION_OBJECT_WRAPPER_H_

#include <functional>
#include <map>
#include <memory>

#include "core/foundation/string16.h"
#include "core/foundation/variant.h"

namespace tesselo {

class ObjectWrapper;
using ObjectWrapperPtr = std::shared_ptr<ObjectWrapper>;

// Filled by its owner right after creation, then handed to the page, which
// builds the script-side object from GetMemberNames with one function per
// entry. Each entry receives the script call's arguments as one array value.
// Main thread only.
class ObjectWrapper {
 public:
  using Method = std::function<VariantPtr(const VariantPtr& args)>;
  using Callback = std::function<void(const VariantPtr& args)>;

  ObjectWrapper() = default;
  ObjectWrapper(const ObjectWrapper&) = delete;
  ObjectWrapper& operator=(const ObjectWrapper&) = delete;
  virtual ~ObjectWrapper() = default;

  static ObjectWrapperPtr Create();

  // Both replace an earlier entry of the same name.
  void AddMethod(const string16& name, Method method);
  void AddProperty(const string16& name, Callback callback);
  // A copy of the entry; an empty callable when there is none.
  Method GetMethod(const string16& name) const;
  Callback GetProperty(const string16& name) const;

  // A script array of two arrays of script strings: the method names, then
  // the callback names, each in name order. A name may be in both.
  VariantPtr GetMemberNames() const;

  const std::map<string16, Method>& methods() const { return methods_; }
  const std::map<string16, Callback>& callbacks() const { return callbacks_; }

 private:
  std::map<string16, Method> methods_;
  std::map<string16, Callback> callbacks_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_OBJECT_WRAPPER_H_
