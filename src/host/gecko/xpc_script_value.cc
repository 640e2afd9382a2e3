/*
 * Carries values across the border between browser variants and engine variants in both
 * directions. Going out, an engine value is put in a reference-counted carrier, which is set as
 * the interface of a plain browser variant. Coming in, the carrier is looked for first, on the
 * variant itself and then on its interface, and the original engine value is returned if it is
 * found. Only a variant without a carrier is copied by its data type, with arrays copied element
 * by element. Calls and array reads on a carrier use the same two conversions for arguments,
 * results and elements, so identity survives there too.
 */
#include "host/gecko/xpc_script_value.h"

#include <vector>

#include "core/foundation/in_memory_variant.h"

namespace tesselo {
namespace {

// At most this many array levels are copied; deeper ones read as empty.
constexpr int kMaxArrayDepth = 32;

// Relies on value_ being non-null: the methods use it unchecked, and XpcFromVariant, which makes
// the carriers, turns null into a void variant instead.
class XpcEngineValue final : public XpcObject<nsIVariant, IXpcEngineValue, nsIXpcScriptFunction> {
 public:
  explicit XpcEngineValue(VariantPtr value) : value_(std::move(value)) {}

  VariantPtr GetEngineValue() override { return value_; }

  nsresult GetDataType(XpcDataType* type) override {
    switch (value_->GetType()) {
      case Variant::kTypeInt32:
        *type = XpcDataType::kInt32;
        break;
      case Variant::kTypeUint32:
        *type = XpcDataType::kUint32;
        break;
      // 64-bit integers are announced as doubles, so a reader that goes by the type sees exact
      // values only up to 2^53.
      case Variant::kTypeInt64:
      case Variant::kTypeUint64:
      case Variant::kTypeDouble:
        *type = XpcDataType::kDouble;
        break;
      case Variant::kTypeString:
        *type = XpcDataType::kWString;
        break;
      case Variant::kTypeBool:
        *type = XpcDataType::kBool;
        break;
      case Variant::kTypeEmpty:
        *type = XpcDataType::kVoid;
        break;
      default:
        *type = XpcDataType::kInterface;
        break;
    }
    return NS_OK;
  }
  nsresult GetAsInt32(int32_t* value) override {
    if (!IsNumberVariant(value_)) return NS_ERROR_FAILURE;
    *value = value_->GetInt32();
    return NS_OK;
  }
  nsresult GetAsInt64(int64_t* value) override {
    if (!IsNumberVariant(value_)) return NS_ERROR_FAILURE;
    *value = value_->GetInt64();
    return NS_OK;
  }
  nsresult GetAsDouble(double* value) override {
    if (!IsNumberVariant(value_)) return NS_ERROR_FAILURE;
    *value = value_->GetDouble();
    return NS_OK;
  }
  nsresult GetAsBool(bool* value) override {
    if (!IsNumberVariant(value_)) return NS_ERROR_FAILURE;
    *value = value_->GetBool();
    return NS_OK;
  }
  nsresult GetAsString(std::u16string* value) override {
    if (value_->GetType() != Variant::kTypeString) return NS_ERROR_FAILURE;
    const string16 text = value_->GetString();
    // The length is passed along, so a text with a zero character inside is not cut short there.
    value->assign(text.data(), text.size());
    return NS_OK;
  }
  // Answers with the carrier itself, and the caller owns the reference it gets. The cast names one
  // base because nsISupports is reached through several.
  nsresult GetAsInterface(nsISupports** value) override {
    *value = XpcPtr<nsISupports>(static_cast<nsIVariant*>(this)).Forget();
    return NS_OK;
  }
  // nsIXpcScriptFunction: a call of an engine function value (the
  // in-memory page script's); other values are no function.
  nsresult Call(nsIVariant* this_object, const std::vector<nsIVariant*>& args,
                nsIVariant** result) override {
    *result = nullptr;
    const auto* function = dynamic_cast<const InMemoryVariant*>(value_.get());
    if (function == nullptr || !function->IsFunction()) return NS_ERROR_FAILURE;
    VariantList given;
    // Arguments that carry engine values arrive as those same values, so the function can
    // recognize a stub it is given.
    for (nsIVariant* arg : args) given.push_back(VariantFromXpc(arg));
    VariantPtr answer;
    if (!function->Apply(VariantFromXpc(this_object), given, &answer)) return NS_ERROR_FAILURE;
    // A function that answers nothing still succeeds; the result then stays the null set above.
    if (answer) *result = XpcFromVariant(answer).Forget();
    return NS_OK;
  }

  // An array's elements, each as page script gets a value.
  nsresult GetAsArray(std::vector<nsIVariant*>* elements) override {
    if (value_->GetType() != Variant::kTypeArray) return NS_ERROR_FAILURE;
    elements->clear();
    // Each element is handed over with a reference of its own, which the receiver must release, as
    // CopyXpc does.
    for (size_t i = 0; i < value_->GetLength(); ++i)
      elements->push_back(XpcFromVariant(value_->GetElement(i)).Forget());
    return NS_OK;
  }

 private:
  // Private, so that a carrier ends through its reference count and cannot be placed on the stack
  // or deleted directly.
  ~XpcEngineValue() override = default;

  const VariantPtr value_;
};

VariantPtr EngineValueOf(nsISupports* object) {
  XpcPtr<IXpcEngineValue> carried = XpcQuery<IXpcEngineValue>(object);
  return carried ? carried->GetEngineValue() : nullptr;
}

VariantPtr CopyXpc(nsIVariant* variant, int depth) {
  if (variant == nullptr) return nullptr;
  if (VariantPtr carried = EngineValueOf(variant)) return carried;
  XpcDataType type = XpcDataType::kEmpty;
  // A variant that cannot tell its type reads as undefined, while a null pointer gives a null
  // value.
  if (XpcFailed(variant->GetDataType(&type))) return InMemoryVariant::Undefined();
  int32_t number = 0;
  double real = 0;
  bool flag = false;
  std::u16string text;
  switch (type) {
    case XpcDataType::kInt8:
    case XpcDataType::kInt16:
    case XpcDataType::kInt32:
      return XpcSucceeded(variant->GetAsInt32(&number)) ? InMemoryVariant::Int(number)
                                                        : InMemoryVariant::Int(0);
    case XpcDataType::kUint8:
    case XpcDataType::kUint16:
    case XpcDataType::kUint32: {
      // Read through 64 bits because the upper half of the range does not fit a signed 32-bit
      // number: 4294967295 would be out of range for GetAsInt32.
      int64_t wide = 0;
      if (XpcFailed(variant->GetAsInt64(&wide))) wide = 0;
      return InMemoryVariant::Uint(static_cast<uint32_t>(wide));
    }
    case XpcDataType::kDouble:
      return InMemoryVariant::Double(XpcSucceeded(variant->GetAsDouble(&real)) ? real : 0.0);
    case XpcDataType::kBool:
      return InMemoryVariant::Bool(XpcSucceeded(variant->GetAsBool(&flag)) && flag);
    case XpcDataType::kChar:
    case XpcDataType::kWChar:
    case XpcDataType::kDomString:
    case XpcDataType::kCString:
    case XpcDataType::kWString:
    case XpcDataType::kUtf8String:
      if (XpcFailed(variant->GetAsString(&text))) text.clear();
      return InMemoryVariant::String(string16(text.data(), text.size()));
    case XpcDataType::kArray:
    case XpcDataType::kEmptyArray: {
      std::vector<nsIVariant*> elements;
      // The outermost array has depth 0, so depths 0 to 31 are copied and an array at depth 32
      // reads as empty.
      if (depth >= kMaxArrayDepth || XpcFailed(variant->GetAsArray(&elements)))
        return InMemoryVariant::Array({});
      VariantList items;
      for (nsIVariant* element : elements) {
        // A null element is copied as a null value rather than skipped, so the later elements keep
        // their indexes.
        items.push_back(CopyXpc(element, depth + 1));
        if (element != nullptr) element->Release();
      }
      return InMemoryVariant::Array(std::move(items));
    }
    case XpcDataType::kInterface: {
      XpcPtr<nsISupports> object;
      if (XpcSucceeded(variant->GetAsInterface(object.Receive())) && object) {
        // This is where a variant made by XpcFromVariant is usually resolved: its interface is the
        // carrier.
        if (VariantPtr carried = EngineValueOf(object.get())) return carried;
        // A variant inside a variant is unwrapped under the same depth count, so one that keeps
        // answering with itself ends as an empty object instead of recursing forever.
        if (XpcPtr<nsIVariant> inner = XpcQuery<nsIVariant>(object.get());
            inner && depth < kMaxArrayDepth)
          return CopyXpc(inner.get(), depth + 1);
      }
      return InMemoryVariant::Object();
    }
    default:
      return InMemoryVariant::Undefined();
  }
}

}  // namespace

VariantPtr VariantFromXpc(nsIVariant* variant) { return CopyXpc(variant, 0); }

XpcPtr<nsIVariant> XpcFromVariant(const VariantPtr& value) {
  XpcPtr<XpcVariant> result = XpcMake<XpcVariant>();
  if (value == nullptr) {
    result->SetAsVoid();
  } else {
    XpcPtr<XpcEngineValue> carried = XpcMake<XpcEngineValue>(value);
    result->SetAsInterface(static_cast<nsIVariant*>(carried.get()));
  }
  return XpcPtr<nsIVariant>(result.get());
}

}  // namespace tesselo
