/*
 * Keeps text as UTF-8, or as UTF-16 when conversion fails, so at most one member is non-empty.
 */
#include "core/foundation/utf8_text.h"

#include "core/foundation/utf.h"

namespace tesselo {

void Utf8Text::Assign(const string16& text) {
  wide_.clear();
  if (!ConvertUtf16ToUtf8(text, &utf8_)) {
    utf8_.clear();
    wide_ = text;
  }
  // The conversion sizes its output generously; this asks for the spare room back.
  utf8_.shrink_to_fit();
}

string16 Utf8Text::str() const {
  if (!wide_.empty()) return wide_;
  string16 text;
  // What Assign stored converts back.
  ConvertUtf8ToUtf16(utf8_, &text);
  return text;
}

}  // namespace tesselo
