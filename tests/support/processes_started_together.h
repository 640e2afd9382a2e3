// Runs children that start at one moment, for tests of processes racing on
// the same files.
#ifndef VISTRAMA_TESTS_SUPPORT_PROCESSES_STARTED_TOGETHER_H_
#define VISTRAMA_TESTS_SUPPORT_PROCESSES_STARTED_TOGETHER_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace tesselo {
namespace testing_support {

// Forks `count` children that wait on one pipe and all go when the parent
// closes it; child i exits with body(i) (0 for success). Returns each child's
// exit status, -1 for one that could not be started or did not exit.
inline std::vector<int> RunProcessesTogether(int count, const std::function<int(int)>& body) {
  std::vector<int> statuses(count, -1);
  int start[2];
  if (pipe(start) != 0) return statuses;
  std::vector<pid_t> children(count, -1);
  for (int i = 0; i < count; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(90);  // released by the close
      _exit(body(i));
    }
  }
  close(start[0]);
  close(start[1]);  // all go
  for (int i = 0; i < count; ++i) {
    int status = 0;
    if (children[i] > 0 && waitpid(children[i], &status, 0) == children[i] && WIFEXITED(status))
      statuses[i] = WEXITSTATUS(status);
  }
  return statuses;
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_PROCESSES_STARTED_TOGETHER_H_
