// The six named objects of one helper session, open in one process, and the
// transport operations over them: the only ways records move.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "host/flashbridge/ipc/helper_message.h"

namespace tesselo {

enum class IpcSide { kEngine, kHelper };

// What a transport operation came to.
enum class ChannelResult {
  kDone,
  kEmpty,             // Receive: no record waits
  kPeerMutexTimeout,  // a wake-up mutex was not free within the time given
  kQueueFull,         // the record was not queued
  kLibraryError,      // the interprocess library failed
};

// Per side: the own objects are the side's wake-up mutex and condition and
// its incoming queue (the engine's are WakeupBridgeMutex,
// WakeupBridgeCondition and Helper2BridgeMessageQueue), the peer's the other
// three.
//
// None of the named objects survives its holder's death cleanly: a peer
// killed inside a queue call can leave the queue's own lock taken for ever,
// and every queue call takes that lock without a time limit. So a channel is
// used from one thread at a time per object kind (the receiver, and its
// waker for the own condition), and a thread stuck in it is abandoned by its
// owner, never joined; the channel is shared so that it stays open under
// such a thread. Operations never throw.
class HelperChannel {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // The engine: removes any object left under each of the six names, then
  // creates each create-only with mode 0600 (the queues 256 records of
  // kHelperMessageSize bytes). Nothing when the session text is not valid or
  // any object cannot be made, one still present after its removal included;
  // the names it made are then removed again.
  static std::shared_ptr<HelperChannel> Create(std::string_view session_text);
  // Why Open gave nothing: an object of the six is not there (or the text
  // names none), or a queue is there but made for other records.
  enum class OpenFailure { kNone, kMissing, kOtherGeometry };
  // The helper: opens the six; nothing unless all six open and the queues
  // have the geometry above. Creates and removes nothing. `failure`, when
  // given, says why it gave nothing.
  static std::shared_ptr<HelperChannel> Open(std::string_view session_text,
                                             OpenFailure* failure = nullptr);
  // Removes the six names from the system. Open handles, here or in the
  // peer, stay usable; nothing can open the names again.
  static void RemoveNames(std::string_view session_text);

  ~HelperChannel();
  HelperChannel(const HelperChannel&) = delete;
  HelperChannel& operator=(const HelperChannel&) = delete;

  IpcSide side() const { return side_; }
  const std::string& session_text() const { return sessionText_; }

  // Lock the peer's wake-up mutex (within `lock_timeout`), put the whole
  // record into the peer's queue with PriorityOf(kind) without waiting for
  // room, unlock, notify the peer's condition. Never call it holding the own
  // mutex: two sides sending to each other so would wait on each other.
  ChannelResult SendToPeer(const HelperMessage& message, Duration lock_timeout);
  // The same with the own mutex, queue and condition: the side's receiver
  // meets the record as if the peer had sent it.
  ChannelResult SendToSelf(const HelperMessage& message, Duration lock_timeout);
  // Takes one record from the own queue without waiting, the highest
  // priority first, in sending order within one priority. A record of
  // another size is taken and dropped (kEmpty).
  ChannelResult Receive(HelperMessage* message);
  // Whether the own queue holds a record (under the queue's own lock).
  ChannelResult HasIncoming(bool* has_incoming);

  // The own wake-up mutex, held by the side's receiver.
  bool LockOwn(Duration timeout);
  void UnlockOwn();
  enum class WaitResult { kWoken, kTimedOut, kRelockFailed, kLibraryError };
  // With the own mutex held: waits on the own condition until notified or
  // `wait_for` has passed (the wait releases the mutex), then takes the
  // mutex again within `lock_timeout`; after kRelockFailed or kLibraryError
  // the mutex is not held.
  WaitResult WaitOwn(Duration wait_for, Duration lock_timeout);
  // Takes and releases the own mutex (within `lock_timeout`, else goes on),
  // then notifies the own condition, so a receiver about to sleep cannot
  // miss the call. False when the library failed.
  bool WakeOwn(Duration lock_timeout);

 private:
  struct Handles;
  HelperChannel(IpcSide side, std::string session_text, std::unique_ptr<Handles> handles);

  const IpcSide side_;
  const std::string sessionText_;
  const std::unique_ptr<Handles> handles_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_
