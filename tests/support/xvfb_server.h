// An Xvfb server for one test, on a display number the server picks itself.
#ifndef VISTRAMA_TESTS_SUPPORT_XVFB_SERVER_H_
#define VISTRAMA_TESTS_SUPPORT_XVFB_SERVER_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tesselo {
namespace testing_support {

// An Xvfb server for the test's lifetime. -displayfd makes the server pick a
// free display and say which once it accepts connections; -noreset keeps it
// accepting them when its last client goes.
class XvfbServer {
 public:
  bool Start(std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "pipe";
      return false;
    }
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",        "-displayfd", fd_text, "-screen", "0",
                                     "1280x800x24", "-nolisten",  "tcp",   "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Not the test's own output: a server left behind by a test that aborts
    // would hold a pipe reading it open.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      *why = "Xvfb is not installed";
      return false;
    }
    // Wait (up to 20 s) for the display number, which ends with a newline.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buffer[16];
      const ssize_t n = read(fds[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      *why = "Xvfb did not start";
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  ~XvfbServer() { Stop(); }

  // Ends the server now (a test of a lost connection); waits for it to go.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_XVFB_SERVER_H_
