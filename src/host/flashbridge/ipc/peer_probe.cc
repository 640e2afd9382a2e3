#include "host/flashbridge/ipc/peer_probe.h"

#include <poll.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <unistd.h>

namespace tesselo {
namespace {

// A process descriptor becomes readable when its process has ended.
bool HasEnded(int pidfd) {
  pollfd entry = {pidfd, POLLIN, 0};
  return poll(&entry, 1, 0) != 0;
}

}  // namespace

PidfdPeerProbe::PidfdPeerProbe(int pidfd) : pidfd_(pidfd) {}

std::unique_ptr<PidfdPeerProbe> PidfdPeerProbe::ForChild(pid_t pid) {
  if (pid <= 0) return nullptr;
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) return nullptr;
  return std::make_unique<PidfdPeerProbe>(pidfd);
}

PidfdPeerProbe::~PidfdPeerProbe() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool PidfdPeerProbe::IsAlive() { return pidfd_ >= 0 && !HasEnded(pidfd_); }

void PidfdPeerProbe::Kill() {
  if (pidfd_ >= 0) pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
}

ParentPeerProbe::ParentPeerProbe() : parent_(getppid()), pidfd_(pidfd_open(parent_, 0)) {}

ParentPeerProbe::~ParentPeerProbe() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool ParentPeerProbe::IsAlive() {
  // An orphan is handed to another parent at once.
  if (parent_ <= 1 || getppid() != parent_) return false;
  return pidfd_ < 0 || !HasEnded(pidfd_);
}

}  // namespace tesselo
