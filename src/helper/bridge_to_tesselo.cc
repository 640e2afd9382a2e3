// States of a run: opening, looping (the main thread passes over handed-over
// records and queued tasks), ending (queue stopped, the end announced unless
// the engine said quit), closed.
// Invariants:
// - Every send happens on the main thread, through the receiver, which
//   never sends holding this side's wake-up mutex.
// - The process leaves only through Run's return: no thread but the main
//   one ends it, so nothing exits under a lock.
// - Once the loop has stopped no outgoing task is queued or run.
#include "helper/bridge_to_tesselo.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "helper/npapi_instance_linux.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/peer_probe.h"
#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {
namespace {

// An end without a case of its own, including one added to SessionEnd later, is reported as
// kEngineGone.
BridgeToTesselo::RunResult ResultOf(SessionEnd end) {
  switch (end) {
    case SessionEnd::kQuit:
      return BridgeToTesselo::RunResult::kQuit;
    case SessionEnd::kPeerUnresponsive:
      return BridgeToTesselo::RunResult::kEngineUnresponsive;
    case SessionEnd::kLibraryError:
      return BridgeToTesselo::RunResult::kInterprocessError;
    default:
      return BridgeToTesselo::RunResult::kEngineGone;
  }
}

// An empty hook selects hosted instances. The hook has no lock, yet DoCreateInstance and
// OnStreamStart read it on the task thread, so it has to be set before a run starts.
BridgeToTesselo::BareInstanceHook& BareHook() {
  static BridgeToTesselo::BareInstanceHook hook;
  return hook;
}

}  // namespace

void BridgeToTesselo::SetBareInstanceHook(BareInstanceHook hook) { BareHook() = std::move(hook); }

// Called on the task thread, while Run writes streamSession_ on the main thread, hence the locked
// copy. on_finished only queues its message, because sending belongs to the main thread. It
// captures this, so the bridge must outlive its streams.
NPAPIStream::Environment BridgeToTesselo::StreamEnvironment() {
  NPAPIStream::Environment environment;
  environment.queue = queue_;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    environment.session_text = streamSession_;
  }
  environment.on_finished = [this](int32_t stream_id) {
    QueueOutgoing([this, stream_id] { SendToBridge(EncodeStreamFinished(stream_id)); });
  };
  return environment;
}

// The results without a case, such as kQuit, kShutdown, kEngineGone and kNoSession, all leave with
// status 0.
int ExitStatusFor(BridgeToTesselo::RunResult result) {
  switch (result) {
    case BridgeToTesselo::RunResult::kEngineUnresponsive:
      return kHelperExitUnresponsiveEngine;
    case BridgeToTesselo::RunResult::kInterprocessError:
      return kHelperExitInterprocessError;
    default:
      return 0;
  }
}

// The options count only on the first call; later calls get the same bridge whatever they pass.
BridgeToTesselo* BridgeToTesselo::Instance(Options options) {
  static BridgeToTesselo* const bridge =
      new BridgeToTesselo(ThreadQueueHelperLinux::Instance(), options);
  return bridge;
}

// The descriptor must not block: both drain loops in WaitForWake read until a read fails. A failed
// eventfd leaves a negative value here, which Run turns into kInterprocessError.
BridgeToTesselo::BridgeToTesselo(ThreadQueueHelper* queue, Options options)
    : queue_(queue), options_(options), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The receiver goes before the descriptor, because OnMessage and OnSessionEnded write to wakeFd_
// through Wake.
BridgeToTesselo::~BridgeToTesselo() {
  receiver_.reset();
  if (wakeFd_ >= 0) close(wakeFd_);
}

BridgeToTesselo::RunResult BridgeToTesselo::Run(std::string_view session_text) {
  sessionText_ = std::string(session_text);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    streamSession_ = sessionText_;
  }
  if (!IsValidSessionText(session_text)) return RunResult::kNoSession;
  HelperChannel::OpenFailure failure = HelperChannel::OpenFailure::kNone;
  std::shared_ptr<HelperChannel> channel = HelperChannel::Open(session_text, &failure);
  if (!channel) {
    return failure == HelperChannel::OpenFailure::kOtherGeometry ? RunResult::kInterprocessError
                                                                 : RunResult::kNoSession;
  }
  receiver_ = std::make_unique<HelperReceiver>(
      std::move(channel), std::make_unique<ParentPeerProbe>(), this, options_.receiver);
  if (wakeFd_ < 0 || !receiver_->Start()) return RunResult::kInterprocessError;

  RunLoop();

  // On kMsgShutdown or a session end RunLoop returns before its own flush, so answers may still be
  // waiting here.
  FlushOutgoing();
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    // Closing and clearing under one lock lets no task slip in between. What instances queue while
    // they are destroyed in the queue's last pass is dropped by QueueOutgoing.
    outgoingClosed_ = true;
    outgoing_.clear();
  }
  // Must precede receiver_->Stop() and follow the closing above: tasks still running here may call
  // QueueOutgoing, which by now discards their messages instead of leaving them unsent in the
  // list.
  queue_->Stop();
  std::optional<SessionEnd> end;
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    end = ended_;
  }
  // A session end recorded at any time up to here wins over kMsgShutdown. The exit notice is sent
  // only when no end was recorded, since otherwise the session is already over.
  RunResult result = RunResult::kShutdown;
  if (end) {
    result = ResultOf(*end);
  } else {
    receiver_->Send(MakeHeadOnlyMessage(kMsgHelperExiting));
  }
  receiver_->Stop();
  return result;
}

void BridgeToTesselo::RunLoop() {
  while (!stop_) {
    WaitForWake();
    std::deque<HelperMessage> records;
    bool ended = false;
    {
      // Records and the end are taken in one lock, so records that arrived before the end are
      // still dispatched before the loop leaves. Swapping keeps the lock short and lets OnMessage
      // add more during dispatch.
      std::lock_guard<std::mutex> lock(inboxMutex_);
      records.swap(incoming_);
      ended = ended_.has_value();
    }
    for (const HelperMessage& record : records) {
      Dispatch(record);
      // Records behind kMsgShutdown in the same batch are dropped.
      if (stop_) return;
    }
    if (ended) return;
    FlushOutgoing();
  }
}

// Returns at once when something is pending, else sleeps until a wake-up or for one slice.
// Producers fill the inbox before they write to the descriptor, and RunLoop looks at the inbox
// after the drain, so draining loses no work; at worst a late write causes one empty pass.
void BridgeToTesselo::WaitForWake() {
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    if (!incoming_.empty() || !outgoing_.empty() || ended_) {
      uint64_t count;
      while (read(wakeFd_, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
      }
      return;
    }
  }
  const auto slice_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(options_.slice).count();
  pollfd entry = {wakeFd_, POLLIN, 0};
  // A slice below one millisecond casts to 0 and is raised to 1, since a zero timeout would make
  // the loop spin and a negative one would wait without limit.
  if (poll(&entry, 1, static_cast<int>(slice_ms < 1 ? 1 : slice_ms)) > 0) {
    uint64_t count;
    while (read(wakeFd_, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
    }
  }
}

void BridgeToTesselo::Wake() {
  const uint64_t one = 1;
  // A full counter already wakes the loop.
  while (write(wakeFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

// Runs on the main thread and posts the instance work to queue_. That keeps instances_, streams_
// and segments_ on the task thread, which is why they have no lock. Where decoding yields nothing,
// the message is dropped without an answer.
void BridgeToTesselo::Dispatch(const HelperMessage& message) {
  switch (message.kind()) {
    case kMsgShutdown:
      // Posted behind the work already queued, so creations accepted earlier are in instances_
      // when it runs.
      queue_->Post([this] { DestroyAllInstances(); });
      stop_ = true;
      break;
    case kMsgCreateInstance:
      OnCreateInstance(message);
      break;
    case kMsgDestroyInstance: {
      // Copied out, because the record belongs to RunLoop's batch and may be gone when the task
      // runs.
      const int32_t id = message.instance_id();
      queue_->Post([this, id] { DoDestroyInstance(id); });
      break;
    }
    case kMsgSetInstanceValue:
      if (const auto fields = DecodeSetInstanceValue(message)) {
        const InstanceValueFields value = *fields;
        queue_->Post([this, value] {
          // Only the low 32 bits are kept and read as signed: 0xffffffff is stored as -1.
          std::lock_guard<std::mutex> lock(stateMutex_);
          values_[{value.instance_id, static_cast<int32_t>(value.key)}] =
              static_cast<int32_t>(static_cast<uint32_t>(value.value & 0xffffffffu));
        });
      }
      break;
    case kMsgSetUserAgent:
      if (auto user_agent = DecodeSetUserAgent(message)) {
        // Stored at once, not posted: a create message that follows finds it, and so may one that
        // is still waiting in the queue.
        std::lock_guard<std::mutex> lock(stateMutex_);
        userAgent_ = std::move(*user_agent);
      }
      break;
    case kMsgStreamStart:
      if (auto fields = DecodeStreamStart(message)) {
        queue_->Post([this, fields = std::move(*fields)] { OnStreamStart(fields); });
      }
      break;
    case kMsgStreamEnd:
      if (auto fields = DecodeStreamEnd(message)) {
        queue_->Post([this, fields = *fields] { OnStreamEnd(fields); });
      }
      break;
    case kMsgInstanceEvent:
      if (const auto fields = DecodeInstanceEvent(message)) {
        queue_->Post([this, fields = *fields] { OnInstanceEvent(fields); });
      }
      break;
    default:
      break;
  }
}

void BridgeToTesselo::OnCreateInstance(const HelperMessage& message) {
  const std::optional<CreateInstanceFields> fields = DecodeCreateInstance(message);
  if (!fields) return;
  // The frame buffer is opened on the task thread, so that one that cannot
  // be opened is answered (false) like any other failure.
  queue_->Post([this, fields = *fields] { DoCreateInstance(fields); });
}

// Answers in every case, once per call. An id already in use gives false and leaves the existing
// instance alone. With a hook set, a null result from it also means false; there is no fall back
// to a hosted instance.
void BridgeToTesselo::DoCreateInstance(const CreateInstanceFields& fields) {
  const int32_t instance_id = fields.instance_id;
  bool made = false;
  if (instances_.count(instance_id) == 0) {
    if (BareHook()) {
      if (std::unique_ptr<NPAPIInstance> instance = BareHook()(*this, fields)) {
        instance->set_user_agent(GetUserAgent());
        instances_[instance_id] = std::move(instance);
        made = true;
      }
    } else {
      made = CreateHostedInstance(fields);
    }
  }
  QueueOutgoing([this, instance_id, made] {
    SendToBridge(EncodeInstanceCreated(InstanceResultFields{instance_id, made}));
  });
}

// The callbacks may be called off the main thread, so those that send go through QueueOutgoing.
// Request ids are therefore handed out when the queued task runs, which keeps nextRequestId_ on
// the main thread for hosted instances.
NPAPIInstanceLinux::Environment BridgeToTesselo::InstanceEnvironment() {
  NPAPIInstanceLinux::Environment environment;
  environment.queue = queue_;
  environment.session_text = StreamEnvironment().session_text;
  environment.streams = StreamEnvironment();
  environment.user_agent = [this] { return GetUserAgent(); };
  environment.request = [this](int32_t id, int32_t method, const std::string& url,
                               std::vector<uint8_t> body, void* notify) {
    // notify is a void* here, which selects the RequestUrl overload that keeps the full pointer
    // for OnStreamStart.
    QueueOutgoing([this, id, method, url, body = std::move(body), notify]() mutable {
      RequestUrl(id, method, url, std::move(body), notify);
    });
  };
  environment.open_url = [this](int32_t id, const std::string& url, bool new_window) {
    QueueOutgoing([this, id, url, new_window] { OpenUrl(id, url, new_window, new_window); });
  };
  environment.ready = [this](int32_t id) { SendInstanceReady(id); };
  return environment;
}

// Returns true only with the instance started and entered in both maps. Each failure after the
// segment is opened has to release it again.
bool BridgeToTesselo::CreateHostedInstance(const CreateInstanceFields& fields) {
  // The engine shows a movie of 0 x 0 at the default size, and made the
  // buffer for that.
  int32_t width = static_cast<int32_t>(fields.width);
  int32_t height = static_cast<int32_t>(fields.height);
  if (width == 0 && height == 0) {
    width = ARGBBuffer::kDefaultWidth;
    height = ARGBBuffer::kDefaultHeight;
  }
  // Only 0 x 0 means the default size; 0 x 200 ends here. No segment is open yet, so there is
  // nothing to release.
  if (width <= 0 || height <= 0) return false;
  NPAPIPlugin* plugin = NPAPIPlugin::GetForMimeType(fields.mime_type);
  if (plugin == nullptr) return false;
  SharedDataRegistry* registry = SharedDataRegistry::OfProcess();
  const SharedArray frame = registry->Open(fields.segment_name, fields.buffer_name);
  // Drawn only into a segment measured for the movie's own size.
  if (!frame || ARGBBuffer::View(frame.data, frame.size, width, height) == nullptr) {
    if (frame) registry->Release(fields.segment_name, false);
    return false;
  }

  std::map<std::string, std::string> params;
  params["width"] = std::to_string(width);
  params["height"] = std::to_string(height);
  params["wmode"] = fields.transparent ? "transparent" : "opaque";
  params["play"] = "true";
  const MovieUrlParts parts = SplitMovieUrl(fields.movie_url);
  if (parts.flashvars) params["flashvars"] = *parts.flashvars;

  auto made = std::make_unique<NPAPIInstanceLinux>(plugin, parts.movie_url, InstanceEnvironment());
  NPAPIInstanceLinux* instance = made.get();
  // The id first: the plug-in may ask for URLs from NPP_New on.
  instance->set_instance_id(fields.instance_id);
  // NewInstance takes ownership and hands back the base type, so the raw pointer taken before is
  // the way to the methods used below. It may be used only while created is not null.
  std::unique_ptr<NPAPIInstance> created =
      plugin->NewInstance(std::move(made), fields.mime_type, params);
  if (created == nullptr) {
    registry->Release(fields.segment_name, false);
    return false;
  }
  instance->SetFrameBuffer(frame.data, frame.size);
  instance->SetSize(width, height);
  instance->SetWindow(instance->GetPlatformWindow());
  instance->set_transparent(fields.transparent);
  if (!instance->Start()) {
    // The instance goes before the mapping, because it was given a pointer into that memory.
    created.reset();
    registry->Release(fields.segment_name, false);
    return false;
  }
  instances_[fields.instance_id] = std::move(created);
  // This entry makes DoDestroyInstance release the mapping and tell the engine. Bare instances
  // have none, so neither happens for them.
  segments_[fields.instance_id] = fields.segment_name;
  return true;
}

void BridgeToTesselo::OnInstanceEvent(const InstanceEventFields& fields) {
  const auto found = instances_.find(fields.instance_id);
  // An event may still be queued when its instance has been destroyed; it is dropped.
  if (found == instances_.end()) return;
  NPEventRecord event{};
  event.what = fields.event.what;
  event.message = fields.event.message;
  event.when = fields.event.when;
  event.whereV = fields.event.where_v;
  event.whereH = fields.event.where_h;
  event.modifiers = fields.event.modifiers;
  found->second->SetEventPoint(fields.point_x, fields.point_y);
  found->second->SendEvent(event);
}

// The first record for a stream id opens the stream; a further one only has its status looked at.
// A first record with status 404 does both: the stream is opened and then ended with a network
// error, and 399 is the highest status that lets it go on.
void BridgeToTesselo::OnStreamStart(const StreamStartFields& fields) {
  const auto instance = instances_.find(fields.instance_id);
  if (instance == instances_.end()) return;
  const auto known = streams_.find(fields.stream_id);
  NPAPIStream* stream = nullptr;
  if (known == streams_.end()) {
    // A hosted instance's notify data is the pointer kept for the request;
    // only a bare instance (tests) takes the record's number.
    void* notify =
        BareHook() ? reinterpret_cast<void*>(static_cast<uintptr_t>(fields.notify)) : nullptr;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      // A kept pointer serves once and only for the instance that made the request; a record
      // naming another instance gets null. The lock is needed because RequestUrl fills notifies_
      // on the main thread.
      const auto kept = notifies_.find(fields.stream_id);
      if (kept != notifies_.end()) {
        notify = kept->second.instance_id == fields.instance_id ? kept->second.notify : nullptr;
        notifies_.erase(kept);
      }
    }
    auto made = std::make_unique<NPAPIStream>(
        instance->second->handle(), instance->second->plugin(), notify, StreamEnvironment());
    if (!made->OpenRelayed(fields.stream_id, fields.url, fields.content_type)) {
      // The null entry marks a stream that could not be opened. Further start records for the id
      // then stop early instead of trying again, and OnStreamEnd just removes it.
      streams_[fields.stream_id] = StreamEntry{fields.instance_id, nullptr};
      SendInstanceFailed(fields.instance_id);
      return;
    }
    // From here the stream is let go through Release, not by a unique_ptr. The map entry stands
    // for one release still owed, made by the failing status below, by OnStreamEnd or by
    // AbortStreamsOf.
    stream = made.release();
    streams_[fields.stream_id] = StreamEntry{fields.instance_id, stream};
  } else {
    stream = known->second.stream;
    if (stream == nullptr) return;
  }
  if (fields.status > 399) {
    stream->SetEndStatus(NPRES_NETWORK_ERR, 0);
    stream->Release();
    streams_.erase(fields.stream_id);
    // Stream ids are request ids. Without a movie request the optional is empty and equals no id,
    // so only the failure of the movie itself fails the instance.
    if (GetMovieRequest(fields.instance_id) == fields.stream_id) {
      SendInstanceFailed(fields.instance_id);
    }
  }
}

void BridgeToTesselo::OnStreamEnd(const StreamEndFields& fields) {
  const auto known = streams_.find(fields.stream_id);
  // The entry is already gone when a failing status or the instance's destruction ended the stream
  // first.
  if (known == streams_.end()) return;
  NPAPIStream* stream = known->second.stream;
  streams_.erase(known);
  if (stream == nullptr) return;
  // No status (below 100): the transfer failed.
  const bool failed = fields.status >= 400 || fields.status < 100;
  // Status 200 or 302 ends as NPRES_DONE; 0, 99 and 404 end as NPRES_NETWORK_ERR. The total is
  // passed on in both cases.
  stream->SetEndStatus(failed ? NPRES_NETWORK_ERR : NPRES_DONE, fields.total);
  stream->Release();
}

void BridgeToTesselo::AbortStreamsOf(int32_t instance_id) {
  for (auto entry = streams_.begin(); entry != streams_.end();) {
    if (entry->second.instance_id != instance_id) {
      ++entry;
      continue;
    }
    if (NPAPIStream* stream = entry->second.stream) {
      // Its delivery's release and the one kMsgStreamEnd would have made.
      stream->Abort();
      stream->Release();
    }
    entry = streams_.erase(entry);
  }
}

// Runs on the task thread. An unknown id is answered too, with stopped false. The instance leaves
// the maps at once, so later events and stream records no longer reach it, while its deletion
// waits for a second task.
void BridgeToTesselo::DoDestroyInstance(int32_t instance_id) {
  // Its streams end (reason 1) before the plug-in destroys the instance.
  AbortStreamsOf(instance_id);
  const auto found = instances_.find(instance_id);
  bool stopped = false;
  if (found != instances_.end()) {
    stopped = found->second->Stop();
    NPAPIInstance* instance = found->second.release();
    instances_.erase(found);
    std::string segment;
    if (const auto known = segments_.find(instance_id); known != segments_.end()) {
      segment = known->second;
      segments_.erase(known);
    }
    {
      // The lock is for movieRequests_ and notifies_, which RequestUrl changes on the main thread.
      std::lock_guard<std::mutex> lock(stateMutex_);
      movieRequests_.erase(instance_id);
      std::erase_if(notifies_, [instance_id](const auto& entry) {
        return entry.second.instance_id == instance_id;
      });
    }
    // Deleted at the end of the queue: an Idle or frame step already queued
    // runs first and finds it stopped. The mapping goes with it.
    auto finish = [this, instance, instance_id, segment] {
      delete instance;
      if (segment.empty()) return;
      // Released only after the instance that draws into it is deleted, and the engine is told
      // only after that.
      SharedDataRegistry::OfProcess()->Release(segment, false);
      QueueOutgoing([this, instance_id, segment] {
        SendToBridge(EncodeReleaseSharedData(ReleaseSharedDataFields{instance_id, segment}));
      });
    };
    // Post gets a copy, so finish can still be called here when the queue refuses it; otherwise
    // the instance and mapping would leak. The instance is held as a raw pointer because a
    // unique_ptr capture could not be copied.
    if (!queue_->Post(finish)) finish();
  }
  QueueOutgoing([this, instance_id, stopped] {
    SendToBridge(EncodeInstanceDestroyed(InstanceResultFields{instance_id, stopped}));
  });
}

void BridgeToTesselo::DestroyAllInstances() {
  // At once, not posted: this runs in the queue's last pass at shut-down.
  std::vector<int32_t> ids;
  // The ids are copied first because DoDestroyInstance erases from instances_, which would
  // invalidate the iterator of a loop over it.
  for (const auto& [id, instance] : instances_) ids.push_back(id);
  for (int32_t id : ids) DoDestroyInstance(id);
}

// Callable from any thread; the task runs on the main thread in FlushOutgoing. Once Run has closed
// the list the task is discarded silently.
void BridgeToTesselo::QueueOutgoing(Task task) {
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    if (outgoingClosed_) return;
    outgoing_.push_back(std::move(task));
  }
  Wake();
}

// Main thread only. The tasks run without the lock because a task may itself call QueueOutgoing,
// which takes the same mutex. What it adds waits for the next flush, and WaitForWake does not
// sleep while the list is filled.
void BridgeToTesselo::FlushOutgoing() {
  std::vector<Task> tasks;
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    tasks.swap(outgoing_);
  }
  for (Task& task : tasks) task();
}

// Main thread only; other threads wrap the call in QueueOutgoing. Before Run has made the receiver
// the message is dropped.
void BridgeToTesselo::SendToBridge(const HelperMessage& message) {
  if (receiver_) receiver_->Send(message);
}

void BridgeToTesselo::SendToSelf(const HelperMessage& message) {
  QueueOutgoing([this, message] {
    if (receiver_) receiver_->SendToSelf(message);
  });
}

void BridgeToTesselo::SendInstanceReady(int32_t instance_id) {
  QueueOutgoing(
      [this, instance_id] { SendToBridge(MakeInstanceMessage(kMsgInstanceReady, instance_id)); });
}

void BridgeToTesselo::SendInstanceFailed(int32_t instance_id) {
  QueueOutgoing(
      [this, instance_id] { SendToBridge(MakeInstanceMessage(kMsgInstanceFailed, instance_id)); });
}

// Sends the request under the next id. The id is used up only when the message encodes: if the
// request with id 5 is refused, the next one gets 5 again.
bool BridgeToTesselo::RequestUrl(int32_t instance_id, int32_t method, const std::string& url,
                                 std::vector<uint8_t> body, uint64_t notify) {
  UrlRequestFields fields;
  fields.instance_id = instance_id;
  fields.request_id = static_cast<int32_t>(nextRequestId_);
  fields.method = method;
  fields.url = url;
  // A body given with another method is left out.
  if (method == kRequestMethodPost) fields.body = std::move(body);
  // The record carries only the low 32 bits: 0x7f0012345678 travels as 0x12345678. The pointer
  // overload therefore keeps the whole value on this side.
  fields.notify = notify & 0xffffffffu;
  const std::optional<HelperMessage> message = EncodeUrlRequest(fields);
  if (!message) return false;
  ++nextRequestId_;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // emplace does not overwrite, so an instance's first request stays its movie request: after
    // ids 3 and 4 the entry is still 3. It is noted before the send, so it is there when the reply
    // is handled.
    movieRequests_.emplace(instance_id, fields.request_id);
  }
  SendToBridge(*message);
  return true;
}

bool BridgeToTesselo::RequestUrl(int32_t instance_id, int32_t method, const std::string& url,
                                 std::vector<uint8_t> body, void* notify) {
  // Read before the call, which advances the counter.
  const int32_t request_id = static_cast<int32_t>(nextRequestId_);
  if (!RequestUrl(instance_id, method, url, std::move(body),
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(notify)))) {
    return false;
  }
  // Keeping the pointer after the send is early enough: this runs on the main thread, and the
  // reply is dispatched there only after it returns. A null pointer needs no entry, since
  // OnStreamStart gives a hosted instance null when it finds none.
  if (notify != nullptr) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    notifies_[request_id] = KeptNotify{instance_id, notify};
  }
  return true;
}

void BridgeToTesselo::OpenUrl(int32_t instance_id, const std::string& url, bool new_window,
                              bool new_window_also) {
  SendToBridge(EncodeOpenUrl(OpenUrlFields{instance_id, url, new_window, new_window_also}));
}

std::string BridgeToTesselo::GetUserAgent() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return userAgent_;
}

// A key the engine never set reads as 0. The lookup also inserts that 0, which is why the method
// is not const.
int32_t BridgeToTesselo::GetInstanceValue(int32_t instance_id, int32_t key) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return values_[{instance_id, key}];
}

// Empty until the instance's first request was encoded, and again after its destruction.
std::optional<int32_t> BridgeToTesselo::GetMovieRequest(int32_t instance_id) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  const auto found = movieRequests_.find(instance_id);
  if (found == movieRequests_.end()) return std::nullopt;
  return found->second;
}

// Only stores a copy and wakes the loop; Dispatch handles it later on the main thread. The record
// goes in before the wake-up, so the woken loop finds it.
bool BridgeToTesselo::OnMessage(const HelperMessage& message) {
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    incoming_.push_back(message);
  }
  Wake();
  return true;
}

// A later end replaces an earlier one, and Run reports the last it finds. Records already in the
// inbox are still dispatched, unless a kMsgShutdown among them stops the loop first.
void BridgeToTesselo::OnSessionEnded(SessionEnd end) {
  {
    std::lock_guard<std::mutex> lock(inboxMutex_);
    ended_ = end;
  }
  Wake();
}

}  // namespace tesselo
