// Percent-escaping for URL components. Only digits, ASCII letters and the
// full stop stay as they are; every other byte is written as "%XX" with
// upper-case hexadecimal digits. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_URL_ESCAPE_H_
#define VISTRAMA_CORE_FOUNDATION_URL_ESCAPE_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// Escapes the bytes up to the first zero byte.
std::string UrlEscape(const std::string& bytes);
// Escapes the UTF-8 form of the text; malformed UTF-16 gives "".
string16 UrlEscape(const string16& text);

// Each '%' and the up to two characters after it become one byte: two
// hexadecimal digits (either case) give their value, a single trailing digit
// gives its value times 16. A '%' whose following characters are not all
// hexadecimal digits (or that ends the text) still consumes them and gives a
// literal '%'. Other bytes are copied, so the result is never longer.
std::string UrlUnescape(const std::string& bytes);
// The same on the UTF-8 form; "" when the input is malformed UTF-16 or the
// unescaped bytes are not well-formed UTF-8.
string16 UrlUnescape(const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_URL_ESCAPE_H_
