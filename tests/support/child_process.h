// Runs a program of the build as a second process and collects what it
// prints and how it ends.
#ifndef VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tesselo {
namespace testing_support {

struct ChildResult {
  // The exit status; -1 when the program could not start or did not exit
  // (a signal).
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The environment of this process with `env` set over it (an empty value
// unsets the name), as "NAME=value" entries.
inline std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) merged[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      merged.erase(name);
    } else {
      merged[name] = value;
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
  return entries;
}

// Runs argv[0] (a path) with the arguments and exactly the environment
// `env_entries` ("NAME=value", nothing of this process's), in `folder` when
// not empty, and waits for it. Standard input is /dev/null.
inline ChildResult RunChildWithEnvironment(const std::vector<std::string>& argv,
                                           std::vector<std::string> env_entries,
                                           const std::string& folder = "") {
  ChildResult result;
  std::vector<char*> envp;
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  // Both pipes drained together: a child filling one while the other is
  // read would block for ever.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = rc == 0 ? 2 : 0;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (rc != 0) return result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Runs argv[0] as RunChildWithEnvironment does, with the environment of this
// process with `env` set over it (an empty value unsets the name).
inline ChildResult RunChild(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env = {},
                            const std::string& folder = "") {
  return RunChildWithEnvironment(argv, MergedEnvironment(env), folder);
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_
