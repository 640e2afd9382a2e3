// The helper's end of the bridge to the engine: it opens the session's named
// objects, runs the message loop on the main thread, turns the engine's
// records into work on the task queue or into answers, and sends the hosted
// instances' records back.
#ifndef VISTRAMA_HELPER_BRIDGE_TO_TESSELO_H_
#define VISTRAMA_HELPER_BRIDGE_TO_TESSELO_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/foundation/task.h"
#include "helper/npapi_instance_linux.h"
#include "helper/npapi_plugin.h"
#include "helper/npapi_stream.h"
#include "helper/thread_queue_helper.h"
#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_receiver.h"

namespace tesselo {

// Threads: the main thread runs Run (the message loop, every send and the
// queued outgoing tasks); the task queue's worker runs the instance work;
// the session's receiver thread only hands records over (OnMessage) and its
// end (OnSessionEnded). Other threads reach the engine only through
// QueueOutgoing.
class BridgeToTesselo : public HelperReceiver::Delegate {
 public:
  struct Options {
    // The ping watchdog's period and the locks' limits.
    HelperReceiver::Options receiver;
    // The longest pass of the message loop without looking at the records.
    std::chrono::steady_clock::duration slice =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));
  };

  // How Run ended.
  enum class RunResult {
    kNoSession,           // the objects of the session are not there (or the text names none)
    kShutdown,            // kMsgShutdown: kMsgHelperExiting was sent
    kQuit,                // kMsgQuit: nothing announced
    kEngineGone,          // the engine ended, or broke the protocol
    kEngineUnresponsive,  // a ping went a whole period unanswered
    kInterprocessError,   // the objects are not of this protocol, or the library failed
  };

  // The process's bridge, made on first use from the main thread with the
  // process's task queue.
  static BridgeToTesselo* Instance(Options options);

  // `queue` is kept as a raw pointer; its worker may run the last work
  // posted to it after Run returned, so the queue's worker must have ended
  // before this is destroyed.
  BridgeToTesselo(ThreadQueueHelper* queue, Options options);
  ~BridgeToTesselo() override;
  BridgeToTesselo(const BridgeToTesselo&) = delete;
  BridgeToTesselo& operator=(const BridgeToTesselo&) = delete;

  // Main thread, once: opens the six objects of `session_text`, runs the
  // message loop until the session ends, stops the task queue, announces
  // the end when the engine asked for it, and closes.
  RunResult Run(std::string_view session_text);

  // Any thread: `task` runs on the main thread in the loop's next pass;
  // dropped once the loop has stopped.
  void QueueOutgoing(Task task);
  // Main thread (queued): the record goes to the engine; lost once the
  // session ended.
  void SendToBridge(const HelperMessage& message);
  // Any thread: the record is met by this side's own receiver.
  void SendToSelf(const HelperMessage& message);

  // Any thread: queue kMsgInstanceReady or kMsgInstanceFailed.
  void SendInstanceReady(int32_t instance_id);
  void SendInstanceFailed(int32_t instance_id);
  // Main thread (queued): kMsgUrlRequest with the next request id (from 0);
  // the first request of an instance is its movie. False when the fields
  // do not fit a record.
  bool RequestUrl(int32_t instance_id, int32_t method, const std::string& url,
                  std::vector<uint8_t> body, uint64_t notify);
  // The same for a hosted instance's notify data: the record carries only
  // its low 32 bits, so the pointer itself is kept here by request id and
  // handed to the request's stream (never rebuilt from the record).
  bool RequestUrl(int32_t instance_id, int32_t method, const std::string& url,
                  std::vector<uint8_t> body, void* notify);
  // Main thread (queued): kMsgOpenUrl.
  void OpenUrl(int32_t instance_id, const std::string& url, bool new_window, bool new_window_also);

  // Any thread: the kept user agent (empty until the engine sent one).
  std::string GetUserAgent() const;
  // Any thread: the stored value; an absent one is stored as 0 and answered.
  int32_t GetInstanceValue(int32_t instance_id, int32_t key);
  // Any thread: the request id of the instance's movie, if it made one.
  std::optional<int32_t> GetMovieRequest(int32_t instance_id) const;

  // Makes the instance of a kMsgCreateInstance on the task thread while no
  // hosted instance exists: a program built for tests sets it before Run;
  // the shipped helper has none. Null: no instance.
  using BareInstanceHook = std::function<std::unique_ptr<NPAPIInstance>(
      BridgeToTesselo& bridge, const CreateInstanceFields& fields)>;
  static void SetBareInstanceHook(BareInstanceHook hook);

  // Task thread: the streams' environment (the queue, the session's names,
  // kMsgStreamFinished through the outgoing queue).
  NPAPIStream::Environment StreamEnvironment();

  // HelperReceiver::Delegate, on the receiver's thread: hand over only.
  bool OnMessage(const HelperMessage& message) override;
  void OnSessionEnded(SessionEnd end) override;

 private:
  void RunLoop();
  void Dispatch(const HelperMessage& message);
  void FlushOutgoing();
  void Wake();
  // Waits at most one slice for a wake.
  void WaitForWake();

  void OnCreateInstance(const HelperMessage& message);
  void DoCreateInstance(const CreateInstanceFields& fields);
  // Task thread: the hosted instance of a kMsgCreateInstance, made, sized,
  // windowed and started, and registered; false when any of it failed.
  bool CreateHostedInstance(const CreateInstanceFields& fields);
  NPAPIInstanceLinux::Environment InstanceEnvironment();
  void OnInstanceEvent(const InstanceEventFields& fields);
  void DoDestroyInstance(int32_t instance_id);
  void DestroyAllInstances();
  // Task thread.
  void OnStreamStart(const StreamStartFields& fields);
  void OnStreamEnd(const StreamEndFields& fields);
  // Ends and releases every stream of the instance.
  void AbortStreamsOf(int32_t instance_id);

  ThreadQueueHelper* const queue_;
  const Options options_;
  int wakeFd_ = -1;

  // Main thread only.
  std::string sessionText_;
  std::unique_ptr<HelperReceiver> receiver_;
  bool stop_ = false;
  uint32_t nextRequestId_ = 0;

  // What the receiver hands over and what other threads queue.
  mutable std::mutex inboxMutex_;
  std::deque<HelperMessage> incoming_;  // Guarded by inboxMutex_.
  std::optional<SessionEnd> ended_;     // Guarded by inboxMutex_.
  std::vector<Task> outgoing_;          // Guarded by inboxMutex_.
  bool outgoingClosed_ = false;         // Guarded by inboxMutex_.

  // Used by the worker and the main thread.
  mutable std::mutex stateMutex_;
  std::string userAgent_;                                  // Guarded by stateMutex_.
  std::map<std::pair<int32_t, int32_t>, int32_t> values_;  // Guarded by stateMutex_.
  std::map<int32_t, int32_t> movieRequests_;               // Guarded by stateMutex_.
  std::string streamSession_;                              // Guarded by stateMutex_.
  struct KeptNotify {
    int32_t instance_id = 0;
    void* notify = nullptr;
  };
  std::map<int32_t, KeptNotify> notifies_;  // By request id; guarded by stateMutex_.

  // Task thread only: the instances and the relayed streams by stream id (a
  // null stream: its id was seen and failed to open).
  struct StreamEntry {
    int32_t instance_id = 0;
    NPAPIStream* stream = nullptr;
  };
  std::map<int32_t, std::unique_ptr<NPAPIInstance>> instances_;
  std::map<int32_t, StreamEntry> streams_;
  // The frame buffer segment of each hosted instance.
  std::map<int32_t, std::string> segments_;
};

// Exit statuses of the program (with the messages the program prints).
inline constexpr int kHelperExitUsage = 1;
inline constexpr int kHelperExitInterprocessError = 2;
inline constexpr int kHelperExitUnresponsiveEngine = 255;
int ExitStatusFor(BridgeToTesselo::RunResult result);

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_BRIDGE_TO_TESSELO_H_
