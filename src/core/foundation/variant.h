// Script values handed between page script and the engine.
//
// `Variant` is the engine's view of one page-script value; the host supplies
// the values. On this platform page script is stood in for by
// `InMemoryVariant` (in_memory_variant.h), built and driven from C++.
#ifndef VISTRAMA_CORE_FOUNDATION_VARIANT_H_
#define VISTRAMA_CORE_FOUNDATION_VARIANT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

class DomNode;
class ScriptPage;
class Variant;

using VariantPtr = std::shared_ptr<Variant>;
using VariantList = std::vector<VariantPtr>;

// Always held by shared pointer. Getters answer neutral values (0, false, empty
// text, empty pointer, empty list) when the value cannot be converted or looked
// up. Main thread only; a value may be kept beyond the call that produced it.
class Variant : public std::enable_shared_from_this<Variant> {
 public:
  enum Type {
    kTypeEmpty = 0,
    kTypeInt32 = 1,
    kTypeUint32 = 2,
    kTypeInt64 = 3,
    kTypeUint64 = 4,
    kTypeDouble = 5,
    kTypeString = 6,
    kTypeBool = 7,
    kTypeArray = 8,
    kTypeObject = 9,
    kTypeDomNode = 11,
  };

  Variant() = default;
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  virtual ~Variant() = default;

  virtual int GetType() const = 0;
  virtual string16 GetString() const = 0;
  virtual int32_t GetInt32() const = 0;
  virtual uint32_t GetUint32() const = 0;
  virtual int64_t GetInt64() const = 0;
  virtual uint64_t GetUint64() const = 0;
  virtual double GetDouble() const = 0;
  virtual bool GetBool() const = 0;
  // Array: its element count; object: the number of its properties; else 0.
  virtual size_t GetLength() const = 0;
  // A copy of the element; empty for an index at or past the length.
  virtual VariantPtr GetElement(size_t index) const = 0;
  // The object's property (a false or zero one included); empty when there
  // is none or this is not an object.
  virtual VariantPtr GetProperty(const string16& name) const = 0;
  // The object's property names in enumeration order; empty otherwise.
  virtual std::vector<string16> GetPropertyNames() const = 0;
  // The node of a DOM-node value (type 11); empty for any other value.
  virtual std::shared_ptr<DomNode> GetDomNode() const;

  // Calls the script function this value holds inside `page`, with
  // `this_object` as this and the elements of the `args` array as arguments
  // (none for an empty `args`), and answers its result once it has returned.
  // The engine has no direct way into page script: the triple (function,
  // this, arguments) is handed to the page's object holder and the page
  // evaluates kVariantCallScript, which applies it and stores the result back
  // in the holder. The holder is emptied before and after, so it keeps
  // nothing alive. Empty when `page` is null, has no holder, cannot run the
  // script or the function fails (throws, or this is not a function).
  VariantPtr Call(const VariantPtr& this_object, const VariantPtr& args, ScriptPage* page);

  // Values made by the engine; empty when the host cannot make one.
  static VariantPtr CreateString(const string16& text);
  static VariantPtr CreateInt(int32_t value);
  // An array of the items in order; an empty item stays an empty element.
  static VariantPtr CreateArray(const VariantList& items);
};

// The script Call evaluates in the page, under the page's own principal: it
// takes the triple from the object holder (the object script names by 0),
// applies the function and stores its result in the holder.
extern const char16_t kVariantCallScript[];
// The call script of the loaded library: kVariantCallScript unless the
// library set its own when it was loaded (before start-up; the text lives
// for the process; null restores the default).
const char16_t* GetVariantCallScript();
void SetVariantCallScript(const char16_t* script);
// The source name and first line the script is evaluated under.
extern const char16_t kVariantCallSourceName[];
constexpr int kVariantCallFirstLine = 1;

// The same object or the same value: true for two empty pointers; false when
// only one is empty; objects by identity; numbers and booleans by their 32-bit
// integer conversion; anything else (two texts included) unequal.
bool VariantEquals(const VariantPtr& a, const VariantPtr& b);

// Whether script names the page's object holder by `stub`: only an integer 0
// (types 1 and 2), never 0.4, false or "0", whatever VariantEquals says of
// them.
bool IsObjectHolderStub(const VariantPtr& stub);

// True for the integer, floating-point and boolean types (1 to 5 and 7).
bool IsNumberVariant(const VariantPtr& value);

// When `value` is set and of the text type: *out = its text and true;
// otherwise false and *out unchanged.
bool GetVariantString(const VariantPtr& value, string16* out);

// True for a script object (type 9).
bool IsObjectVariant(const VariantPtr& value);

// True for a script array (type 8).
bool IsArrayVariant(const VariantPtr& value);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_VARIANT_H_
