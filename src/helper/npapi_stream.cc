/*
 * Feeds one response to the plug-in as an NPAPI stream: NPP_NewStream, rounds of NPP_WriteReady
 * and NPP_Write, then NPP_URLNotify and NPP_DestroyStream. A relayed stream has one read in flight
 * at a time: AskAndRead queues it, OnRead receives it, and WritePending offers its bytes until
 * they are taken, then asks again. A stream from memory goes through the whole sequence inside
 * OpenWithData. Both finish in End, which acts once and makes one of the two releases that lead to
 * deletion. Posted work holds alive_ weakly and does nothing once the stream is gone.
 */
#include "helper/npapi_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "helper/async_timer_helper.h"
#include "helper/npapi_plugin.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {

NPAPIStream::NPAPIStream(NPP instance, NPAPIPlugin* plugin, void* notify, Environment environment)
    : instance_(instance),
      plugin_(plugin),
      notify_(notify),
      environment_(std::move(environment)),
      alive_(std::make_shared<NPAPIStream*>(this)) {
  record_.ndata = this;
  record_.notifyData = notify_;
  record_.url = url_.c_str();
}

NPAPIStream::~NPAPIStream() {
  // Dropped first, so a completion or timer callback that runs later finds no stream to call.
  alive_.reset();
  if (retryTimer_) retryTimer_->Stop();
  if (channel_) channel_->Close();
  if (headerSegment_) headerSegment_->Release();
  std::free(headers_);
}

bool NPAPIStream::OpenRelayed(int32_t stream_id, const std::string& url,
                              const std::string& mime_type) {
  url_ = url;
  streamId_ = stream_id;
  // url_ was just reassigned and its buffer may have moved, so the record's pointer is taken
  // again.
  record_.url = url_.c_str();
  const std::string& session = environment_.session_text;
  const auto info_segment =
      InstanceObjectName(InstanceObject::kSharedSegmentHttpInfo, session, stream_id);
  const auto info_object =
      InstanceObjectName(InstanceObject::kSharedBufferHttpInfo, session, stream_id);
  const auto data_segment =
      InstanceObjectName(InstanceObject::kSharedSegmentHttpData, session, stream_id);
  const auto data_object =
      InstanceObjectName(InstanceObject::kSharedBufferHttpData, session, stream_id);
  if (!info_segment || !info_object || !data_segment || !data_object) return false;

  // Everything that can fail comes before NPP_NewStream, so a stream the
  // plug-in accepted is always ended with NPP_DestroyStream.
  headerSegment_ = std::make_unique<DataSegment>(0, environment_.registry);
  if (!headerSegment_->Open(info_segment->view(), info_object->view())) return false;
  const uint64_t size = headerSegment_->GetSize();
  if (size == 0) return false;
  // One byte more than the segment holds, for the terminator added below.
  headers_ = static_cast<char*>(std::malloc(size + 1));
  if (headers_ == nullptr) return false;
  if (!headerSegment_->CopyOut(std::span<uint8_t>(reinterpret_cast<uint8_t*>(headers_), size))) {
    return false;
  }
  // The engine's payload ends with a NUL; one that does not still ends here.
  headers_[size] = '\0';

  channel_ = std::make_unique<DataStream>(0, environment_.registry);
  if (!channel_->OpenForReading(data_segment->view(), data_object->view())) return false;
  // A negative total becomes 0, which NPAPI takes as a length not known in advance.
  record_.end = static_cast<uint32_t>(std::max(channel_->total(), 0));

  if (plugin_ == nullptr || plugin_->npp_newstream == nullptr) return false;
  uint16_t type = NP_NORMAL;
  std::string mime = mime_type;
  if (plugin_->npp_newstream(instance_, mime.data(), &record_, 0, &type) != NPERR_NO_ERROR) {
    return false;
  }
  AskAndRead();
  return true;
}

NPAPIStream* NPAPIStream::OpenWithData(NPP instance, NPAPIPlugin* plugin, Environment environment,
                                       const std::vector<uint8_t>& data, const std::string& url,
                                       const std::string& mime_type, void* notify) {
  if (plugin == nullptr || plugin->npp_newstream == nullptr) return nullptr;
  auto stream = std::make_unique<NPAPIStream>(instance, plugin, notify, std::move(environment));
  stream->url_ = url;
  stream->record_.url = stream->url_.c_str();
  stream->record_.end = static_cast<uint32_t>(data.size());
  uint16_t type = NP_NORMAL;
  std::string mime = mime_type;
  if (plugin->npp_newstream(instance, mime.data(), &stream->record_, 0, &type) != NPERR_NO_ERROR) {
    return nullptr;
  }
  // From here the stream owns itself. End makes the first release, so the object is still there
  // for the caller, whose own release frees it.
  NPAPIStream* self = stream.release();
  self->End(self->DeliverFromMemory(data) ? NPRES_DONE : NPRES_NETWORK_ERR);
  return self;
}

bool NPAPIStream::DeliverFromMemory(const std::vector<uint8_t>& data) {
  const int32_t length = static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX));
  // NPP_Write takes a non-const buffer, so the plug-in gets a private copy and the caller's data
  // stays unchanged.
  std::vector<uint8_t> copy(data.begin(), data.begin() + length);
  while (delivered_ < length) {
    const int32_t ready = plugin_->npp_writeready(instance_, &record_);
    if (ready <= 2) return false;
    const int32_t chunk = std::min(length - delivered_, ready);
    const int32_t written =
        plugin_->npp_write(instance_, &record_, delivered_, chunk, copy.data() + delivered_);
    if (written < 0) return false;
    // More than offered counts as the whole chunk.
    delivered_ += std::min(written, chunk);
  }
  return true;
}

void NPAPIStream::SetEndStatus(NPReason reason, int32_t length) {
  endReport_ = reason;
  reportedLength_ = length;
  // The report and the end of the body can come in either order. Whichever is second ends the
  // stream; OnRead covers the other case.
  if (bodyEnded_) EndFromReport();
}

void NPAPIStream::EndFromReport() {
  // A failure the engine reports, or bytes it relayed that never came (its
  // channel went before the end), fail the stream whatever the body did.
  const bool whole = *endReport_ == NPRES_DONE && reportedLength_ == delivered_;
  End(whole ? NPRES_DONE : NPRES_NETWORK_ERR);
}

// End and the creator may release in either order; neither needs to know whether the other has.
void NPAPIStream::Release() {
  if (!released_) {
    released_ = true;
    return;
  }
  ScheduleCleanup();
}

void NPAPIStream::Abort() {
  if (!ended_) End(NPRES_NETWORK_ERR);
}

void NPAPIStream::ScheduleCleanup() {
  // Keeps further releases from queueing a second deletion.
  if (cleanupScheduled_) return;
  cleanupScheduled_ = true;
  std::weak_ptr<NPAPIStream*> alive = alive_;
  // Deletion is posted because End is often called from deep inside the stream's own methods,
  // which still have to return through it.
  const bool posted = environment_.queue->Post([alive] {
    if (auto self = alive.lock()) (*self)->Cleanup();
  });
  // A queue that stopped runs nothing more: clean up here.
  if (!posted) Cleanup();
}

void NPAPIStream::Cleanup() {
  // Both are copied out because the members die with the object. The callback comes after the
  // deletion, when the channel and header segment are already let go. A stream from memory keeps
  // id -1 and reports nothing.
  const int32_t id = streamId_;
  auto finished = environment_.on_finished;
  delete this;
  if (id >= 0 && finished) finished(id);
}

void NPAPIStream::AskAndRead() {
  if (ended_) return;
  if (!AskReady()) return;
  // Reads no more than the plug-in just said it takes: ready for 5000 reads 5000, ready for 100000
  // reads 16384.
  QueueRead(std::min(lastReady_, kReadSize));
}

void NPAPIStream::QueueRead(int32_t count) {
  std::weak_ptr<NPAPIStream*> alive = alive_;
  // The completion runs on the channel's worker thread, so it captures the queue itself and leaves
  // the stream untouched until the posted task runs.
  ThreadQueue* queue = environment_.queue;
  auto state =
      DataStreamIOState::ForRead(count, [alive, queue](std::unique_ptr<DataStreamIOState> done) {
        // std::function needs a copyable task.
        auto shared = std::make_shared<std::unique_ptr<DataStreamIOState>>(std::move(done));
        queue->Post([alive, shared] {
          if (auto self = alive.lock()) (*self)->OnRead(std::move(*shared));
        });
      });
  channel_->QueueRead(std::move(state));
}

void NPAPIStream::OnRead(std::unique_ptr<DataStreamIOState> state) {
  // A read finishing after End, for instance after Abort, is dropped.
  if (ended_ || state == nullptr) return;
  if (state->result < 0) {
    End(NPRES_NETWORK_ERR);
  } else if (state->result == 0) {
    // The body ended; the engine's report of the response decides how.
    bodyEnded_ = true;
    if (endReport_) EndFromReport();
  } else {
    pending_ = std::move(state);
    pendingTaken_ = 0;
    WritePending();
  }
}

void NPAPIStream::WritePending() {
  while (!ended_ && pending_ != nullptr) {
    const int32_t size =
        std::min<int32_t>(pending_->result, static_cast<int32_t>(pending_->buffer.size()));
    const int32_t remaining = size - pendingTaken_;
    if (remaining <= 0) {
      pending_.reset();
      break;
    }
    // If 16384 bytes were read and the plug-in took 6000, 10384 remain; a new answer of 4000 then
    // limits the next offer to 4000.
    const int32_t offer = std::min(remaining, std::max(lastReady_, 1));
    const int32_t written = plugin_->npp_write(instance_, &record_, delivered_, offer,
                                               pending_->buffer.data() + pendingTaken_);
    if (written <= 0) {
      End(NPRES_NETWORK_ERR);
      return;
    }
    // A plug-in claiming more than it was offered must not push the position past the read.
    const int32_t taken = std::min(written, offer);
    delivered_ += taken;
    pendingTaken_ += taken;
    if (pendingTaken_ >= size) {
      pending_.reset();
      break;
    }
    // The rest is offered first, once the plug-in is ready again.
    if (!AskReady()) return;
  }
  // The read is used up, so the next one is requested; after End this returns at once.
  AskAndRead();
}

bool NPAPIStream::AskReady() {
  const int32_t ready = plugin_->npp_writeready(instance_, &record_);
  if (ready <= 0) {
    RetryLater(ready);
    return false;
  }
  // A positive answer closes a run of negative ones, so give_up measures an unbroken run.
  negativeSince_.reset();
  lastReady_ = ready;
  return true;
}

void NPAPIStream::RetryLater(int32_t ready) {
  const auto now = std::chrono::steady_clock::now();
  if (ready < 0) {
    if (!negativeSince_) negativeSince_ = now;
    // With the default of 5 seconds, the first negative answer at least 5 seconds into the run
    // ends the stream. An answer of 0 at second 3 restarts the count, and a plug-in that keeps
    // answering 0 is asked without limit.
    if (now - *negativeSince_ >= environment_.give_up) {
      End(NPRES_NETWORK_ERR);
      return;
    }
  } else {
    negativeSince_.reset();
  }
  // Created at the first retry and started again for later ones.
  if (!retryTimer_) {
    std::weak_ptr<NPAPIStream*> alive = alive_;
    retryTimer_ = AsyncTimerHelperLinux::Create(
        [alive] {
          if (auto self = alive.lock()) (*self)->Resume();
        },
        std::chrono::duration<double>(environment_.retry_period).count(), false,
        environment_.queue);
  }
  retryTimer_->Start();
}

void NPAPIStream::Resume() {
  if (ended_) return;
  // Without leftover bytes the retry was for a new read; otherwise the rest of the last read goes
  // first.
  if (pending_ == nullptr) {
    AskAndRead();
    return;
  }
  if (!AskReady()) return;
  WritePending();
}

void NPAPIStream::End(NPReason reason) {
  if (ended_) return;
  // Set before the plug-in is called, so an Abort or a second End arriving from those calls does
  // nothing.
  ended_ = true;
  reason_ = reason;
  if (notify_ != nullptr && plugin_->npp_urlnotify != nullptr) {
    plugin_->npp_urlnotify(instance_, url_.c_str(), reason_, notify_);
  }
  // The record carries the headers only from here on; during NPP_NewStream and the writes the
  // field is null.
  record_.headers = headers_;
  pending_.reset();
  if (plugin_->npp_destroystream != nullptr) {
    plugin_->npp_destroystream(instance_, &record_, reason_);
  }
  // Can delete the stream immediately when this is the second release and the queue has stopped,
  // so callers return after End without touching members.
  Release();
}

}  // namespace tesselo
