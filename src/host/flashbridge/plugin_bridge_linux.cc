/*
 * Starts the helper process for the bridge and hands back a descriptor that tracks it.
 * HelperEnvironment turns the helper's path into an environment block, LaunchHelperProcess spawns
 * with that block, and a pidfd opened on the new child becomes the return value. The child's id is
 * published to other threads through the atomic helperPid_ only once every step has succeeded.
 */
#include "host/flashbridge/plugin_bridge_linux.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/foundation/path_util.h"
#include "core/foundation/utf.h"

extern char** environ;

namespace tesselo {

PluginBridge* PluginBridge::Instance() {
  static PluginBridge* const bridge = new PluginBridgeLinux(Options());
  return bridge;
}

PluginBridgeLinux::PluginBridgeLinux(Options options) : PluginBridge(std::move(options)) {}

PluginBridgeLinux::~PluginBridgeLinux() = default;

bool PluginBridgeLinux::HelperEnvironment(const std::string& helper_path,
                                          const std::vector<std::string>& extra,
                                          std::vector<std::string>* entries) {
  const size_t slash = helper_path.rfind('/');
  // "/opt/t/helper" gives the folder "/opt/t"; "helper" and "/helper" leave no folder to name and
  // are refused.
  if (slash == std::string::npos || slash == 0) return false;
  const std::string folder = helper_path.substr(0, slash);
  if (folder.find_first_of(" :") != std::string::npos) return false;
  entries->clear();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An inherited preload is dropped so that it cannot compete with the entry added below. The
    // "=" in the prefix keeps a variable whose name is merely longer.
    if (text.rfind("LD_PRELOAD=", 0) == 0) continue;
    entries->push_back(text);
  }
  entries->push_back("LD_PRELOAD=" + folder + "/libtesselohelper.so");
  for (const std::string& entry : extra) entries->push_back(entry);
  return true;
}

int PluginBridgeLinux::LaunchHelperProcess(const string16& helper_path,
                                           const std::string& session_text, pid_t* pid) {
  *pid = -1;
  std::string path;
  if (!ConvertUtf16ToUtf8(helper_path, &path)) return -1;
  std::vector<std::string> environment;
  if (!HelperEnvironment(path, options().helper_environment, &environment)) return -1;
  std::vector<char*> envp;
  // These pointers borrow from `environment`, which must stay unchanged until posix_spawn returns.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string session = session_text;
  char* argv[] = {path.data(), session.data(), nullptr};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Databases, sockets and the display connection stay the engine's.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  // A helper that cannot be executed is an error here (the C library
  // reaps such a child).
  const int result = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return -1;
  // Not reaped yet, so the id still names the child.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0u));
  if (pidfd < 0) {
    // Without a pidfd the caller could not follow the child, so it is killed and reaped here,
    // leaving neither a running helper nor a zombie. The wait is repeated when a signal interrupts
    // it.
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  *pid = child;
  helperPid_.store(child);
  return pidfd;
}

}  // namespace tesselo
