// Comparison, search and small transformations of string16 text.
//
// "Ignoring case" means each 16-bit unit is lower-cased by itself with the C
// library's tolower of the process locale (only units up to 255 can fold; in
// the C locale only A to Z do). There is no Unicode case folding. All
// functions are reentrant and may be called from any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_STRING_UTILS_H_
#define VISTRAMA_CORE_FOUNDATION_STRING_UTILS_H_

#include <cstddef>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// Position of the first occurrence of the needle in the haystack, or
// string16::npos. An empty needle is found at 0.
size_t FindString16(const char16* haystack, size_t haystack_length, const char16* needle,
                    size_t needle_length, bool case_sensitive);
size_t FindString16(const string16& haystack, const string16& needle, bool case_sensitive);

bool StartsWith(const string16& text, const string16& prefix);
bool StartsWithIgnoreCase(const string16& text, const string16& prefix);
// The same for a literal prefix, without building a string from it.
bool StartsWith(const string16& text, const char16* prefix);
bool StartsWithIgnoreCase(const string16& text, const char16* prefix);
bool ContainsIgnoreCase(const string16& text, const string16& part);
bool EndsWith(const string16& text, const string16& suffix);
bool EndsWithIgnoreCase(const string16& text, const string16& suffix);

// Whole-length comparisons: a zero unit inside a text is compared like any
// other unit, so texts that differ only after it are not equal.
bool Equals(const string16& a, const string16& b);
bool EqualsIgnoreCase(const string16& a, const string16& b);

// The text without white space at either end. Only units up to 255 can be
// white space: below 128 by the C locale's class, 128 to 255 by the process
// locale's.
string16 Trim(const string16& text);

// The text without XML white space (space, tab, CR, LF) at either end: what
// pretty-printed markup puts around a value.
string16 TrimXmlWhitespace(const string16& text);
void TrimXmlWhitespaceInPlace(string16* text);

// Clears `pieces` and appends the runs between separators, empty runs
// included ("a," gives "a" and ""). An empty text gives no pieces. Returns the
// number of pieces.
size_t SplitString(const string16& text, char16 separator, std::vector<string16>* pieces);

// A to Z made lower case; every other unit as it is (the C library's tolower
// is undefined above 255 and follows the process locale).
char16 LowerAscii(char16 unit);
string16 LowerAscii(string16 text);

// The part after the first ':'; the whole text when there is none.
string16 StripColonPrefix(const string16& text);

// The text unchanged when it starts with `prefix` ignoring case; otherwise
// prefix + text.
string16 EnsurePrefix(const string16& text, const string16& prefix);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_STRING_UTILS_H_
