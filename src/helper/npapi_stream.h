// One response handed to the hosted plug-in as a stream: relayed (headers
// and body published by the engine's relay, read from the body channel) or
// given from memory. The stream ends itself once its delivery is done and is
// freed after its second release; a relayed one then tells the engine
// (Environment::on_finished) that its request can go.
//
// Threads: everything runs on the environment's queue, the helper's task
// thread, the one the plug-in is called on; the channel's worker thread only
// fills the read buffer and posts the completion back.
#ifndef VISTRAMA_HELPER_NPAPI_STREAM_H_
#define VISTRAMA_HELPER_NPAPI_STREAM_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/thread_queue.h"
#include "helper/npapi/npapi_min.h"
#include "host/flashbridge/ipc/data_stream.h"
#include "host/flashbridge/ipc/shared_data.h"

namespace tesselo {

class AsyncTimerHelperLinux;
class NPAPIPlugin;

class NPAPIStream {
 public:
  struct Environment {
    // The task queue every step runs on (kept as a raw pointer; it outlives
    // the stream).
    ThreadQueue* queue = nullptr;
    // The helper's session text, which the relay's names carry.
    std::string session_text;
    SharedDataRegistry* registry = SharedDataRegistry::OfProcess();
    // Task thread, at the cleanup of a relayed stream: its id, for
    // kMsgStreamFinished.
    std::function<void(int32_t stream_id)> on_finished;
    // A plug-in not ready (write-ready 0 or negative) is asked again after
    // retry_period; negative answers for give_up end the stream (reason 1).
    std::chrono::steady_clock::duration retry_period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));
    std::chrono::steady_clock::duration give_up = std::chrono::seconds(5);
  };

  // The size of a relayed read.
  static constexpr int32_t kReadSize = 16384;

  // `instance` and `plugin` are kept as raw pointers: every stream of an
  // instance ends before it does (Abort). `notify` is the plug-in's notify
  // data of the request (null for none).
  NPAPIStream(NPP instance, NPAPIPlugin* plugin, void* notify, Environment environment);
  // Closes the channel, releases the header segment, frees the headers.
  ~NPAPIStream();
  NPAPIStream(const NPAPIStream&) = delete;
  NPAPIStream& operator=(const NPAPIStream&) = delete;

  // The relayed response of `stream_id`: the header segment (copied), the
  // body channel, then NPP_NewStream (NP_NORMAL, not seekable); the
  // delivery starts. False when any of them fails: the caller deletes the
  // stream, which the plug-in then never saw or refused.
  bool OpenRelayed(int32_t stream_id, const std::string& url, const std::string& mime_type);
  // A stream of `data`, delivered at once, then ended as a relayed one with
  // the delivery's outcome (NPRES_DONE when every byte was taken). Null when
  // NPP_NewStream refused it. The stream owns itself: the creator releases
  // it once.
  static NPAPIStream* OpenWithData(NPP instance, NPAPIPlugin* plugin, Environment environment,
                                   const std::vector<uint8_t>& data, const std::string& url,
                                   const std::string& mime_type, void* notify);

  // The engine's report of the response's end (its reason and the body
  // bytes it relayed). A relayed stream whose body ended waits for it: the
  // plug-in is told NPRES_DONE only when the report says so and every
  // relayed byte was taken, so an error response with an empty body, or a
  // channel that went early, reaches it as NPRES_NETWORK_ERR.
  void SetEndStatus(NPReason reason, int32_t length);
  // The first call marks the stream released; the second schedules its
  // cleanup at the end of the task queue.
  void Release();
  // Ends a delivery still running with NPRES_NETWORK_ERR (its instance
  // goes); the releases still decide when the stream is freed.
  void Abort();

  int32_t stream_id() const { return streamId_; }
  int32_t delivered() const { return delivered_; }
  bool ended() const { return ended_; }
  NPReason reason() const { return reason_; }
  const NPStream& record() const { return record_; }

 private:
  void ScheduleCleanup();
  void Cleanup();

  // Relayed delivery.
  void AskAndRead();
  void QueueRead(int32_t count);
  void OnRead(std::unique_ptr<DataStreamIOState> state);
  // Offers the bytes of the last read the plug-in has not taken yet.
  void WritePending();
  // Asks the plug-in how much it takes now (kept in lastReady_); when it
  // takes nothing, schedules the retry and answers false.
  bool AskReady();
  // The plug-in was not ready: asked again after the retry period, or the
  // stream ends once negative answers lasted `give_up`.
  void RetryLater(int32_t ready);
  void Resume();
  void End(NPReason reason);
  void EndFromReport();

  // Delivery from memory; true when every byte was taken.
  bool DeliverFromMemory(const std::vector<uint8_t>& data);

  const NPP instance_;
  NPAPIPlugin* const plugin_;
  void* const notify_;
  const Environment environment_;
  NPStream record_{};
  std::string url_;
  char* headers_ = nullptr;  // malloc'd
  std::unique_ptr<DataStream> channel_;
  std::unique_ptr<DataSegment> headerSegment_;
  NPReason reason_ = NPRES_NETWORK_ERR;
  bool released_ = false;
  int32_t streamId_ = -1;
  int32_t delivered_ = 0;

  bool ended_ = false;
  bool cleanupScheduled_ = false;
  std::optional<NPReason> endReport_;
  int32_t reportedLength_ = 0;
  bool bodyEnded_ = false;
  // The last read, and how much of it the plug-in took.
  std::unique_ptr<DataStreamIOState> pending_;
  int32_t pendingTaken_ = 0;
  int32_t lastReady_ = 0;
  std::optional<std::chrono::steady_clock::time_point> negativeSince_;
  std::unique_ptr<AsyncTimerHelperLinux> retryTimer_;
  // Work posted back to the queue runs only while this is alive.
  std::shared_ptr<NPAPIStream*> alive_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_NPAPI_STREAM_H_
