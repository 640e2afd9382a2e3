/*
 * Compares, searches, trims and splits text one unit at a time, keeping no state of its own. The
 * case-ignoring functions all end in EqualUnitsIgnoreCase, which folds through the process locale,
 * while LowerAscii never consults it, so the two can differ outside the C locale.
 * EqualUnitsIgnoreCase checks no bounds, so its callers settle the lengths first. The trimming
 * functions find both bounds before cutting, but Trim accepts more kinds of white space than the
 * XML pair.
 */
#include "core/foundation/string_utils.h"

#include <cctype>
#include <string_view>
#include <utility>

namespace tesselo {

namespace {

using View = std::basic_string_view<char16, string16_char_traits>;

// tolower is only defined for values of unsigned char, so units above 255
// are left as they are; they never fold anyway.
inline char16 FoldUnit(char16 u) {
  return u <= 0xFF ? static_cast<char16>(std::tolower(static_cast<int>(u))) : u;
}

// Both pointers must have `length` readable units; a length of 0 compares equal. Identical units
// skip the folding, so tolower runs only where the texts differ.
bool EqualUnitsIgnoreCase(const char16* a, const char16* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  }
  return true;
}

bool IsWhiteSpace(char16 u) {
  if (u > 0xFF) return false;
  // The range 9 to 13 takes in tab, LF, VT, FF and CR, so the answer for ASCII never depends on
  // the locale.
  if (u < 0x80) return u == ' ' || (u >= '\t' && u <= '\r');
  return std::isspace(static_cast<int>(u)) != 0;
}

}  // namespace

size_t FindString16(const char16* haystack, size_t haystack_length, const char16* needle,
                    size_t needle_length, bool case_sensitive) {
  if (needle_length == 0) return 0;
  // Must come before the subtraction below, which is unsigned and would wrap to a huge last start.
  if (needle_length > haystack_length) return string16::npos;
  if (case_sensitive) {
    return View(haystack, haystack_length).find(View(needle, needle_length));
  }
  const size_t last_start = haystack_length - needle_length;
  // The last start is included: 5 units searched for 2 gives starts 0 to 3.
  for (size_t start = 0; start <= last_start; ++start) {
    if (EqualUnitsIgnoreCase(haystack + start, needle, needle_length)) return start;
  }
  return string16::npos;
}

size_t FindString16(const string16& haystack, const string16& needle, bool case_sensitive) {
  return FindString16(haystack.data(), haystack.size(), needle.data(), needle.size(),
                      case_sensitive);
}

bool StartsWith(const string16& text, const string16& prefix) {
  return prefix.size() <= text.size() && View(text).substr(0, prefix.size()) == View(prefix);
}

bool StartsWithIgnoreCase(const string16& text, const string16& prefix) {
  return prefix.size() <= text.size() &&
         EqualUnitsIgnoreCase(text.data(), prefix.data(), prefix.size());
}

bool StartsWith(const string16& text, const char16* prefix) {
  return View(text).starts_with(View(prefix));
}

bool StartsWithIgnoreCase(const string16& text, const char16* prefix) {
  const size_t length = string16_char_traits::length(prefix);
  return length <= text.size() && EqualUnitsIgnoreCase(text.data(), prefix, length);
}

bool ContainsIgnoreCase(const string16& text, const string16& part) {
  return FindString16(text, part, false) != string16::npos;
}

bool EndsWith(const string16& text, const string16& suffix) {
  return suffix.size() <= text.size() &&
         View(text).substr(text.size() - suffix.size()) == View(suffix);
}

bool EndsWithIgnoreCase(const string16& text, const string16& suffix) {
  return suffix.size() <= text.size() &&
         EqualUnitsIgnoreCase(text.data() + (text.size() - suffix.size()), suffix.data(),
                              suffix.size());
}

bool Equals(const string16& a, const string16& b) { return a == b; }

bool EqualsIgnoreCase(const string16& a, const string16& b) {
  return a.size() == b.size() && EqualUnitsIgnoreCase(a.data(), b.data(), a.size());
}

string16 Trim(const string16& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  // When the text is all white space, begin meets end and the result is empty; "  a " gives begin
  // 2 and end 3, hence "a".
  return text.substr(begin, end - begin);
}

namespace {

// The bounds of `text` without the XML white space around it.
std::pair<size_t, size_t> XmlTrimmedRange(const string16& text) {
  const auto space = [](char16 c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return {begin, end};
}

}  // namespace

string16 TrimXmlWhitespace(const string16& text) {
  const auto [begin, end] = XmlTrimmedRange(text);
  if (begin == 0 && end == text.size()) return text;
  return text.substr(begin, end - begin);
}

void TrimXmlWhitespaceInPlace(string16* text) {
  const auto [begin, end] = XmlTrimmedRange(*text);
  // The tail goes first because `end` counts from the original start: with " ab " the bounds are 1
  // and 3, and erasing the front first would shift them.
  text->erase(end);
  text->erase(0, begin);
}

// `text` must not be an element of `pieces`, since clearing the list would destroy it before it is
// read.
size_t SplitString(const string16& text, char16 separator, std::vector<string16>* pieces) {
  pieces->clear();
  if (text.empty()) return 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (end == string16::npos) {
      // For "a," start is 2 here, equal to the size, which substr allows, and that yields the
      // empty last piece.
      pieces->push_back(text.substr(start));
      break;
    }
    pieces->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces->size();
}

char16 LowerAscii(char16 unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16>(unit - u'A' + u'a') : unit;
}

string16 LowerAscii(string16 text) {
  for (char16& unit : text) unit = LowerAscii(unit);
  return text;
}

string16 StripColonPrefix(const string16& text) {
  const size_t colon = text.find(u':');
  return colon == string16::npos ? text : text.substr(colon + 1);
}

string16 EnsurePrefix(const string16& text, const string16& prefix) {
  // The test ignores case, so a text that already has the prefix in another spelling keeps its
  // own: "ABc" with prefix "ab" stays "ABc".
  if (StartsWithIgnoreCase(text, prefix)) return text;
  string16 result;
  result.reserve(prefix.size() + text.size());
  result.append(prefix).append(text);
  return result;
}

}  // namespace tesselo
