// Runs a program of the build as a second process and collects what it
// prints and how it ends (RunChild), or keeps it running beside the test and
// talks to it line by line (RunningChild).
#ifndef VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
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

// Arguments or environment entries as the NULL-terminated array exec takes;
// valid while `strings` is.
inline std::vector<char*> ExecArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (std::string& entry : strings) array.push_back(entry.data());
  array.push_back(nullptr);
  return array;
}

// Runs argv[0] (a path) with the arguments and exactly the environment
// `env_entries` ("NAME=value", nothing of this process's), in `folder` when
// not empty, and waits for it. Standard input is /dev/null.
inline ChildResult RunChildWithEnvironment(const std::vector<std::string>& argv,
                                           std::vector<std::string> env_entries,
                                           const std::string& folder = "") {
  ChildResult result;
  std::vector<char*> envp = ExecArray(env_entries);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = ExecArray(args);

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

// A program of the build running beside the test: the test writes lines to
// its standard input and reads lines of its standard output, each read with a
// deadline; standard error goes to the test's. The child is killed and
// reaped, if it still runs, when the object goes.
class RunningChild {
 public:
  // Null when the program could not be started.
  static std::unique_ptr<RunningChild> Start(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> env_entries = MergedEnvironment(env);
    std::vector<char*> envp = ExecArray(env_entries);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = ExecArray(args);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]);
      close(out[0]);
      return nullptr;
    }
    return std::unique_ptr<RunningChild>(new RunningChild(pid, in[1], out[0]));
  }

  ~RunningChild() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(60));
    }
    CloseInput();
    if (output_ >= 0) close(output_);
    if (pidfd_ >= 0) close(pidfd_);
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  pid_t pid() const { return pid_; }

  bool WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = write(input_, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }
  // End of input for the child.
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

  // The next line the child printed, without its newline; nothing when it
  // ended its output or printed no whole line before `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || output_ < 0) return std::nullopt;
      pollfd entry = {output_, POLLIN, 0};
      const int ready = poll(&entry, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t got = read(output_, buffer, sizeof(buffer));
      if (got <= 0) {
        close(output_);
        output_ = -1;
        continue;
      }
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

  void Kill(int signal_number) {
    if (!reaped_) kill(pid_, signal_number);
  }

  // How the child ended, once it ends within `timeout`: its exit status, or
  // -1 after a signal; nothing when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    if (reaped_) return status_;
    if (pidfd_ >= 0) {
      pollfd entry = {pidfd_, POLLIN, 0};
      int ready;
      do {
        ready = poll(&entry, 1, static_cast<int>(timeout.count()));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) return std::nullopt;
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    reaped_ = true;
    signaled_ = WIFSIGNALED(status);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  // After Wait: whether a signal ended it.
  bool signaled() const { return signaled_; }

 private:
  RunningChild(pid_t pid, int input, int output)
      : pid_(pid),
        input_(input),
        output_(output),
        pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0u))) {}

  const pid_t pid_;
  int input_;
  int output_;
  const int pidfd_;
  std::string pending_;
  bool reaped_ = false;
  bool signaled_ = false;
  int status_ = -1;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_CHILD_PROCESS_H_
