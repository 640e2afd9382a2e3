// Short conversions between the engine's UTF-16 text and UTF-8, for the
// tests' expected values and messages.
#ifndef VISTRAMA_TESTS_SUPPORT_UTF_TEXT_H_
#define VISTRAMA_TESTS_SUPPORT_UTF_TEXT_H_

#include <string>

#include "core/foundation/string16.h"
#include "core/foundation/utf.h"

namespace tesselo::testing_support {

inline std::string U8(const string16& text) { return Utf16ToUtf8(text); }
inline string16 U16(const std::string& text) { return Utf8ToUtf16(text); }

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_UTF_TEXT_H_
