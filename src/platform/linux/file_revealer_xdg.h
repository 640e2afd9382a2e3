// Showing a file in the desktop's file manager: xdg-open on the folder that
// holds it.
#ifndef VISTRAMA_PLATFORM_LINUX_FILE_REVEALER_XDG_H_
#define VISTRAMA_PLATFORM_LINUX_FILE_REVEALER_XDG_H_

#include <string>

#include "core/foundation/file_revealer.h"

namespace tesselo {

// The folder holding `path` ("/a/b/c" gives "/a/b", "/a" gives "/"); trailing
// slashes are not part of the name. Empty unless the path is absolute.
std::string ContainingFolder(const std::string& path);

// Main thread only.
class FileRevealerXdg : public FileRevealer {
 public:
  // Only an absolute path in valid UTF-16 without a NUL that names an
  // existing file or folder: "xdg-open <folder holding it>" through the
  // installed ProcessLauncher.
  bool Reveal(const string16& path) override;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_FILE_REVEALER_XDG_H_
