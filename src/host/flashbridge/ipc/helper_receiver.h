// The receiver of one side of a helper session: its loop, its sends, its
// watchdog, and what it does when the peer dies or misbehaves.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_RECEIVER_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_RECEIVER_H_

#include <chrono>
#include <cstdint>
#include <memory>

#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message.h"
#include "host/flashbridge/ipc/peer_probe.h"

namespace tesselo {

// Why a session ended.
enum class SessionEnd {
  kStopped,           // Stop()
  kEndedByDelegate,   // the delegate's OnMessage answered false
  kQuit,              // kMsgQuit came (on the engine's side the helper is then killed)
  kPeerExited,        // the probe found the peer gone
  kPeerUnresponsive,  // a ping went a whole watchdog period unanswered
  kPeerHoldsMutex,    // a wake-up mutex was not free within the lock timeout (peer alive)
  kPeerNotReading,    // the peer's queue was full (peer alive)
  kLibraryError,      // the interprocess library failed
};
const char* SessionEndName(SessionEnd end);

// Runs the receiver loop on a thread of its own, and is the only user of the
// session's shared objects in this process (other threads only notify the
// own condition, which never blocks):
//   1. lock the own wake-up mutex; it stays locked except in 4 and 5;
//   2. take one record, if there is one, and dispatch it;
//   3. end when the dispatch or Stop says so;
//   4. unlock, send what is queued (pongs, pings, records given to Send)
//      once the probe says the peer lives, lock again;
//   5. with no record and nothing to send, wait on the own condition for at
//      most one wait slice (a lost notification only delays), then go to 2.
// Nothing is ever sent holding the own mutex, so two sides answering each
// other's pings cannot wait on each other. A wake-up mutex not free within
// the lock timeout, a full peer queue or an unanswered ping mark the peer
// broken: the session ends, its objects are not touched again, and only
// then is the peer killed (PeerProbe::Kill). A peer found dead ends the
// session the same way. On the engine's side the six names are removed when
// the session ends.
//
// The wake-up mutexes are taken within the lock timeout and the conditions
// take no lock, so a peer that keeps to the protocol and dies anywhere ends
// the session within that timeout or the next wait slice. The queues' own
// locks are taken without a limit (see HelperChannel): only a peer that
// calls the queues without the mutexes can leave one taken. A thread stuck
// so is not joined: Stop gives up on it at its deadline, and
// the thread keeps the channel, the probe and its own state alive for as
// long as it lives, so nothing is freed under it.
class HelperReceiver {
 public:
  using Duration = std::chrono::steady_clock::duration;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The receiver's thread, own mutex held, so keep it short; never call
    // Stop from here. Only records of this side's kinds that decode
    // (IsWellFormed) and name a known instance; pings, pongs and kMsgQuit
    // are handled by the receiver. False ends the session (records already
    // given to Send still go out first).
    virtual bool OnMessage(const HelperMessage& message) = 0;
    // The receiver's thread: whether `instance_id` names an instance of this
    // side. Records about another (IsAboutKnownInstance) are dropped.
    virtual bool KnowsInstance(int32_t instance_id) { return true; }
    // The receiver's thread, once, after the loop has left the shared
    // objects (and, on the engine's side, removed their names). Not called
    // when Stop gave up on the thread.
    virtual void OnSessionEnded(SessionEnd end) {}
  };

  struct Options {
    Duration watchdog_period = std::chrono::seconds(30);
    // For every wake-up mutex.
    Duration lock_timeout = std::chrono::seconds(1);
    // The longest wait between two tests for records, the peer's life and
    // the watchdog.
    Duration wait_slice = std::chrono::milliseconds(200);
  };

  struct Counters {
    int64_t received = 0;  // records taken from the queue
    int64_t dropped = 0;   // of those: unknown or foreign kinds, refused fields, unknown instances
    int64_t pings_answered = 0;
    int64_t pongs_received = 0;
  };

  // `delegate` is kept as a raw pointer; the caller keeps it alive until
  // Stop has returned (or, when Start failed, until then).
  HelperReceiver(std::shared_ptr<HelperChannel> channel, std::unique_ptr<PeerProbe> probe,
                 Delegate* delegate, Options options);
  HelperReceiver(std::shared_ptr<HelperChannel> channel, std::unique_ptr<PeerProbe> probe,
                 Delegate* delegate);
  // Stops with the default deadline when Stop was not called.
  ~HelperReceiver();
  HelperReceiver(const HelperReceiver&) = delete;
  HelperReceiver& operator=(const HelperReceiver&) = delete;

  // Starts the receiver thread; false when it could not be
  // started (the session is then ended, names removed on the engine's side).
  // The owning thread, once.
  bool Start();

  // Any thread, the delegate's included. Queues `message` for the peer; it
  // goes out in the loop's next step 4. False once the session ended.
  bool Send(const HelperMessage& message);
  // The same, through the own queue, for this side's receiver to meet.
  bool SendToSelf(const HelperMessage& message);

  enum class StopResult { kStopped, kAbandoned };
  // The owning thread, never the delegate's. Asks the loop to end (it still
  // sends what is queued) and waits up to `deadline` for it. kAbandoned: the
  // thread is stuck inside the shared objects; it is left running, will
  // never call the delegate again, and the engine's names are removed
  // anyway. Later calls answer the first one's result at once.
  StopResult Stop(Duration deadline = std::chrono::seconds(3));

  // Any thread. True once the loop has ended.
  bool HasEnded() const;
  Counters counters() const;

 private:
  struct Core;
  static void RunLoop(const std::shared_ptr<Core>& core);

  std::shared_ptr<Core> core_;
  bool started_ = false;
  bool stopped_ = false;
  StopResult stopResult_ = StopResult::kStopped;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_RECEIVER_H_
