// The desktop's clipboard of plain text: a platform service
// (InstalledService); while none is installed, a text kept in the process.
#ifndef VISTRAMA_CORE_FOUNDATION_CLIPBOARD_H_
#define VISTRAMA_CORE_FOUNDATION_CLIPBOARD_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only.
class Clipboard : public InstalledService<Clipboard> {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; false when it holds none (or none that converts).
  virtual bool GetText(string16* out) = 0;
  // Puts text on the clipboard; false when it could not.
  virtual bool SetText(const string16& text) = 0;
  // The process-local clipboard.
  static Clipboard* Fallback();
};

// A clipboard that lives in the process: what was set is what is read.
class LocalClipboard : public Clipboard {
 public:
  bool GetText(string16* out) override;
  bool SetText(const string16& text) override;

 private:
  string16 text_;
  bool holdsText_ = false;
};

// Through the installed clipboard. SetClipboardText refuses text that is not
// valid UTF-16 (a lone surrogate).
bool GetClipboardText(string16* out);
bool SetClipboardText(const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_CLIPBOARD_H_
