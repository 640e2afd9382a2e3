// States: created (NPP_New done) -> sized and windowed -> started (both
// semaphores open, movie requested, worker running) -> stopped (worker
// joined, NPP_Destroy) -> deleted from the task queue.
// Invariants:
// - The frame buffer is written only inside DrawFrame while the instance
//   holds the engine's FrameNeeded token (the first idle's update aside,
//   which comes before any frame was handed over), and every pixel written
//   lies inside the buffer measured for the movie's own size.
// - At most one Idle and one frame step are queued at a time; a frame step
//   without the token waits for the next idle tick, never re-posts itself.
// - Once stopped, nothing calls the plug-in: every entry checks it.
#include "helper/npapi_instance_linux.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

#include "core/foundation/file_url.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {
namespace {

// Sixtieths of a second on the monotonic clock since the first call.
uint32_t TickCount() {
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * 60 / 1000);
}

// The interposer's registration functions (interposer/hilite_interposer.h):
// present only when it was preloaded, since nothing links it.
using HiliteWindowFunction = int (*)(WindowRef window);
constexpr char kAddHiliteWindowName[] = "AddHiliteWindow";
constexpr char kRemoveHiliteWindowName[] = "RemoveHiliteWindow";
HiliteWindowFunction HiliteFunction(const char* name) {
  return reinterpret_cast<HiliteWindowFunction>(dlsym(RTLD_DEFAULT, name));
}

bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

NPAPIInstanceLinux::NPAPIInstanceLinux(NPAPIPlugin* plugin, std::string movie_url,
                                       Environment environment)
    : NPAPIInstance(plugin, std::move(movie_url)),
      environment_(std::move(environment)),
      alive_(std::make_shared<NPAPIInstanceLinux*>(this)) {}

NPAPIInstanceLinux::~NPAPIInstanceLinux() {
  Stop();
  alive_.reset();
  ReleaseWindow();
  for (std::unique_ptr<NamedSemaphore>* semaphore : {&frameReady_, &frameNeeded_}) {
    if (*semaphore == nullptr) continue;
    NamedSemaphore::Remove((*semaphore)->name());
    semaphore->reset();
  }
}

void NPAPIInstanceLinux::SetFrameBuffer(void* data, uint64_t bytes) {
  frameData_ = data;
  frameBytes_ = bytes;
  frameBuffer_ = ARGBBuffer::View(frameData_, frameBytes_, width_, height_);
}

uint32_t* NPAPIInstanceLinux::GetFramePixels() {
  return frameBuffer_ != nullptr ? frameBuffer_->pixels() : nullptr;
}

bool NPAPIInstanceLinux::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  return InitPlatformWindow();
}

bool NPAPIInstanceLinux::InitPlatformWindow() {
  // Measured for the new size: a buffer too small gets no drawable.
  frameBuffer_ = ARGBBuffer::View(frameData_, frameBytes_, width_, height_);
  drawable_ = NPDrawableRecord{};
  ReleaseWindow();
  if (frameBuffer_ == nullptr) return false;
  drawable_.pixels = frameBuffer_->pixels();
  drawable_.width = width_;
  drawable_.height = height_;
  drawable_.bytesPerRow = width_ * 4;
  window_ = HelperWindowCreate(width_, height_);
  if (window_ == nullptr) return false;
  drawable_.window = window_;
  if (HiliteWindowFunction add = HiliteFunction(kAddHiliteWindowName)) {
    hiliteRegistered_ = add(window_) != 0;
  }
  NPEventRecord activate = MakeEvent(kNPActivateEvent, 0);
  activate.modifiers = static_cast<uint16_t>(lastModifiers_ | kNPActiveFlag);
  HandleEvent(&activate);
  NPEventRecord focus = MakeEvent(kNPGetFocusEvent, 0);
  HandleEvent(&focus);
  return true;
}

void NPAPIInstanceLinux::ReleaseWindow() {
  if (window_ == nullptr) return;
  if (hiliteRegistered_) {
    if (HiliteWindowFunction remove = HiliteFunction(kRemoveHiliteWindowName)) remove(window_);
    hiliteRegistered_ = false;
  }
  HelperWindowRelease(window_);
  window_ = nullptr;
  drawable_.window = nullptr;
}

NPEventRecord NPAPIInstanceLinux::MakeEvent(uint16_t what, uint32_t message) const {
  NPEventRecord event{};
  event.what = what;
  event.message = message;
  event.when = TickCount();
  event.whereV = lastV_;
  event.whereH = lastH_;
  event.modifiers = lastModifiers_;
  return event;
}

bool NPAPIInstanceLinux::SetWindow(void* window) {
  if (stopped() || plugin() == nullptr || plugin()->npp_setwindow == nullptr) return false;
  const uint32_t width = width_ > 0 ? static_cast<uint32_t>(width_) : 0;
  const uint32_t height = height_ > 0 ? static_cast<uint32_t>(height_) : 0;
  windowRecord_ = NPWindow{};
  windowRecord_.window = window;
  windowRecord_.width = width;
  windowRecord_.height = height;
  windowRecord_.clipRect.bottom = static_cast<uint16_t>(height);
  windowRecord_.clipRect.right = static_cast<uint16_t>(width);
  windowRecord_.type = NPWindowTypeDrawable;
  return plugin()->npp_setwindow(handle(), &windowRecord_) == NPERR_NO_ERROR;
}

bool NPAPIInstanceLinux::Start() {
  if (stopped()) return false;
  const auto ready_name = InstanceObjectName(InstanceObject::kFrameReadySemaphore,
                                             environment_.session_text, instanceId_);
  const auto needed_name = InstanceObjectName(InstanceObject::kFrameNeededSemaphore,
                                              environment_.session_text, instanceId_);
  if (ready_name) frameReady_ = NamedSemaphore::OpenExisting(*ready_name);
  if (needed_name) frameNeeded_ = NamedSemaphore::OpenExisting(*needed_name);
  if (frameReady_ == nullptr || frameNeeded_ == nullptr) {
    // Not ours to remove: the engine made them, or they are not there.
    frameReady_.reset();
    frameNeeded_.reset();
    return false;
  }
  Relay(kRequestMethodGet, movie_url().c_str(), {}, nullptr);
  StartWorker();
  return true;
}

bool NPAPIInstanceLinux::Stop() {
  StopWorker();
  return NPAPIInstance::Stop();
}

bool NPAPIInstanceLinux::SendEvent(const NPEventRecord& event) {
  if (stopped()) return false;
  lastV_ = event.whereV;
  lastH_ = event.whereH;
  lastModifiers_ = event.modifiers;
  NPEventRecord copy = event;
  return HandleEvent(&copy);
}

bool NPAPIInstanceLinux::SetEventPoint(int32_t /*x*/, int32_t /*y*/) { return true; }

bool NPAPIInstanceLinux::HandleEvent(NPEventRecord* event) {
  if (stopped() || plugin() == nullptr || plugin()->npp_handleevent == nullptr) return false;
  return plugin()->npp_handleevent(handle(), event) != 0;
}

bool NPAPIInstanceLinux::Idle() {
  idleQueued_.store(false);
  if (stopped()) return false;
  NPEventRecord null_event = MakeEvent(kNPNullEvent, 0);
  bool answer = HandleEvent(&null_event);
  if (firstIdle_ && !stopped()) {
    firstIdle_ = false;
    NPEventRecord update = MakeEvent(
        kNPUpdateEvent, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_) & 0xffffffffu));
    answer = HandleEvent(&update);
  }
  if (renderWaiting_) RenderIfNeeded();
  return answer;
}

// Counts as a frame when the plug-in handled the update and, for an opaque
// movie before its first frame, drew at least one pixel that is not pure
// white: a blank opening frame is never shown.
bool NPAPIInstanceLinux::DrawFrame() {
  uint32_t* pixels = GetFramePixels();
  if (stopped() || pixels == nullptr || window_ == nullptr) return false;
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  NPEventRecord update = MakeEvent(
      kNPUpdateEvent, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_) & 0xffffffffu));
  if (transparent_) std::memset(pixels, 0, count * 4);
  if (!HandleEvent(&update)) return false;
  if (transparent_ || showing_) return true;
  for (size_t i = 0; i < count; ++i) {
    if ((pixels[i] & 0xffffffu) != 0xffffffu) return true;
  }
  return false;
}

void NPAPIInstanceLinux::RenderIfNeeded() {
  if (stopped() || frameReady_ == nullptr || frameNeeded_ == nullptr) return;
  if (drawing_) {
    // Asked from inside the plug-in's own update: the next tick draws.
    renderWaiting_ = true;
    return;
  }
  if (!frameNeeded_->TryWait()) {
    // The engine has not taken the last frame: the next idle tick asks
    // again (never at once, which would spin while the engine takes none).
    renderWaiting_ = true;
    return;
  }
  renderWaiting_ = false;
  drawing_ = true;
  const bool counted = DrawFrame();
  drawing_ = false;
  if (counted && !showing_) showing_ = true;
  if (showing_ && !readySent_) {
    readySent_ = true;
    if (environment_.ready) environment_.ready(instanceId_);
  }
  if (showing_) {
    frameReady_->Post();
  } else {
    frameNeeded_->Post();
  }
}

void NPAPIInstanceLinux::QueueRender() {
  if (stopped() || renderQueued_) return;
  renderQueued_ = true;
  std::weak_ptr<NPAPIInstanceLinux*> alive = alive_;
  if (!environment_.queue->Post([alive] {
        if (auto self = alive.lock()) {
          (*self)->renderQueued_ = false;
          (*self)->RenderIfNeeded();
        }
      })) {
    renderQueued_ = false;
  }
}

void NPAPIInstanceLinux::InvalidateRect(NPRect* /*rect*/) { QueueRender(); }
void NPAPIInstanceLinux::InvalidateRegion(NPRegion /*region*/) { QueueRender(); }
void NPAPIInstanceLinux::ForceRedraw() { QueueRender(); }

const char* NPAPIInstanceLinux::UserAgent() {
  if (userAgent_.empty() && environment_.user_agent) userAgent_ = environment_.user_agent();
  return userAgent_.empty() ? nullptr : userAgent_.c_str();
}

NPError NPAPIInstanceLinux::GetURL(const char* url, const char* target) {
  return GetURLNotify(url, target, nullptr);
}

NPError NPAPIInstanceLinux::PostURL(const char* url, const char* target, uint32_t length,
                                    const char* buffer, NPBool file) {
  return PostURLNotify(url, target, length, buffer, file, nullptr);
}

NPError NPAPIInstanceLinux::GetURLNotify(const char* url, const char* target, void* notify) {
  if (stopped() || url == nullptr) return NPERR_GENERIC_ERROR;
  if (std::strncmp(url, "javascript:", 11) == 0) {
    if (target != nullptr) return NPERR_NO_ERROR;
    const std::string answer = movie_url() + kJavascriptAnswerSuffix;
    NPAPIStream* stream = NPAPIStream::OpenWithData(
        handle(), plugin(), environment_.streams,
        std::vector<uint8_t>(answer.begin(), answer.end()), url, "text/html", notify);
    if (stream == nullptr) return NPERR_GENERIC_ERROR;
    stream->Release();
    return NPERR_NO_ERROR;
  }
  if (target != nullptr) {
    string16 url16;
    std::string resolved;
    if (ConvertUtf8ToUtf16(url, &url16)) {
      ConvertUtf16ToUtf8(ResolveUrl(Utf8ToUtf16(movie_url()), url16), &resolved);
    }
    return OpenTarget(resolved, target);
  }
  return Relay(kRequestMethodGet, url, {}, notify) ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

NPError NPAPIInstanceLinux::PostURLNotify(const char* url, const char* target, uint32_t length,
                                          const char* buffer, NPBool file, void* notify) {
  // A file the movie names is never read and sent: that would hand any
  // file of the user's to whatever server the movie chooses.
  if (stopped() || url == nullptr || file) return NPERR_GENERIC_ERROR;
  if (target != nullptr) return OpenTarget(url, target);
  if (length > kMaxPostBody || (length > 0 && buffer == nullptr)) return NPERR_GENERIC_ERROR;
  std::vector<uint8_t> body(buffer, buffer + length);
  return Relay(kRequestMethodPost, url, std::move(body), notify) ? NPERR_NO_ERROR
                                                                 : NPERR_GENERIC_ERROR;
}

// Only http and https pages are asked to be shown: a movie's "file:" or
// "javascript:" target reaches nothing of the engine.
NPError NPAPIInstanceLinux::OpenTarget(const std::string& url, const char* target) {
  const std::string name = target;
  const bool new_window = name == "_blank" || name == "_new";
  if (IsHttpUrl(url) && url.size() < kUrlWidth && environment_.open_url) {
    environment_.open_url(instanceId_, url, new_window);
  }
  return name == "_self" ? NPERR_INVALID_PARAM : NPERR_NO_ERROR;
}

bool NPAPIInstanceLinux::Relay(int32_t method, const char* url, std::vector<uint8_t> body,
                               void* notify) {
  string16 url16;
  if (!ConvertUtf8ToUtf16(url, &url16)) return false;
  std::string resolved;
  if (!ConvertUtf16ToUtf8(ResolveUrl(Utf8ToUtf16(movie_url()), url16), &resolved)) return false;
  // A URL the record would cut is refused, never sent shortened.
  if (resolved.empty() || resolved.size() >= kUrlWidth || !environment_.request) return false;
  environment_.request(instanceId_, method, resolved, std::move(body), notify);
  return true;
}

string16 NPAPIInstanceLinux::FileUrlToLocalPath(const string16& url) { return FileUrlToPath(url); }

void NPAPIInstanceLinux::StartWorker() {
  if (worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(workerMutex_);
    workerStop_ = false;
  }
  worker_ =
      std::thread([this, alive = std::weak_ptr<NPAPIInstanceLinux*>(alive_)] { RunWorker(alive); });
}

void NPAPIInstanceLinux::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(workerMutex_);
    workerStop_ = true;
  }
  workerWake_.notify_all();
  worker_.join();
}

void NPAPIInstanceLinux::RunWorker(const std::weak_ptr<NPAPIInstanceLinux*>& alive) {
  ThreadQueue* queue = environment_.queue;
  const auto period = environment_.idle_period;
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(workerMutex_);
  while (!workerStop_) {
    if (workerWake_.wait_until(lock, next, [this] { return workerStop_; })) break;
    // A stalled task thread gets one Idle, not one per tick.
    if (!idleQueued_.exchange(true)) {
      if (!queue->Post([alive] {
            if (auto self = alive.lock()) (*self)->Idle();
          })) {
        idleQueued_.store(false);
      }
    }
    next += period;
    // Ticks missed while late are dropped, not made up in a burst.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now + period;
  }
}

}  // namespace tesselo
