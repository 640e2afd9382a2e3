#ifndef VISTRAMA_CORE_FOUNDATION_STRING16_H_
#define VISTRAMA_CORE_FOUNDATION_STRING16_H_

#include <iosfwd>
#include <string>

namespace tesselo {

// One UTF-16 code unit. char16_t is an unsigned 16-bit type, so units compare
// as unsigned values and u"..." literals build string16 directly.
using char16 = char16_t;

// Unit-by-unit traits: lengths stop at the first zero unit, ordering is by
// unsigned unit value and a prefix orders first.
struct string16_char_traits : std::char_traits<char16> {};

// The engine's text type. UTF-16 by convention but not validated: lone
// surrogates can be stored; the UTF-8 conversions reject them.
using string16 = std::basic_string<char16, string16_char_traits>;

// Test and debugging output: the text as UTF-8, or its units in hex when it is
// not well-formed.
void PrintTo(const string16& text, std::ostream* os);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_STRING16_H_
