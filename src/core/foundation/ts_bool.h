// A boolean read from and written as property text.
#ifndef VISTRAMA_CORE_FOUNDATION_TS_BOOL_H_
#define VISTRAMA_CORE_FOUNDATION_TS_BOOL_H_

#include "core/foundation/string16.h"

namespace tesselo {

// TSBoolDefault is the value the empty text stands for: 0 (false) or 1 (true).
template <int TSBoolDefault>
class TSBoolT {
  static_assert(TSBoolDefault == 0 || TSBoolDefault == 1, "the default is 0 or 1");

 public:
  inline static const string16 BOOL_TRUE = u"true";
  inline static const string16 BOOL_FALSE = u"false";
  inline static const string16 BOOL_DEFAULT = string16();

  TSBoolT() = default;
  explicit TSBoolT(bool value) : value_(value) {}

  // Exact comparisons (case matters): "true", "false", or the empty text for
  // the flavour's default. Any other text leaves the value unchanged.
  void SetFromString(const string16& text) {
    if (text == BOOL_DEFAULT) {
      value_ = TSBoolDefault != 0;
    } else if (text == BOOL_FALSE) {
      value_ = false;
    } else if (text == BOOL_TRUE) {
      value_ = true;
    }
  }

  // "true" or "false".
  const string16& ToString() const { return value_ ? BOOL_TRUE : BOOL_FALSE; }

  bool value() const { return value_; }
  void set_value(bool value) { value_ = value; }
  operator bool() const { return value_; }

 private:
  bool value_ = TSBoolDefault != 0;
};

extern template class TSBoolT<0>;
extern template class TSBoolT<1>;

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_TS_BOOL_H_
