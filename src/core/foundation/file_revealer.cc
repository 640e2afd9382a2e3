/*
 * Passes a reveal request to the installed FileRevealer, on the main thread, and answers false
 * without one.
 */
#include "core/foundation/file_revealer.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

bool RevealInFinder(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FileRevealer* revealer = FileRevealer::Get();
  return revealer != nullptr && revealer->Reveal(path);
}

}  // namespace tesselo
