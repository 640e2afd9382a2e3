// The six named objects of one helper session, open in one process, and the
// transport operations over them: the only ways records move.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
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
// The conditions take no lock (SharedWakeup) and the wake-up mutexes are
// only taken within a time limit, so a peer that dies holding one costs at
// most that limit. A queue's own lock is taken without a limit, so every
// queue call is made holding the wake-up mutex of that queue's reader: a
// peer that keeps to this and dies inside a queue call leaves that mutex
// taken, and the queue is not touched again. Only a peer that calls the
// queues without the mutex can leave a queue locked for a caller; a thread
// stuck so is abandoned by its owner, never joined, and the channel is
// shared so that it stays open under such a thread. The queue calls are made
// from one thread at a time (the receiver). Operations never throw.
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
  // names none), or a queue or condition is there but made for another
  // protocol.
  enum class OpenFailure { kNone, kMissing, kOtherGeometry };
  // The helper: opens the six; nothing unless all six open, the queues have
  // the geometry above and the conditions are of Create's making. Creates
  // and removes nothing. `failure`, when given, says why it gave nothing.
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
  // With the own mutex held, before the tests for work: what WaitOwn then
  // waits to see change.
  uint32_t OwnWakeCount();
  enum class WaitResult { kWoken, kTimedOut, kRelockFailed };
  // With the own mutex held: releases it, waits until the own condition was
  // notified after `seen` was read or `wait_for` has passed, then takes the
  // mutex again within `lock_timeout`; after kRelockFailed it is not held.
  WaitResult WaitOwn(uint32_t seen, Duration wait_for, Duration lock_timeout);
  // Notifies the own condition. Any thread; never blocks (the condition
  // takes no lock), so a peer that died anywhere cannot hold it up.
  void WakeOwn();

  // The process that made the session's objects (the engine's, on both
  // sides).
  pid_t engine_pid() const;

 private:
  struct Handles;
  HelperChannel(IpcSide side, std::string session_text, std::unique_ptr<Handles> handles);

  const IpcSide side_;
  const std::string sessionText_;
  const std::unique_ptr<Handles> handles_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_HELPER_CHANNEL_H_
