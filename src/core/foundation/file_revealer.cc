#include "core/foundation/file_revealer.h"

namespace tesselo {

bool RevealInFinder(const string16& path) {
  FileRevealer* revealer = FileRevealer::Get();
  return revealer != nullptr && revealer->Reveal(path);
}

}  // namespace tesselo
