/*
 * Sets up and runs the two-way record transport between the engine and the helper process: each
 * direction has a message queue, a wake-up mutex and a wake-up condition, all found by names
 * derived from the session text. Create makes the objects and Open attaches to them and checks
 * their geometry; both end in a Handles whose own and peer pointers are set by side, so the later
 * operations need no test of it. A send locks the mutex of the queue's reader, queues the record,
 * unlocks and notifies. The reader is meant to hold that mutex while it looks for work and to let
 * go of it inside WaitOwn.
 */
#include "host/flashbridge/ipc/helper_channel.h"

#include <optional>
#include <utility>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/interprocess_support.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/shared_wakeup.h"

namespace tesselo {

namespace bi = boost::interprocess;
using ipc_internal::DeadlineAfter;
using ipc_internal::OwnerOnly;
using ipc_internal::TimedWaitNoThrow;

namespace {

// Create makes both queues this deep and Open refuses another depth, so the two programs must be
// built with the same value. Once 256 records wait, a send gives kQueueFull.
constexpr size_t kQueueRecords = 256;

struct Names {
  // Indexed by the numeric value of SessionObject. NamesOf fills it in the order of
  // kSessionObjects, so that table has to list the objects in enum order.
  IpcName of[6];
};

// All or nothing: one name that cannot be built voids the set, so no caller works on only some of
// the objects.
std::optional<Names> NamesOf(std::string_view session_text) {
  std::optional<IpcName> names[6];
  for (size_t i = 0; i < 6; ++i) {
    names[i] = SessionObjectName(kSessionObjects[i], session_text);
    if (!names[i]) return std::nullopt;
  }
  return Names{{*names[0], *names[1], *names[2], *names[3], *names[4], *names[5]}};
}

const IpcName& NameOf(const Names& names, SessionObject object) {
  return names.of[static_cast<size_t>(object)];
}

// The results are ignored on purpose: a name with nothing behind it is the ordinary case before a
// first Create, and the Boost remove calls report it by returning false.
void RemoveAll(const Names& names) {
  bi::message_queue::remove(NameOf(names, SessionObject::kBridge2HelperQueue).c_str());
  bi::message_queue::remove(NameOf(names, SessionObject::kHelper2BridgeQueue).c_str());
  bi::named_mutex::remove(NameOf(names, SessionObject::kWakeupHelperMutex).c_str());
  bi::named_mutex::remove(NameOf(names, SessionObject::kWakeupBridgeMutex).c_str());
  SharedWakeup::Remove(NameOf(names, SessionObject::kWakeupHelperCondition));
  SharedWakeup::Remove(NameOf(names, SessionObject::kWakeupBridgeCondition));
}

}  // namespace

// The unique_ptrs own the objects under their system-wide names; the raw pointers below are
// aliases by role. Destroying a queue or mutex handle closes it in this process only, and its name
// lasts until RemoveAll.
struct HelperChannel::Handles {
  std::unique_ptr<bi::message_queue> bridge_to_helper;
  std::unique_ptr<bi::message_queue> helper_to_bridge;
  std::unique_ptr<bi::named_mutex> helper_mutex;
  std::unique_ptr<bi::named_mutex> bridge_mutex;
  std::unique_ptr<SharedWakeup> helper_condition;
  std::unique_ptr<SharedWakeup> bridge_condition;

  // The side's view.
  bi::message_queue* incoming = nullptr;
  bi::message_queue* outgoing = nullptr;
  bi::named_mutex* own_mutex = nullptr;
  bi::named_mutex* peer_mutex = nullptr;
  SharedWakeup* own_condition = nullptr;
  SharedWakeup* peer_condition = nullptr;

  // Run this after all six handles are filled, since it copies their raw pointers. The engine
  // reads helper_to_bridge under bridge_mutex, and the helper sees that same queue, mutex and
  // condition as outgoing and peer, so both sides pair a queue with its reader's mutex.
  void Assign(IpcSide side) {
    const bool engine = side == IpcSide::kEngine;
    incoming = engine ? helper_to_bridge.get() : bridge_to_helper.get();
    outgoing = engine ? bridge_to_helper.get() : helper_to_bridge.get();
    own_mutex = engine ? bridge_mutex.get() : helper_mutex.get();
    peer_mutex = engine ? helper_mutex.get() : bridge_mutex.get();
    own_condition = engine ? bridge_condition.get() : helper_condition.get();
    peer_condition = engine ? helper_condition.get() : bridge_condition.get();
  }
};

// Reached from Create and Open with all six handles filled; a missing one would become a null
// pointer that the operations dereference without a test.
HelperChannel::HelperChannel(IpcSide side, std::string session_text,
                             std::unique_ptr<Handles> handles)
    : side_(side), sessionText_(std::move(session_text)), handles_(std::move(handles)) {
  handles_->Assign(side_);
}

// Defaulted here because the header only declares Handles, and unique_ptr needs the whole type to
// delete it. The names stay in the system; RemoveNames is a separate step.
HelperChannel::~HelperChannel() = default;

std::shared_ptr<HelperChannel> HelperChannel::Create(std::string_view session_text) {
  const std::optional<Names> names = NamesOf(session_text);
  if (!names) return nullptr;
  // Whatever an earlier session that crashed left under these names.
  RemoveAll(*names);
  auto handles = std::make_unique<Handles>();
  try {
    const auto name = [&](SessionObject object) { return NameOf(*names, object).c_str(); };
    // create_only throws when the name still exists, so an object that RemoveAll could not clear
    // ends in the catch below instead of being shared.
    handles->bridge_to_helper = std::make_unique<bi::message_queue>(
        bi::create_only, name(SessionObject::kBridge2HelperQueue), kQueueRecords,
        kHelperMessageSize, OwnerOnly());
    handles->helper_to_bridge = std::make_unique<bi::message_queue>(
        bi::create_only, name(SessionObject::kHelper2BridgeQueue), kQueueRecords,
        kHelperMessageSize, OwnerOnly());
    handles->helper_mutex = std::make_unique<bi::named_mutex>(
        bi::create_only, name(SessionObject::kWakeupHelperMutex), OwnerOnly());
    handles->bridge_mutex = std::make_unique<bi::named_mutex>(
        bi::create_only, name(SessionObject::kWakeupBridgeMutex), OwnerOnly());
  } catch (const std::exception&) {
    // Closes whatever was made before the failure, then drops the names; handles not yet filled
    // are null and need no care.
    handles.reset();
    RemoveAll(*names);
    return nullptr;
  }
  // These report failure by a null result, so both are tried first and tested together.
  handles->helper_condition =
      SharedWakeup::Create(NameOf(*names, SessionObject::kWakeupHelperCondition));
  handles->bridge_condition =
      SharedWakeup::Create(NameOf(*names, SessionObject::kWakeupBridgeCondition));
  if (!handles->helper_condition || !handles->bridge_condition) {
    handles.reset();
    RemoveAll(*names);
    return nullptr;
  }
  // make_shared cannot reach the private constructor, hence the plain new.
  return std::shared_ptr<HelperChannel>(
      new HelperChannel(IpcSide::kEngine, std::string(session_text), std::move(handles)));
}

std::shared_ptr<HelperChannel> HelperChannel::Open(std::string_view session_text,
                                                   OpenFailure* failure) {
  // Gives the rest of the function a place to write, so it need not test the pointer again.
  OpenFailure ignored;
  if (failure == nullptr) failure = &ignored;
  *failure = OpenFailure::kMissing;
  const std::optional<Names> names = NamesOf(session_text);
  if (!names) return nullptr;
  auto handles = std::make_unique<Handles>();
  const auto name = [&](SessionObject object) { return NameOf(*names, object).c_str(); };
  // open_only throws when an object is absent. Whatever else stops the opening is also reported as
  // kMissing, the value set above.
  try {
    handles->bridge_to_helper = std::make_unique<bi::message_queue>(
        bi::open_only, name(SessionObject::kBridge2HelperQueue));
    handles->helper_to_bridge = std::make_unique<bi::message_queue>(
        bi::open_only, name(SessionObject::kHelper2BridgeQueue));
  } catch (const std::exception&) {
    return nullptr;
  }
  // Queues made for records of another size would overrun, or refuse, ours.
  for (const bi::message_queue* queue :
       {handles->bridge_to_helper.get(), handles->helper_to_bridge.get()}) {
    // Both directions depend on the size: try_send throws for a record above the queue's maximum,
    // and try_receive throws for a buffer below it.
    if (queue->get_max_msg_size() != kHelperMessageSize || queue->get_max_msg() != kQueueRecords) {
      *failure = OpenFailure::kOtherGeometry;
      return nullptr;
    }
  }
  try {
    handles->helper_mutex =
        std::make_unique<bi::named_mutex>(bi::open_only, name(SessionObject::kWakeupHelperMutex));
    handles->bridge_mutex =
        std::make_unique<bi::named_mutex>(bi::open_only, name(SessionObject::kWakeupBridgeMutex));
  } catch (const std::exception&) {
    return nullptr;
  }
  // Each pair holds the address of the handle to fill, so one loop body opens both conditions and
  // maps their failures alike.
  for (const auto& [object, condition] :
       {std::pair{SessionObject::kWakeupHelperCondition, &handles->helper_condition},
        std::pair{SessionObject::kWakeupBridgeCondition, &handles->bridge_condition}}) {
    SharedWakeup::OpenFailure why = SharedWakeup::OpenFailure::kNone;
    *condition = SharedWakeup::Open(NameOf(*names, object), &why);
    if (!*condition) {
      // Only a layout mismatch changes the answer; other reasons leave kMissing in place.
      if (why == SharedWakeup::OpenFailure::kOtherLayout) *failure = OpenFailure::kOtherGeometry;
      return nullptr;
    }
  }
  *failure = OpenFailure::kNone;
  return std::shared_ptr<HelperChannel>(
      new HelperChannel(IpcSide::kHelper, std::string(session_text), std::move(handles)));
}

void HelperChannel::RemoveNames(std::string_view session_text) {
  if (const std::optional<Names> names = NamesOf(session_text)) RemoveAll(*names);
}

namespace {

// The mutex and condition passed in must be those of the queue's reader. A timeout returns before
// the queue is touched.
ChannelResult Send(bi::named_mutex& mutex, bi::message_queue& queue, SharedWakeup& condition,
                   const HelperMessage& message, HelperChannel::Duration lock_timeout) {
  const auto deadline = DeadlineAfter(lock_timeout);
  if (!TimedWaitNoThrow([&] { return mutex.timed_lock(deadline); }))
    return ChannelResult::kPeerMutexTimeout;
  bool sent = false;
  bool failed = false;
  try {
    // Waiting for room here would hold the mutex the reader must retake before it can drain the
    // queue, so a full queue is reported at once.
    sent = queue.try_send(message.bytes().data(), kHelperMessageSize, PriorityOf(message.kind()));
  } catch (const std::exception&) {
    failed = true;
  }
  // Runs after a failed send too, or the reader would stay locked out.
  try {
    mutex.unlock();
  } catch (const std::exception&) {
    failed = true;
  }
  // Notifying after the unlock lets the woken reader take the mutex straight away. It also happens
  // when the unlock failed, so kLibraryError does not prove that the record was not queued.
  if (sent) condition.Notify();
  if (failed) return ChannelResult::kLibraryError;
  return sent ? ChannelResult::kDone : ChannelResult::kQueueFull;
}

}  // namespace

ChannelResult HelperChannel::SendToPeer(const HelperMessage& message, Duration lock_timeout) {
  return Send(*handles_->peer_mutex, *handles_->outgoing, *handles_->peer_condition, message,
              lock_timeout);
}

// Call it without the own mutex held: Send would otherwise wait for a lock its caller has, and
// give kPeerMutexTimeout although no peer is involved.
ChannelResult HelperChannel::SendToSelf(const HelperMessage& message, Duration lock_timeout) {
  return Send(*handles_->own_mutex, *handles_->incoming, *handles_->own_condition, message,
              lock_timeout);
}

// Takes no mutex itself; the caller holds the own one from LockOwn or WaitOwn.
ChannelResult HelperChannel::Receive(HelperMessage* message) {
  try {
    bi::message_queue::size_type received = 0;
    unsigned priority = 0;
    if (!handles_->incoming->try_receive(message->data(), kHelperMessageSize, received, priority))
      return ChannelResult::kEmpty;
    // The short record has already overwritten part of the message, so it is reset to zeros.
    // kEmpty then means one record was dropped, and others may still wait.
    if (received != kHelperMessageSize) {
      *message = HelperMessage();
      return ChannelResult::kEmpty;
    }
    return ChannelResult::kDone;
  } catch (const std::exception&) {
    return ChannelResult::kLibraryError;
  }
}

// On kLibraryError the output is left as the caller set it.
ChannelResult HelperChannel::HasIncoming(bool* has_incoming) {
  try {
    *has_incoming = handles_->incoming->get_num_msg() > 0;
    return ChannelResult::kDone;
  } catch (const std::exception&) {
    return ChannelResult::kLibraryError;
  }
}

bool HelperChannel::LockOwn(Duration timeout) {
  // An absolute deadline, fixed outside the lambda, keeps the total wait within the timeout
  // however often the lambda runs.
  const auto deadline = DeadlineAfter(timeout);
  return TimedWaitNoThrow([&] { return handles_->own_mutex->timed_lock(deadline); });
}

// A failed unlock is swallowed, so callers, WaitOwn included, carry on without being told.
void HelperChannel::UnlockOwn() {
  try {
    handles_->own_mutex->unlock();
  } catch (const std::exception&) {
  }
}

uint32_t HelperChannel::OwnWakeCount() { return handles_->own_condition->Count(); }

HelperChannel::WaitResult HelperChannel::WaitOwn(uint32_t seen, Duration wait_for,
                                                 Duration lock_timeout) {
  // A sender that takes the mutex after this releases it notifies after
  // `seen` was read, so its record is never slept through.
  UnlockOwn();
  // If `seen` is 7 and a sender notified between the unlock and this call, the count has already
  // moved off 7 and the wait ends at once.
  const bool woken = handles_->own_condition->WaitForChange(seen, wait_for);
  // A failed relock outranks the wake-up: the caller must then neither read the queue nor call
  // UnlockOwn.
  if (!LockOwn(lock_timeout)) return WaitResult::kRelockFailed;
  return woken ? WaitResult::kWoken : WaitResult::kTimedOut;
}

void HelperChannel::WakeOwn() { handles_->own_condition->Notify(); }

// Create makes both conditions in one process, so the bridge one can answer for the whole session.
pid_t HelperChannel::engine_pid() const { return handles_->bridge_condition->maker_pid(); }

}  // namespace tesselo
