// Showing a local file in the desktop's file manager: a platform service
// (InstalledService); without one nothing is shown.
#ifndef VISTRAMA_CORE_FOUNDATION_FILE_REVEALER_H_
#define VISTRAMA_CORE_FOUNDATION_FILE_REVEALER_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only.
class FileRevealer : public InstalledService<FileRevealer> {
 public:
  virtual ~FileRevealer() = default;
  // Shows the file manager on the folder holding `path` (absolute, existing).
  // False when nothing was started.
  virtual bool Reveal(const string16& path) = 0;
};

// Through the installed revealer; false without one.
bool RevealInFinder(const string16& path);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FILE_REVEALER_H_
