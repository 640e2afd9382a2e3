// Runs a test body without root's power to ignore file permissions.
#ifndef VISTRAMA_TESTS_SUPPORT_RUN_UNPRIVILEGED_H_
#define VISTRAMA_TESTS_SUPPORT_RUN_UNPRIVILEGED_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tesselo {
namespace testing_support {

// As root: in a child process switched to nobody; otherwise here. Returns
// the body's result as an exit status (0 when `body` returns 0), -1 when the
// child did not exit.
inline int RunUnprivileged(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_RUN_UNPRIVILEGED_H_
