// The count a child program prints on its standard output, one number a
// line as it goes: the kill tests read it from a pipe up to a point, kill the
// child, then read what it printed before it died.
#ifndef VISTRAMA_TESTS_SUPPORT_PRINTED_COUNT_H_
#define VISTRAMA_TESTS_SUPPORT_PRINTED_COUNT_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tesselo {

class PrintedCount {
 public:
  explicit PrintedCount(int fd) : fd_(fd) {}

  // Reads until the count reaches `wanted` or the pipe ends.
  void ReadUntil(int wanted) {
    while (count_ < wanted && ReadSome()) {
    }
  }
  // Reads until the pipe ends.
  void ReadToEnd() {
    while (ReadSome()) {
    }
  }
  // Kills `child` at once, reaps it, reads what it printed before it died
  // and closes the pipe; the child's wait status.
  int KillAndReadToEnd(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ReadToEnd();
    close(fd_);
    return status;
  }
  // The number on the last whole line read; 0 before any.
  int count() const { return count_; }

 private:
  bool ReadSome() {
    char buffer[256];
    const ssize_t got = read(fd_, buffer, sizeof(buffer));
    if (got <= 0) return false;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        if (!pending_.empty()) count_ = std::stoi(pending_);
        pending_.clear();
      } else {
        pending_ += buffer[i];
      }
    }
    return true;
  }

  int fd_;
  int count_ = 0;
  std::string pending_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_PRINTED_COUNT_H_
