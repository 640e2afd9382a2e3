#ifndef VISTRAMA_CORE_FOUNDATION_UTF_H_
#define VISTRAMA_CORE_FOUNDATION_UTF_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// Strict conversions between UTF-8 and UTF-16. Malformed input (overlong
// forms, surrogate code points, values above U+10FFFF, cut-off sequences,
// unpaired surrogates) empties `out` and returns false; nothing partial is
// ever left. Empty input gives an empty output and true. Any thread.
bool ConvertUtf8ToUtf16(const std::string& utf8, string16* out);
bool ConvertUtf8ToUtf16(const char* utf8, size_t length, string16* out);

// Also fails for input of 2^29 code units or more.
bool ConvertUtf16ToUtf8(const string16& utf16, std::string* out);
bool ConvertUtf16ToUtf8(const char16* utf16, size_t length, std::string* out);

// The same conversions with the flag dropped: malformed input gives "".
string16 Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const string16& utf16);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF_H_
