// The text-break locator over ICU's line BreakIterator (root locale). ICU
// stays behind text_break_locator_icu.cc.
#ifndef VISTRAMA_PLATFORM_LINUX_TEXT_BREAK_LOCATOR_ICU_H_
#define VISTRAMA_PLATFORM_LINUX_TEXT_BREAK_LOCATOR_ICU_H_

#include <memory>

#include "core/foundation/text_break_locator.h"

namespace tesselo {

// Each walker has its own ICU iterator; a finished one is kept for the next
// walker of its thread. Any thread.
class TextBreakLocatorIcu : public TextBreakLocator {
 public:
  std::unique_ptr<LineBreakIterator> CreateLineBreaks(const string16& text) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_TEXT_BREAK_LOCATOR_ICU_H_
