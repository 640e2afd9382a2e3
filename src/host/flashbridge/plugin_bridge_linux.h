// The bridge's Linux side: starting the helper with the interposer
// preloaded.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_LINUX_H_
#define VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_LINUX_H_

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/flashbridge/plugin_bridge.h"

namespace tesselo {

// The helper is started with posix_spawn from the receiver thread, with
// exactly the arguments [helper path, session text] and an environment of
// its own: a copy of this process's with LD_PRELOAD set to the interposer
// beside the helper (<helper's folder>/libtesselohelper.so). This process's
// environment never changes. The helper inherits only descriptors 0 to 2.
// A folder with a space or a colon is refused: ld.so splits LD_PRELOAD
// there and would run the helper without the interposer.
class PluginBridgeLinux : public PluginBridge {
 public:
  // Main thread.
  explicit PluginBridgeLinux(Options options);
  ~PluginBridgeLinux() override;

  // Any thread: the process id of the helper last started, -1 before.
  pid_t helper_pid() const { return helperPid_.load(); }

  // The environment entries and the interposer path for a helper at
  // `helper_path` (UTF-8): false for a path without a folder, or a folder
  // with a space or a colon.
  static bool HelperEnvironment(const std::string& helper_path,
                                const std::vector<std::string>& extra,
                                std::vector<std::string>* entries);

 protected:
  int LaunchHelperProcess(const string16& helper_path, const std::string& session_text,
                          pid_t* pid) override;

 private:
  std::atomic<pid_t> helperPid_{-1};
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_LINUX_H_
