// States of a receiver: made, running (Start), ended (the loop left the
// shared objects), and for its owner stopped or abandoned (Stop).
// Invariants:
// - Only the loop thread calls the channel's queue operations and takes
//   the own mutex; other threads only notify the own condition, which
//   never blocks.
// - Once `ended` is set nothing is sent or queued; the peer is killed, when
//   it broke the protocol, only after that.
// - The delegate is called only by the loop thread, under delegateMutex,
//   and never after Stop returned.
#include "host/flashbridge/ipc/helper_receiver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/foundation/detached_thread.h"
#include "core/foundation/thread_check.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/ping_watchdog.h"

namespace tesselo {

const char* SessionEndName(SessionEnd end) {
  switch (end) {
    case SessionEnd::kStopped:
      return "stopped";
    case SessionEnd::kEndedByDelegate:
      return "ended by delegate";
    case SessionEnd::kQuit:
      return "quit";
    case SessionEnd::kPeerExited:
      return "peer exited";
    case SessionEnd::kPeerUnresponsive:
      return "peer unresponsive";
    case SessionEnd::kPeerHoldsMutex:
      return "peer holds mutex";
    case SessionEnd::kPeerNotReading:
      return "peer not reading";
    case SessionEnd::kLibraryError:
      return "library error";
  }
  return "";
}

namespace {

struct Outgoing {
  HelperMessage message;
  bool to_self = false;
};

bool BrokeTheProtocol(SessionEnd end) {
  return end == SessionEnd::kPeerUnresponsive || end == SessionEnd::kPeerHoldsMutex ||
         end == SessionEnd::kPeerNotReading || end == SessionEnd::kLibraryError;
}

bool IsForSide(int32_t kind, IpcSide side) {
  const HelperMessageDirection direction = DirectionOf(kind);
  if (direction == HelperMessageDirection::kEitherWay) return true;
  return direction == (side == IpcSide::kEngine ? HelperMessageDirection::kToEngine
                                                : HelperMessageDirection::kToHelper);
}

}  // namespace

struct HelperReceiver::Core {
  Core(std::shared_ptr<HelperChannel> channel_in, std::unique_ptr<PeerProbe> probe_in,
       Delegate* delegate_in, Options options_in)
      : channel(std::move(channel_in)),
        probe(std::move(probe_in)),
        options(options_in),
        delegate(delegate_in) {}

  const std::shared_ptr<HelperChannel> channel;
  const std::unique_ptr<PeerProbe> probe;
  const Options options;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Outgoing> outgoing;  // Guarded by mutex.
  bool stopRequested = false;     // Guarded by mutex.
  bool ended = false;             // Guarded by mutex.
  bool loopDone = false;          // Guarded by mutex.
  std::thread::id loopThread;     // Guarded by mutex.

  std::mutex delegateMutex;
  Delegate* delegate;  // Guarded by delegateMutex; null once given up on.

  std::atomic<int64_t> received{0};
  std::atomic<int64_t> dropped{0};
  std::atomic<int64_t> pingsAnswered{0};
  std::atomic<int64_t> pongsReceived{0};

  bool Queue(Outgoing item) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (ended || stopRequested) return false;
      outgoing.push_back(std::move(item));
    }
    // The loop tests for work after it read the condition's count, so this
    // reaches it whether it is waiting yet or not.
    channel->WakeOwn();
    return true;
  }

  bool StopRequested() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopRequested;
  }

  bool HasOutgoing() {
    std::lock_guard<std::mutex> lock(mutex);
    return !outgoing.empty();
  }

  template <class Call>
  void CallDelegate(Call call) {
    std::lock_guard<std::mutex> lock(delegateMutex);
    if (delegate != nullptr) call(*delegate);
  }

  // Step 2's dispatch; an end when the record ends the session.
  std::optional<SessionEnd> Dispatch(const HelperMessage& message, PingWatchdog* watchdog) {
    received.fetch_add(1);
    const int32_t kind = message.kind();
    if (!IsForSide(kind, channel->side()) || !IsWellFormed(message)) {
      dropped.fetch_add(1);
      return std::nullopt;
    }
    switch (kind) {
      case kMsgPing: {
        // Answered in step 4, with the own mutex released.
        std::lock_guard<std::mutex> lock(mutex);
        outgoing.push_front(Outgoing{MakeHeadOnlyMessage(kMsgPong), false});
        pingsAnswered.fetch_add(1);
        return std::nullopt;
      }
      case kMsgPong:
        watchdog->OnPong();
        pongsReceived.fetch_add(1);
        return std::nullopt;
      case kMsgQuit:
        return SessionEnd::kQuit;
      default:
        break;
    }
    bool known = true;
    bool go_on = true;
    if (IsAboutKnownInstance(kind)) {
      CallDelegate([&](Delegate& d) { known = d.KnowsInstance(message.instance_id()); });
    }
    if (!known) {
      dropped.fetch_add(1);
      return std::nullopt;
    }
    CallDelegate([&](Delegate& d) { go_on = d.OnMessage(message); });
    if (!go_on) return SessionEnd::kEndedByDelegate;
    return std::nullopt;
  }

  // Step 4: sends what is queued, with the ping the watchdog asks for.
  std::optional<SessionEnd> SendQueued(PingWatchdog* watchdog) {
    bool ping = false;
    if (watchdog != nullptr) {
      switch (watchdog->Tick(PingWatchdog::Clock::now())) {
        case PingWatchdog::Action::kExpired:
          return SessionEnd::kPeerUnresponsive;
        case PingWatchdog::Action::kSendPing:
          ping = true;
          break;
        case PingWatchdog::Action::kNone:
          break;
      }
    }
    std::deque<Outgoing> batch;
    {
      std::lock_guard<std::mutex> lock(mutex);
      batch.swap(outgoing);
    }
    if (ping) batch.push_back(Outgoing{MakeHeadOnlyMessage(kMsgPing), false});
    if (batch.empty()) return std::nullopt;
    if (!probe->IsAlive()) return SessionEnd::kPeerExited;
    for (const Outgoing& item : batch) {
      const ChannelResult result = item.to_self
                                       ? channel->SendToSelf(item.message, options.lock_timeout)
                                       : channel->SendToPeer(item.message, options.lock_timeout);
      switch (result) {
        case ChannelResult::kDone:
        case ChannelResult::kEmpty:
          break;
        case ChannelResult::kPeerMutexTimeout:
          return SessionEnd::kPeerHoldsMutex;
        case ChannelResult::kQueueFull:
          // The own queue full of the peer's records: this record is lost.
          if (item.to_self) break;
          return SessionEnd::kPeerNotReading;
        case ChannelResult::kLibraryError:
          return SessionEnd::kLibraryError;
      }
    }
    return std::nullopt;
  }

  // Runs steps 1 to 6 until the session ends.
  SessionEnd Loop() {
    PingWatchdog watchdog(options.watchdog_period, PingWatchdog::Clock::now());
    if (!channel->LockOwn(options.lock_timeout)) return SessionEnd::kPeerHoldsMutex;
    for (;;) {
      HelperMessage message;
      switch (channel->Receive(&message)) {
        case ChannelResult::kDone:
          if (auto end = Dispatch(message, &watchdog)) {
            channel->UnlockOwn();
            return *end;
          }
          break;
        case ChannelResult::kLibraryError:
          channel->UnlockOwn();
          return SessionEnd::kLibraryError;
        default:
          break;
      }
      if (StopRequested()) {
        channel->UnlockOwn();
        return SessionEnd::kStopped;
      }
      channel->UnlockOwn();
      if (auto end = SendQueued(&watchdog)) return *end;
      if (!channel->LockOwn(options.lock_timeout)) return SessionEnd::kPeerHoldsMutex;

      // Before the tests for work: a record or a wake after them changes it.
      const uint32_t seen = channel->OwnWakeCount();
      bool has_incoming = false;
      if (channel->HasIncoming(&has_incoming) != ChannelResult::kDone) {
        channel->UnlockOwn();
        return SessionEnd::kLibraryError;
      }
      if (has_incoming || HasOutgoing() || StopRequested()) continue;
      const auto until_tick = watchdog.next_tick() - PingWatchdog::Clock::now();
      const auto wait_for = std::max(Duration::zero(), std::min(options.wait_slice, until_tick));
      switch (channel->WaitOwn(seen, wait_for, options.lock_timeout)) {
        case HelperChannel::WaitResult::kWoken:
          break;
        case HelperChannel::WaitResult::kTimedOut:
          if (!probe->IsAlive()) {
            channel->UnlockOwn();
            return SessionEnd::kPeerExited;
          }
          break;
        case HelperChannel::WaitResult::kRelockFailed:
          return SessionEnd::kPeerHoldsMutex;
      }
    }
  }

  // A mutex still taken or a queue still full when the peer has died: it
  // died holding or filling it, and the session ended because it exited.
  SessionEnd PeerExitedIfGone(SessionEnd end) {
    if ((end == SessionEnd::kPeerHoldsMutex || end == SessionEnd::kPeerNotReading) &&
        !probe->IsAlive())
      return SessionEnd::kPeerExited;
    return end;
  }

  void Finish(SessionEnd end) {
    // A session ended by its owner or its delegate still sends what was
    // queued before.
    if (end == SessionEnd::kStopped || end == SessionEnd::kEndedByDelegate) {
      if (auto failed = SendQueued(nullptr)) end = *failed;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
      stopRequested = true;
      outgoing.clear();
    }
    // The session's objects are left alone from here on; the peer may die
    // inside one of them now without harm.
    if (BrokeTheProtocol(end) || (end == SessionEnd::kQuit && channel->side() == IpcSide::kEngine))
      probe->Kill();
    if (channel->side() == IpcSide::kEngine) HelperChannel::RemoveNames(channel->session_text());
    CallDelegate([&](Delegate& d) { d.OnSessionEnded(end); });
    std::lock_guard<std::mutex> lock(mutex);
    loopDone = true;
    changed.notify_all();
  }
};

HelperReceiver::HelperReceiver(std::shared_ptr<HelperChannel> channel,
                               std::unique_ptr<PeerProbe> probe, Delegate* delegate,
                               Options options)
    : core_(std::make_shared<Core>(std::move(channel), std::move(probe), delegate, options)) {}

HelperReceiver::HelperReceiver(std::shared_ptr<HelperChannel> channel,
                               std::unique_ptr<PeerProbe> probe, Delegate* delegate)
    : HelperReceiver(std::move(channel), std::move(probe), delegate, Options()) {}

HelperReceiver::~HelperReceiver() {
  if (started_ && !stopped_) Stop();
}

bool HelperReceiver::Start() {
  VISTRAMA_DCHECK(!started_);
  started_ = true;
  const std::shared_ptr<Core> core = core_;
  if (StartDetachedThread([core] { RunLoop(core); })) return true;
  // No loop: the session ends here, as the loop would have ended it.
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    core->stopRequested = true;
    core->ended = true;
    core->loopDone = true;
    core->changed.notify_all();
  }
  if (core->channel->side() == IpcSide::kEngine)
    HelperChannel::RemoveNames(core->channel->session_text());
  stopped_ = true;
  return false;
}

void HelperReceiver::RunLoop(const std::shared_ptr<Core>& core) {
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    core->loopThread = std::this_thread::get_id();
  }
  core->Finish(core->PeerExitedIfGone(core->Loop()));
}

bool HelperReceiver::Send(const HelperMessage& message) {
  return core_->Queue(Outgoing{message, false});
}

bool HelperReceiver::SendToSelf(const HelperMessage& message) {
  return core_->Queue(Outgoing{message, true});
}

HelperReceiver::StopResult HelperReceiver::Stop(Duration deadline) {
  if (stopped_ || !started_) return stopResult_;
  stopped_ = true;
  {
    std::unique_lock<std::mutex> lock(core_->mutex);
    VISTRAMA_DCHECK(core_->loopThread != std::this_thread::get_id());
    core_->stopRequested = true;
    core_->channel->WakeOwn();
    if (core_->changed.wait_for(lock, deadline, [&] { return core_->loopDone; })) {
      stopResult_ = StopResult::kStopped;
      return stopResult_;
    }
  }
  // The loop is stuck in the shared objects. It keeps the core; it only
  // loses the delegate.
  {
    std::lock_guard<std::mutex> lock(core_->delegateMutex);
    core_->delegate = nullptr;
  }
  if (core_->channel->side() == IpcSide::kEngine)
    HelperChannel::RemoveNames(core_->channel->session_text());
  stopResult_ = StopResult::kAbandoned;
  return stopResult_;
}

bool HelperReceiver::HasEnded() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->loopDone;
}

HelperReceiver::Counters HelperReceiver::counters() const {
  Counters counters;
  counters.received = core_->received.load();
  counters.dropped = core_->dropped.load();
  counters.pings_answered = core_->pingsAnswered.load();
  counters.pongs_received = core_->pongsReceived.load();
  return counters;
}

}  // namespace tesselo
