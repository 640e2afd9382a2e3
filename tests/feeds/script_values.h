// Short makers of the script values the page-script tests pass and expect.
#ifndef VISTRAMA_TESTS_FEEDS_SCRIPT_VALUES_H_
#define VISTRAMA_TESTS_FEEDS_SCRIPT_VALUES_H_

#include "core/foundation/string16.h"
#include "core/foundation/variant.h"

namespace tesselo::testing_support {

inline VariantPtr Str(const string16& text) { return Variant::CreateString(text); }
inline VariantPtr Int(int value) { return Variant::CreateInt(value); }

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_FEEDS_SCRIPT_VALUES_H_
