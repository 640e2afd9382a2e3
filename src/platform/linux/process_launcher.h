// Starting a helper program of the desktop (xdg-open): with posix_spawn, the
// program looked up in PATH, never through a shell. Tests install a
// launcher that records the call instead (InstalledService).
#ifndef VISTRAMA_PLATFORM_LINUX_PROCESS_LAUNCHER_H_
#define VISTRAMA_PLATFORM_LINUX_PROCESS_LAUNCHER_H_

#include <string>
#include <vector>

#include "core/foundation/installed_service.h"

namespace tesselo {

// Any thread.
class ProcessLauncher : public InstalledService<ProcessLauncher> {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts argv[0] with the arguments and does not wait for it (a detached
  // thread reaps it). False when argv is empty or the program cannot be
  // started.
  virtual bool Launch(const std::vector<std::string>& argv) = 0;

  // The posix_spawn launcher.
  static ProcessLauncher* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_PROCESS_LAUNCHER_H_
