// Text kept as UTF-8 and handed out as UTF-16: half the memory for markup and
// other mostly-ASCII text that is stored much and read little (every feed
// item keeps the markup it was read from).
#ifndef VISTRAMA_CORE_FOUNDATION_UTF8_TEXT_H_
#define VISTRAMA_CORE_FOUNDATION_UTF8_TEXT_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// A value: copied, compared and assigned like the string16 it stands for,
// which it gives back unchanged (text that UTF-8 cannot carry, such as an
// unpaired surrogate, is kept as UTF-16).
class Utf8Text {
 public:
  Utf8Text() = default;
  Utf8Text(const string16& text) { Assign(text); }  // NOLINT: stands in for string16
  Utf8Text(const char16* text) { Assign(text); }    // NOLINT

  Utf8Text& operator=(const string16& text) {
    Assign(text);
    return *this;
  }
  Utf8Text& operator=(const char16* text) {
    Assign(text);
    return *this;
  }

  operator string16() const { return str(); }  // NOLINT
  string16 str() const;
  bool empty() const { return utf8_.empty() && wide_.empty(); }
  void clear() {
    utf8_.clear();
    wide_.clear();
  }

  friend bool operator==(const Utf8Text& a, const Utf8Text& b) {
    return a.utf8_ == b.utf8_ && a.wide_ == b.wide_;
  }
  friend bool operator==(const Utf8Text& a, const string16& b) { return a.str() == b; }
  friend bool operator==(const Utf8Text& a, const char16* b) { return a.str() == b; }

 private:
  void Assign(const string16& text);

  std::string utf8_;
  string16 wide_;  // only for text UTF-8 cannot carry
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UTF8_TEXT_H_
