// How one side of a helper session tells whether the other process lives.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_PEER_PROBE_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_PEER_PROBE_H_

#include <sys/types.h>

#include <memory>

namespace tesselo {

// Asked by a receiver before each batch of sends and while it waits: the
// session's objects are not touched for a peer known to be gone. Any thread.
class PeerProbe {
 public:
  virtual ~PeerProbe() = default;
  virtual bool IsAlive() = 0;
  // Ends a peer that broke the protocol (it holds a mutex too long, stopped
  // reading or answering). Called only after the session has stopped using
  // the shared objects, so the peer dying inside one cannot block this side.
  virtual void Kill() = 0;
};

// The engine's probe of its helper: a process file descriptor, which stays
// tied to that process even after its id is reused.
class PidfdPeerProbe : public PeerProbe {
 public:
  // Takes ownership of `pidfd`.
  explicit PidfdPeerProbe(int pidfd);
  // A probe of a child of this process, which it has not reaped yet (so the
  // id still names it); null when the kernel gives no descriptor.
  static std::unique_ptr<PidfdPeerProbe> ForChild(pid_t pid);
  ~PidfdPeerProbe() override;
  PidfdPeerProbe(const PidfdPeerProbe&) = delete;
  PidfdPeerProbe& operator=(const PidfdPeerProbe&) = delete;

  bool IsAlive() override;
  // SIGKILL.
  void Kill() override;

 private:
  const int pidfd_;
};

// The helper's probe of the engine: its parent process. A helper never kills
// the engine; Kill does nothing.
class ParentPeerProbe : public PeerProbe {
 public:
  // The parent this process has now.
  ParentPeerProbe();
  // `engine`, which started this process: when the parent now is another
  // (an engine that died before the helper looked is replaced by whichever
  // process adopts its orphans), the engine is already gone.
  explicit ParentPeerProbe(pid_t engine);
  ~ParentPeerProbe() override;
  ParentPeerProbe(const ParentPeerProbe&) = delete;
  ParentPeerProbe& operator=(const ParentPeerProbe&) = delete;

  bool IsAlive() override;
  void Kill() override {}

 private:
  const pid_t parent_;
  const int pidfd_;  // -1 when the kernel gave none: then getppid() is compared
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_PEER_PROBE_H_
