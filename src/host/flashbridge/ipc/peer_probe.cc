#include "host/flashbridge/ipc/peer_probe.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tesselo {
namespace {

// Through the system calls: this C library's <sys/pidfd.h> declares them
// without C linkage.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int SendSignal(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0u));
}

// A process descriptor becomes readable when its process has ended.
bool HasEnded(int pidfd) {
  pollfd entry = {pidfd, POLLIN, 0};
  return poll(&entry, 1, 0) != 0;
}

}  // namespace

PidfdPeerProbe::PidfdPeerProbe(int pidfd) : pidfd_(pidfd) {}

std::unique_ptr<PidfdPeerProbe> PidfdPeerProbe::ForChild(pid_t pid) {
  if (pid <= 0) return nullptr;
  const int pidfd = OpenPidfd(pid);
  if (pidfd < 0) return nullptr;
  return std::make_unique<PidfdPeerProbe>(pidfd);
}

PidfdPeerProbe::~PidfdPeerProbe() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool PidfdPeerProbe::IsAlive() { return pidfd_ >= 0 && !HasEnded(pidfd_); }

void PidfdPeerProbe::Kill() {
  if (pidfd_ >= 0) SendSignal(pidfd_, SIGKILL);
}

ParentPeerProbe::ParentPeerProbe() : ParentPeerProbe(getppid()) {}

ParentPeerProbe::ParentPeerProbe(pid_t engine)
    : parent_(engine), pidfd_(engine > 1 ? OpenPidfd(engine) : -1) {}

ParentPeerProbe::~ParentPeerProbe() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool ParentPeerProbe::IsAlive() {
  // An orphan is handed to another parent at once.
  if (parent_ <= 1 || getppid() != parent_) return false;
  return pidfd_ < 0 || !HasEnded(pidfd_);
}

}  // namespace tesselo
