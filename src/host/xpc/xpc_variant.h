// Script values as the browser hands them to components: a variant with a
// data type and conversions, and a header-only value the host program and
// the library both make (the host serves it by contract id). Main thread.
#ifndef VISTRAMA_HOST_XPC_XPC_VARIANT_H_
#define VISTRAMA_HOST_XPC_XPC_VARIANT_H_

#include <cstdlib>
#include <string>
#include <vector>

#include "host/xpc/xpc_base.h"

// The browser's data types of a variant, as the engine's script values tell
// them apart.
enum class XpcDataType : uint16_t {
  kInt8,
  kInt16,
  kInt32,
  kInt64,
  kUint8,
  kUint16,
  kUint32,
  kUint64,
  kFloat,
  kDouble,
  kBool,
  kChar,
  kWChar,
  kVoid,
  kId,
  kDomString,
  kCString,
  kWString,
  kInterface,
  kArray,
  kEmptyArray,
  kUtf8String,
  kEmpty,
};

class nsIVariant : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("9ba16845-1749-4273-8f18-3aa99138aec9");
  virtual nsresult GetDataType(XpcDataType* type) = 0;
  // Conversions: NS_ERROR_FAILURE (value untouched) when the value has no
  // such form.
  virtual nsresult GetAsInt32(int32_t* value) = 0;
  virtual nsresult GetAsInt64(int64_t* value) = 0;
  virtual nsresult GetAsDouble(double* value) = 0;
  virtual nsresult GetAsBool(bool* value) = 0;
  virtual nsresult GetAsString(std::u16string* value) = 0;
  // An interface value, with a reference.
  virtual nsresult GetAsInterface(nsISupports** value) = 0;
  // The elements of an array value, each with a reference (null elements
  // stay null).
  virtual nsresult GetAsArray(std::vector<nsIVariant*>* elements) = 0;
};

class nsIWritableVariant : public nsIVariant {
 public:
  static constexpr nsID kIID = XpcId("c217e0ce-5b11-471c-bbdc-3a4fe7a091b3");
  using XpcParent = nsIVariant;
  virtual nsresult SetAsInt32(int32_t value) = 0;
  virtual nsresult SetAsDouble(double value) = 0;
  virtual nsresult SetAsBool(bool value) = 0;
  virtual nsresult SetAsString(const std::u16string& value) = 0;
  virtual nsresult SetAsInterface(nsISupports* value) = 0;
  virtual nsresult SetAsArray(const std::vector<nsIVariant*>& elements) = 0;
  virtual nsresult SetAsVoid() = 0;
};

// A writable variant holding one value at a time (void at first).
class XpcVariant final : public XpcObject<nsIWritableVariant> {
 public:
  nsresult GetDataType(XpcDataType* type) override {
    *type = type_;
    return NS_OK;
  }
  nsresult GetAsInt32(int32_t* value) override {
    double number = 0;
    if (!AsNumber(&number)) return NS_ERROR_FAILURE;
    *value = static_cast<int32_t>(number);
    return NS_OK;
  }
  nsresult GetAsInt64(int64_t* value) override {
    double number = 0;
    if (!AsNumber(&number)) return NS_ERROR_FAILURE;
    *value = static_cast<int64_t>(number);
    return NS_OK;
  }
  nsresult GetAsDouble(double* value) override {
    return AsNumber(value) ? NS_OK : NS_ERROR_FAILURE;
  }
  nsresult GetAsBool(bool* value) override {
    double number = 0;
    if (!AsNumber(&number)) return NS_ERROR_FAILURE;
    *value = number != 0;
    return NS_OK;
  }
  nsresult GetAsString(std::u16string* value) override {
    switch (type_) {
      case XpcDataType::kWString:
        *value = text_;
        return NS_OK;
      case XpcDataType::kInt32:
      case XpcDataType::kDouble:
      case XpcDataType::kBool: {
        std::string digits = type_ == XpcDataType::kBool ? (number_ != 0 ? "true" : "false")
                             : type_ == XpcDataType::kInt32
                                 ? std::to_string(static_cast<int32_t>(number_))
                                 : std::to_string(number_);
        *value = std::u16string(digits.begin(), digits.end());
        return NS_OK;
      }
      default:
        return NS_ERROR_FAILURE;
    }
  }
  nsresult GetAsInterface(nsISupports** value) override {
    if (type_ != XpcDataType::kInterface) return NS_ERROR_FAILURE;
    *value = XpcPtr<nsISupports>(object_.get()).Forget();
    return NS_OK;
  }
  nsresult GetAsArray(std::vector<nsIVariant*>* elements) override {
    if (type_ != XpcDataType::kArray && type_ != XpcDataType::kEmptyArray) return NS_ERROR_FAILURE;
    elements->clear();
    for (const XpcPtr<nsIVariant>& element : elements_)
      elements->push_back(XpcPtr<nsIVariant>(element).Forget());
    return NS_OK;
  }

  nsresult SetAsInt32(int32_t value) override { return SetNumber(XpcDataType::kInt32, value); }
  nsresult SetAsDouble(double value) override { return SetNumber(XpcDataType::kDouble, value); }
  nsresult SetAsBool(bool value) override { return SetNumber(XpcDataType::kBool, value ? 1 : 0); }
  nsresult SetAsString(const std::u16string& value) override {
    Clear(XpcDataType::kWString);
    text_ = value;
    return NS_OK;
  }
  nsresult SetAsInterface(nsISupports* value) override {
    Clear(XpcDataType::kInterface);
    object_ = value;
    return NS_OK;
  }
  nsresult SetAsArray(const std::vector<nsIVariant*>& elements) override {
    Clear(elements.empty() ? XpcDataType::kEmptyArray : XpcDataType::kArray);
    for (nsIVariant* element : elements) elements_.emplace_back(element);
    return NS_OK;
  }
  nsresult SetAsVoid() override {
    Clear(XpcDataType::kVoid);
    return NS_OK;
  }

 private:
  ~XpcVariant() override = default;

  bool AsNumber(double* value) const {
    switch (type_) {
      case XpcDataType::kInt32:
      case XpcDataType::kDouble:
      case XpcDataType::kBool:
        *value = number_;
        return true;
      case XpcDataType::kWString: {
        // A numeric text, as a script's conversion would read it.
        std::string narrow;
        for (char16_t c : text_) {
          if (c > 0x7F) return false;
          narrow.push_back(static_cast<char>(c));
        }
        char* end = nullptr;
        const double parsed = std::strtod(narrow.c_str(), &end);
        if (narrow.empty() || end == nullptr || *end != '\0') return false;
        *value = parsed;
        return true;
      }
      default:
        return false;
    }
  }
  nsresult SetNumber(XpcDataType type, double value) {
    Clear(type);
    number_ = value;
    return NS_OK;
  }
  void Clear(XpcDataType type) {
    type_ = type;
    number_ = 0;
    text_.clear();
    object_.reset();
    elements_.clear();
  }

  XpcDataType type_ = XpcDataType::kVoid;
  double number_ = 0;
  std::u16string text_;
  XpcPtr<nsISupports> object_;
  std::vector<XpcPtr<nsIVariant>> elements_;
};

// A component's function value as page script sees it inside an interface
// variant: page script can call it.
class nsIXpcScriptFunction : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("5b0c8a2e-7d41-4c6f-9e13-2f8d6a91c4b7");
  // Calls it as page script does, with `this_object` (may be null) as this;
  // NS_ERROR_FAILURE when it is no function or it threw. `*result` may be
  // null for no value.
  virtual nsresult Call(nsIVariant* this_object, const std::vector<nsIVariant*>& args,
                        nsIVariant** result) = 0;
};

#endif  // VISTRAMA_HOST_XPC_XPC_VARIANT_H_
