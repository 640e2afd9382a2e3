// The engine's end of the bridge to the helper program: it starts the
// helper, numbers the Flash cells of the wall as instances, forwards their
// requests to the helper and its answers back to them on the main thread,
// and ends the helper when no cell is left.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_H_
#define VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/string16.h"
#include "core/foundation/task.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/geometry.h"
#include "core/render/window_event.h"
#include "host/flashbridge/ipc/helper_message.h"
#include "host/flashbridge/ipc/helper_receiver.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {

class FlashMediaCell;
class ToolkitOwner;

// What the bridge asks of the host: the path of a file of the extension's
// libs folder (empty when there is none) and the browser's user agent.
// Called on the main thread only, in Start.
struct PluginBridgeHost {
  std::function<string16(const string16& file_name)> library_path;
  std::function<string16()> user_agent;
};

// The engine's HTTP relay for the helper's requests, as the bridge reaches
// it. Main thread only: the bridge calls it from tasks posted there.
class BridgeHttpRelay {
 public:
  virtual ~BridgeHttpRelay() = default;
  virtual void StartRequest(int32_t instance_id, int32_t request_id, int32_t method,
                            const std::string& url, std::vector<uint8_t> body, uint64_t notify) = 0;
  virtual void Remove(int32_t stream_id) = 0;
  virtual void RemoveForInstance(int32_t instance_id) = 0;
  virtual void RemoveAll() = 0;
};

// The owner of one instance: a Flash cell of the wall. Main thread only; the
// bridge holds it weakly and skips it once it is gone.
class FlashInstanceOwner {
 public:
  // The instance's number; the owner goes on with CreateInstance.
  virtual void OnInstanceNumbered(int32_t instance_id) = 0;
  // The frame buffer in shared memory: width and height (int32) then
  // width x 4 x height bytes of frame. Valid until DropFrameBuffer.
  virtual void SetFrameBuffer(SharedArray frame) = 0;
  // The segment goes right after this; nothing may touch it any more.
  virtual void DropFrameBuffer() = 0;
  // The cell whose load state the helper's answers set; null when none.
  virtual FlashMediaCell* GetCell() = 0;
  // The wall controller of the cell's window; null when none.
  virtual ToolkitOwner* GetToolkitOwner() = 0;

 protected:
  ~FlashInstanceOwner() = default;
};

// Threads: the main thread runs Start, SetHost, SetHttpRelay and every owner
// and relay call; the bridge's receiver thread (one per helper session, the
// one that starts the helper and outlives it) runs every other operation:
// the records of the helper and every task given to PostTask. The main
// thread never waits on a shared object of the session: PostTask only
// appends to a list of this process.
class PluginBridge {
 public:
  enum State : int32_t { kStopped = 0, kStarting = 1, kRunning = 2, kStopping = 3 };

  // The owner's load states the helper's answers give.
  enum InstanceStatus : int32_t { kInstanceReady = 1, kInstanceFailed = 2 };

  struct Options {
    // The ping watchdog (also the period of the shutdown tick) and locks.
    HelperReceiver::Options receiver;
    // The longest wait for a task run on the main thread at a session's end.
    std::chrono::steady_clock::duration main_call_timeout = std::chrono::seconds(1);
    // How long an ending helper may take before it is killed.
    std::chrono::steady_clock::duration helper_exit_timeout = std::chrono::seconds(3);
    // How long after the helper's end its session may take to end; then it
    // is ended without its receiver, which a helper that broke the protocol
    // can leave caught in a queue's lock.
    std::chrono::steady_clock::duration dead_helper_grace = std::chrono::seconds(5);
    // The list of live sessions; empty: HelperSessionRegistry::DefaultPath().
    string16 registry_path;
    // Entries added to the helper's environment ("NAME=value"; tests).
    std::vector<std::string> helper_environment;
  };

  // The process's bridge (a PluginBridgeLinux), made on first use from the
  // main thread; it lives for the process.
  static PluginBridge* Instance();
  // Posts RequestHelperShutdown to the process's bridge. Any thread.
  static void PostShutdownRequest();

  // The largest movie side a frame buffer is made for, in movie pixels.
  static constexpr int32_t kMaxMovieSide = 4096;
  // The longest movie URL, in UTF-8 bytes.
  static constexpr size_t kMaxMovieUrlBytes = 2095;

  // Main thread.
  explicit PluginBridge(Options options);
  // Main thread. A helper still running is told to quit and the receiver
  // thread is joined.
  virtual ~PluginBridge();
  PluginBridge(const PluginBridge&) = delete;
  PluginBridge& operator=(const PluginBridge&) = delete;

  // Main thread, before the first Start.
  void SetHost(PluginBridgeHost host);
  // Main thread; null removes it. The relay outlives its installation.
  void SetHttpRelay(BridgeHttpRelay* relay);

  // Main thread. When stopped: starts the receiver thread, which starts the
  // helper, and waits until it is running or failed. True when running; a
  // bridge starting or stopping answers false without a new start.
  bool Start();
  // Any thread.
  int32_t GetState() const { return state_.load(); }
  // Any thread: `task` runs on the receiver thread, in posting order; false
  // (dropped) unless running.
  bool PostTask(Task task);

  // Receiver thread (inside a task given to PostTask).
  // Numbers a new instance (never -1, never one in use, unique in the
  // process) and tells the owner on the main thread; an owner gone by then
  // has the instance destroyed.
  bool RegisterInstance(WeakPtr<FlashInstanceOwner> owner);
  // Makes the frame buffer, gives it to the owner, sends kMsgCreateInstance.
  // False, nothing sent, for an unknown id, an id that has its buffer, a
  // side outside 1..kMaxMovieSide, a URL over kMaxMovieUrlBytes or a buffer
  // that cannot be made; all but the first two also fail the owner's cell.
  bool CreateInstance(int32_t instance_id, const std::string& mime_type, const std::string& url,
                      int32_t width, int32_t height, bool transparent);
  // Forgets the instance, drops its relayed requests, sends
  // kMsgDestroyInstance. True. The owner keeps its frame buffer until the
  // helper releases it or the session ends (DropFrameBuffer comes first).
  bool DestroyInstance(int32_t instance_id);
  // The owner's cell gets the load state (kInstanceReady: loaded,
  // kInstanceFailed: failed) on the main thread.
  void NotifyInstanceStatus(int32_t instance_id, int32_t status);
  // kMsgSetInstanceValue with key 3.
  void SetInstanceStream(int32_t instance_id, uint64_t value);
  // kMsgInstanceEvent: the event's native record with its location replaced
  // by `movie_point` (movie pixels), sent ahead of waiting records.
  virtual void SendInstanceEvent(const WindowEvent& event, const TSPoint& pixel_point,
                                 const TSPoint& movie_point, int32_t instance_id);
  // kMsgShutdown.
  void RequestHelperShutdown();
  // Queued for the helper, or for this side's own receiver.
  bool SendMessage(const HelperMessage& message);
  bool SendToSelf(const HelperMessage& message);

  // Any thread: the session text of the current (or last) helper; empty
  // before the first start.
  std::string GetSessionText() const;
  // Any thread: how the last session ended, once it has.
  std::optional<SessionEnd> GetLastSessionEnd() const;
  // Any thread: how the last helper ended once reaped: its exit status, or
  // minus the signal that ended it.
  std::optional<int> GetLastHelperStatus() const;
  // Any thread: the receiver's counters of the current session.
  HelperReceiver::Counters GetCounters() const;
  // Any thread: waits up to `timeout` for the state; whether it came.
  bool WaitForState(int32_t state, std::chrono::steady_clock::duration timeout) const;

 protected:
  // "TesseloHelper".
  virtual string16 GetHelperName() const;
  // Receiver thread: starts the helper at `helper_path` for `session_text`;
  // answers its process descriptor (the caller owns it) and id, or -1.
  virtual int LaunchHelperProcess(const string16& helper_path, const std::string& session_text,
                                  pid_t* pid) = 0;

  const Options& options() const { return options_; }

 private:
  class ReceiverDelegate;

  void RunReceiver(string16 helper_path, std::string user_agent);
  bool StartHelper(const string16& helper_path);
  void Loop();
  void EndSession(bool started);
  void Dispatch(const HelperMessage& message);
  void RunPendingTasks();
  void Wake();
  void SetStateAndNotify(int32_t state);
  void CancelRelaysOnMainThread();
  void ReleaseAfterHelperEnd();
  void WaitForHelperEnd();
  void ReapHelper();

  void OnInstanceCreated(bool ok, int32_t instance_id);
  void OnUrlRequest(const HelperMessage& message);
  void OnStreamFinished(int32_t stream_id);
  void OnReleaseSharedData(int32_t instance_id, const std::string& name);
  void OnOpenUrl(int32_t instance_id, const std::string& url);
  static void OpenUrlOnMainThread(FlashInstanceOwner& owner, const string16& url);

  const Options options_;
  PluginBridgeHost host_;             // Main thread.
  BridgeHttpRelay* relay_ = nullptr;  // Main thread.

  std::atomic<int32_t> state_{kStopped};
  std::thread receiverThread_;  // Main thread.

  // Guards the state changes, the pending tasks and the receiver's hand-over.
  mutable std::mutex mutex_;
  mutable std::condition_variable stateChanged_;
  std::deque<Task> pendingTasks_;             // Guarded by mutex_.
  std::deque<HelperMessage> incoming_;        // Guarded by mutex_.
  std::optional<SessionEnd> sessionEnd_;      // Guarded by mutex_.
  std::optional<SessionEnd> lastSessionEnd_;  // Guarded by mutex_.
  std::optional<int> lastHelperStatus_;       // Guarded by mutex_.
  std::string sessionText_;                   // Guarded by mutex_.
  std::shared_ptr<HelperReceiver> receiver_;  // Guarded by mutex_ (read on any thread).
  int wakeFd_ = -1;

  // Receiver thread only.
  std::unique_ptr<ReceiverDelegate> delegate_;
  std::optional<HelperSessionId> sessionId_;
  int helperPidfd_ = -1;
  pid_t helperPid_ = -1;
  bool helperReaped_ = false;
  uint32_t nextInstanceId_;
  std::map<int32_t, WeakPtr<FlashInstanceOwner>> instances_;
  // The frame buffers this session made, with the owner each was given to
  // (kept after DestroyInstance, until the segment goes).
  struct FrameSegment {
    std::string name;
    WeakPtr<FlashInstanceOwner> owner;
  };
  std::map<int32_t, FrameSegment> segments_;

  // Made on the main thread; copies go to the tasks posted there.
  WeakPtr<PluginBridge> weakSelf_;
  WeakPtrFactory<PluginBridge> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_PLUGIN_BRIDGE_H_
