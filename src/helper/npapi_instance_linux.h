// The hosted plug-in instance of one Flash cell: it draws into the engine's
// shared frame buffer through a drawable record, has an off-screen window of
// the helper's window layer, gets idle time from a worker at 60 Hz, and
// hands frames to the engine through the two frame semaphores.
//
// Threads: everything runs on the helper's task thread (the environment's
// queue), where every plug-in call happens, except the idle worker, which
// only posts Idle to that queue (one at a time at most).
#ifndef VISTRAMA_HELPER_NPAPI_INSTANCE_LINUX_H_
#define VISTRAMA_HELPER_NPAPI_INSTANCE_LINUX_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/string16.h"
#include "core/foundation/thread_queue.h"
#include "helper/npapi_plugin.h"
#include "helper/npapi_stream.h"
#include "helper/window/helper_window.h"
#include "host/flashbridge/ipc/argb_buffer.h"
#include "host/flashbridge/ipc/named_semaphore.h"

namespace tesselo {

class NPAPIInstanceLinux : public NPAPIInstance {
 public:
  // What the instance asks of the helper's bridge end. The callbacks are
  // called on the task thread and must only queue their work.
  struct Environment {
    // The task queue (kept as a raw pointer; it outlives the instance).
    ThreadQueue* queue = nullptr;
    // The session text the frame semaphores' names carry.
    std::string session_text;
    // For the streams the instance answers itself ("javascript:").
    NPAPIStream::Environment streams;
    // The user agent the engine sent (empty when none).
    std::function<std::string()> user_agent;
    // kMsgUrlRequest: method (kRequestMethodGet or kRequestMethodPost), the
    // resolved URL in UTF-8 (shorter than the record's field), the body
    // (POST only, at most kMaxPostBody bytes) and the notify data.
    std::function<void(int32_t instance_id, int32_t method, const std::string& url,
                       std::vector<uint8_t> body, void* notify)>
        request;
    // kMsgOpenUrl, both new-window flags given as one.
    std::function<void(int32_t instance_id, const std::string& url, bool new_window)> open_url;
    // kMsgInstanceReady (called once).
    std::function<void(int32_t instance_id)> ready;
    // The idle worker's period.
    std::chrono::steady_clock::duration idle_period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));
  };

  // The largest body a POST relays.
  static constexpr uint32_t kMaxPostBody = 4096;
  // What the instance answers a "javascript:" request without a target
  // with: the movie URL followed by this.
  static constexpr char kJavascriptAnswerSuffix[] = "__flashplugin_unique__";

  NPAPIInstanceLinux(NPAPIPlugin* plugin, std::string movie_url, Environment environment);
  // Stops when not stopped; unregisters and releases the window; removes
  // both semaphores' names.
  ~NPAPIInstanceLinux() override;

  void set_instance_id(int32_t id) { instanceId_ = id; }
  int32_t instance_id() const { return instanceId_; }
  void set_transparent(bool transparent) { transparent_ = transparent; }
  // The engine's frame buffer: `bytes` mapped at `data` (kept as raw
  // pointers, valid until the instance is deleted). Measured by SetSize.
  void SetFrameBuffer(void* data, uint64_t bytes);

  // A new movie size (movie pixels) makes the drawable and the window
  // anew (InitPlatformWindow's answer); false when nothing changed.
  bool SetSize(int32_t width, int32_t height);
  // The drawable record handed as NPWindow::window (owned by the instance).
  NPDrawableRecord* GetPlatformWindow() { return &drawable_; }
  // The frame's pixels (width x height, rows packed); null without a frame
  // buffer of the movie's size.
  uint32_t* GetFramePixels();
  // NPP_SetWindow at 0, 0 with the movie size; true when it answered 0.
  bool SetWindow(void* window);
  // Opens both frame semaphores (never creates), relays the movie GET and
  // starts the idle worker; false, nothing started, when a semaphore is
  // missing.
  bool Start();
  // Joins the worker, then NPP_Destroy; nothing of the plug-in is called
  // afterwards.
  bool Stop() override;

  // Keeps the event's point and modifiers, then HandleEvent.
  bool SendEvent(const NPEventRecord& event) override;
  bool SetEventPoint(int32_t x, int32_t y) override;
  // NPP_HandleEvent; true when handled. False once stopped.
  bool HandleEvent(NPEventRecord* event);
  // A null event; the first time also an update event. Runs a frame step
  // that waited for the engine's token.
  bool Idle();
  // One update of the plug-in into the frame buffer; true when it counts
  // as a frame (see the .cc).
  bool DrawFrame();
  // The frame step: with the engine's token, draw and hand the frame over;
  // without it, tried again at the next idle tick.
  void RenderIfNeeded();

  const char* UserAgent() override;
  NPError GetURL(const char* url, const char* target) override;
  NPError PostURL(const char* url, const char* target, uint32_t length, const char* buffer,
                  NPBool file) override;
  NPError GetURLNotify(const char* url, const char* target, void* notify) override;
  NPError PostURLNotify(const char* url, const char* target, uint32_t length, const char* buffer,
                        NPBool file, void* notify) override;
  // Each asks for a frame step, queued once (never run inside the plug-in's
  // own call).
  void InvalidateRect(NPRect* rect) override;
  void InvalidateRegion(NPRegion region) override;
  void ForceRedraw() override;

  // The local path of a file URL (FileUrlToPath).
  static string16 FileUrlToLocalPath(const string16& url);

  bool showing() const { return showing_; }
  WindowRef window() const { return window_; }
  bool hilite_registered() const { return hiliteRegistered_; }
  const NPWindow& window_record() const { return windowRecord_; }

 private:
  bool InitPlatformWindow();
  void ReleaseWindow();
  NPEventRecord MakeEvent(uint16_t what, uint32_t message) const;
  bool Relay(int32_t method, const char* url, std::vector<uint8_t> body, void* notify);
  NPError OpenTarget(const std::string& url, const char* target);
  void QueueRender();
  void StartWorker();
  void StopWorker();
  void RunWorker(const std::weak_ptr<NPAPIInstanceLinux*>& alive);

  const Environment environment_;
  NPWindow windowRecord_{};
  int32_t instanceId_ = 0;
  int32_t width_ = 0;   // movie pixels
  int32_t height_ = 0;  // movie pixels
  bool showing_ = false;
  bool readySent_ = false;
  bool transparent_ = false;
  void* frameData_ = nullptr;
  uint64_t frameBytes_ = 0;
  ARGBBuffer* frameBuffer_ = nullptr;  // at frameData_, measured for width_ x height_
  std::unique_ptr<NamedSemaphore> frameReady_;
  std::unique_ptr<NamedSemaphore> frameNeeded_;
  std::string userAgent_;

  NPDrawableRecord drawable_{};
  WindowRef window_ = nullptr;
  bool hiliteRegistered_ = false;
  int16_t lastV_ = -1;
  int16_t lastH_ = -1;
  uint16_t lastModifiers_ = 0;
  bool firstIdle_ = true;
  // A frame step waits for the next idle tick (the engine held the token).
  bool renderWaiting_ = false;
  bool renderQueued_ = false;
  bool drawing_ = false;

  // The idle worker.
  std::thread worker_;
  std::mutex workerMutex_;
  std::condition_variable workerWake_;
  bool workerStop_ = false;  // Guarded by workerMutex_.
  // An Idle is in the queue; the worker posts no other meanwhile.
  std::atomic<bool> idleQueued_{false};
  // Work posted to the queue runs only while this lives.
  std::shared_ptr<NPAPIInstanceLinux*> alive_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_NPAPI_INSTANCE_LINUX_H_
