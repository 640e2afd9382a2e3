/*
 * Creates the do-nothing fallback on first use and shares it afterwards.
 */
#include "core/foundation/shortcuts.h"

namespace tesselo {

Shortcuts* Shortcuts::Fallback() {
  static Shortcuts* const none = new Shortcuts;
  return none;
}

}  // namespace tesselo
