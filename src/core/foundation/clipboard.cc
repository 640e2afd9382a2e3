/*
 * Routes clipboard reads and writes to the installed service, with a text held in the process as
 * the fallback.
 */
#include "core/foundation/clipboard.h"

#include <string>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

Clipboard* Clipboard::Fallback() {
  static LocalClipboard* const local = new LocalClipboard;
  return local;
}

bool LocalClipboard::GetText(string16* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An empty text that was set still reads as true.
  if (!holdsText_) return false;
  *out = text_;
  return true;
}

bool LocalClipboard::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_ = text;
  holdsText_ = true;
  return true;
}

bool GetClipboardText(string16* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Clipboard::Get()->GetText(out);
}

bool SetClipboardText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string utf8;
  // The conversion serves only as a validity test; its bytes are dropped.
  if (!ConvertUtf16ToUtf8(text, &utf8)) return false;
  return Clipboard::Get()->SetText(text);
}

}  // namespace tesselo
