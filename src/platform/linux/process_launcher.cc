/*
 * Starts a helper program with posix_spawnp and leaves a detached thread to collect its exit
 * status, so Launch returns at once and the ended child does not linger as a zombie.
 */
#include "platform/linux/process_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tesselo {

namespace {

class SpawnLauncher : public ProcessLauncher {
 public:
  bool Launch(const std::vector<std::string>& argv) override {
    if (argv.empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // The pointers borrow argv's strings, which outlive the spawn call; the null ends the list.
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
};

}  // namespace

ProcessLauncher* ProcessLauncher::Fallback() {
  // Never deleted, so the pointer stays good during static destruction.
  static SpawnLauncher* const launcher = new SpawnLauncher;
  return launcher;
}

}  // namespace tesselo
