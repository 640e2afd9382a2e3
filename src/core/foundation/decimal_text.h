// Decimal text of integers, as property values hold them.
#ifndef VISTRAMA_CORE_FOUNDATION_DECIMAL_TEXT_H_
#define VISTRAMA_CORE_FOUNDATION_DECIMAL_TEXT_H_

#include <cstdint>
#include <iosfwd>

#include "core/foundation/string16.h"

namespace tesselo {

// The value of the ASCII digits at the start of the zero-terminated `text`
// (no sign, no white space), wrapping to the low 32 bits when too large.
// When `end` is given it points at the first unit that is not a digit; text
// that does not start with a digit gives 0 and *end == text. Never fails.
int ParseDecimal(const char16* text, const char16** end = nullptr);
int ParseDecimal(const char* text, const char** end = nullptr);

// The whole text read as a decimal number: an optional sign, then digits (and
// for floats a fraction and exponent); no white space, nothing after. Text
// that does not read, is out of range or, for floats, is not finite ("inf",
// "nan", "1e99") gives *out = 0 and false. Downloaded documents pass their
// numbers through these, so nothing throws and nothing allocates.
bool ParseIntOrZero(int* out, const string16& text);
bool ParseFloatOrZero(float* out, const string16& text);

// The same reading (optional sign, digits, nothing else; no "-" for the
// unsigned one) into a 64-bit signed or a 32-bit unsigned number: true with
// *out set; false, *out unchanged, for empty text, text that is not such
// a number and numbers out of range.
bool StringToInt64(const string16& text, int64_t* out);
bool StringToUint32(const string16& text, uint32_t* out);

// Decimal text of a 64-bit signed or unsigned value, as IntToString16 writes.
string16 Int64ToString16(int64_t value);
string16 Uint64ToString16(uint64_t value);

// Decimal text of `value`: a leading '-' for negatives, no leading zeros or
// spaces; exact for the smallest int.
string16 IntToString16(int value);
// Writes the same text into *out, replacing its contents.
void AssignInt(int value, string16* out);

// Writes the UTF-8 form of `text` to `out`; nothing when the text is not
// well-formed UTF-16.
void WriteString16(std::ostream& out, const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DECIMAL_TEXT_H_
