// The system's text-break locator: where a UTF-16 text may be broken between
// lines. A platform service (InstalledService; ICU on Linux), so the engine
// never sees the library that answers.
#ifndef VISTRAMA_CORE_FOUNDATION_TEXT_BREAK_LOCATOR_H_
#define VISTRAMA_CORE_FOUNDATION_TEXT_BREAK_LOCATOR_H_

#include <cstddef>
#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Walks the line-break opportunities of one text, forwards. Used by one
// thread at a time.
class LineBreakIterator {
 public:
  virtual ~LineBreakIterator() = default;
  // The next opportunity after the current position (the start at first), in
  // UTF-16 units; the text's length is the last one. False when the search
  // fails or the end was already reached.
  virtual bool Next(size_t* position) = 0;
};

class TextBreakLocator : public InstalledService<TextBreakLocator> {
 public:
  virtual ~TextBreakLocator() = default;
  // A walker over `text`'s line breaks (root locale), which keeps a reference
  // to `text`: it must outlive the walker. Null when none can be made. Any
  // thread.
  virtual std::unique_ptr<LineBreakIterator> CreateLineBreaks(const string16& text) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_TEXT_BREAK_LOCATOR_H_
