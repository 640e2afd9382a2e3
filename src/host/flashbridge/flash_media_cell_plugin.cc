// Frame handshake with the helper, per instance: FrameNeeded holds the token
// that the last frame was taken (1 at the start), FrameReady counts a frame
// drawn and not taken (0 at the start). Invariants:
// - The cell reads the shared pixels only between taking a FrameReady count
//   and posting FrameNeeded; the helper writes them only while it holds the
//   FrameNeeded token. So at most one frame is in flight and no frame is
//   read while it is drawn.
// - The shared buffer is seen only at the cell's own movie size, checked
//   against the size of the array the bridge made; its header is never read.
// - Update never waits and asks for a redraw only when it took a frame.
#include "host/flashbridge/flash_media_cell_plugin.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/window.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {
namespace {

constexpr float kMovieCoordinateMin = -32768.0f;
constexpr float kMovieCoordinateMax = 32767.0f;

}  // namespace

std::shared_ptr<FlashMediaCell> FlashMediaCellPlugin::Create(PluginBridge* bridge,
                                                             ToolkitOwner* owner,
                                                             const string16& url, int width,
                                                             int height, bool transparent,
                                                             bool open_links_in_new_tab) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsFlashPluginAvailable() || url.empty() || bridge == nullptr || !bridge->Start())
    return nullptr;
  auto cell =
      std::make_shared<FlashMediaCellPlugin>(bridge, owner, url, width, height, transparent);
  WeakPtr<FlashInstanceOwner> weak = cell->weakFactory_.GetWeakPtr();
  // A bridge that stopped in between would never number the cell.
  if (!bridge->PostTask([bridge, weak] { bridge->RegisterInstance(weak); })) return nullptr;
  return cell;
}

FlashMediaCellPlugin::FlashMediaCellPlugin(PluginBridge* bridge, ToolkitOwner* owner,
                                           const string16& url, int width, int height,
                                           bool transparent)
    : FlashMediaCell(url, width, height, transparent), bridge_(bridge), owner_(owner) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

FlashMediaCellPlugin::~FlashMediaCellPlugin() {
  weakFactory_.InvalidateWeakPtrs();
  if (instanceId_ != -1) {
    PluginBridge* bridge = bridge_;
    const int32_t id = instanceId_;
    bridge->PostTask([bridge, id] { bridge->DestroyInstance(id); });
  }
  if (frameReady_) {
    frameReady_.reset();
    NamedSemaphore::Remove(*frameReadyName_);
  }
  if (frameNeeded_) {
    frameNeeded_.reset();
    NamedSemaphore::Remove(*frameNeededName_);
  }
  pixelView_.reset();
  frameBuffer_ = nullptr;
}

void FlashMediaCellPlugin::Start(int32_t instance_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (instanceId_ != -1 || instance_id == -1) return;
  instanceId_ = instance_id;
  if (!OpenFrameSemaphores()) {
    // Never asked for, the instance would leave the cell loading for ever.
    Fail();
    return;
  }
  std::string url;
  if (!ConvertUtf16ToUtf8(url_, &url)) {
    Fail();
    return;
  }
  PluginBridge* bridge = bridge_;
  const int32_t width = movieWidth_;
  const int32_t height = movieHeight_;
  const bool transparent = transparent_;
  bridge->PostTask([bridge, instance_id, url = std::move(url), width, height, transparent] {
    bridge->CreateInstance(instance_id, kMimeType, url, width, height, transparent);
  });
  // Moved into a window before it had a number: the helper hears of it now.
  if (Window* window = GetWindow()) SendWindowHandle(window);
}

bool FlashMediaCellPlugin::OpenFrameSemaphores() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (instanceId_ == -1) return false;
  const std::string session = bridge_->GetSessionText();
  frameReadyName_ = InstanceObjectName(InstanceObject::kFrameReadySemaphore, session, instanceId_);
  frameNeededName_ =
      InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session, instanceId_);
  if (frameReadyName_ && !frameReady_)
    frameReady_ = NamedSemaphore::CreateFresh(*frameReadyName_, 0);
  if (frameNeededName_ && !frameNeeded_)
    frameNeeded_ = NamedSemaphore::CreateFresh(*frameNeededName_, 1);
  return frameReady_ && frameNeeded_;
}

void FlashMediaCellPlugin::SetFrameBuffer(SharedArray frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  frameBuffer_ = ARGBBuffer::View(frame.data, frame.size, movieWidth_, movieHeight_);
  if (frameBuffer_ == nullptr) {
    pixelView_.reset();
    Fail();
    return;
  }
  pixelView_ = std::make_shared<UnmanagedBuffer>(
      static_cast<uint32_t>(movieWidth_), static_cast<uint32_t>(movieHeight_),
      static_cast<uint32_t>(movieWidth_), reinterpret_cast<int*>(frameBuffer_->pixels()));
}

void FlashMediaCellPlugin::DropFrameBuffer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pixelView_.reset();
  frameBuffer_ = nullptr;
}

ToolkitOwner* FlashMediaCellPlugin::GetToolkitOwner() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Window* window = GetWindow()) {
    if (auto* controller = dynamic_cast<ToolkitOwner*>(window->GetOwner())) return controller;
  }
  return owner_;
}

void FlashMediaCellPlugin::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FlashMediaCell::Update(window);
  // No buffer, no frame to take: the count stays for when one comes.
  if (instanceId_ == -1 || !frameReady_ || !frameNeeded_ || !pixelView_) return;
  if (!TakeFlashFrame(*frameReady_, *frameNeeded_, frame_.get(), pixelView_)) return;
  if (Window* shown_in = GetWindow()) shown_in->SetNeedsRedraw();
}

bool TakeFlashFrame(NamedSemaphore& ready, NamedSemaphore& needed, Bitmap* bitmap,
                    const BitmapBufferPtr& view) {
  if (!ready.TryWait()) return false;
  if (bitmap != nullptr) bitmap->UpdatePixels(view);
  needed.Post();
  return true;
}

void FlashMediaCellPlugin::DidMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FlashMediaCell::DidMoveToWindow(window);
  if (instanceId_ != -1) SendWindowHandle(window);
}

void FlashMediaCellPlugin::SendWindowHandle(Window* window) {
  PluginBridge* bridge = bridge_;
  const int32_t id = instanceId_;
  const uint64_t handle = window != nullptr ? window->GetNativeHandle() : 0;
  bridge->PostTask([bridge, id, handle] { bridge->SetInstanceStream(id, handle); });
}

void FlashMediaCellPlugin::SendEvent(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // No instance yet: nothing in the helper could take it.
  if (instanceId_ == -1) return;
  Window* window = GetWindow();
  const TSPoint pixel = window != nullptr ? window->CameraToPixel(event.location) : event.location;
  // A point far outside the movie (a drag that left the window) is held at
  // the edge of the record's 16 bits rather than wrapped back into it.
  TSPoint movie = ToMoviePoint(event.location);
  movie.x = std::clamp(movie.x, kMovieCoordinateMin, kMovieCoordinateMax);
  movie.y = std::clamp(movie.y, kMovieCoordinateMin, kMovieCoordinateMax);
  PluginBridge* bridge = bridge_;
  const int32_t id = instanceId_;
  bridge->PostTask(
      [bridge, event, pixel, movie, id] { bridge->SendInstanceEvent(event, pixel, movie, id); });
}

void FlashMediaCellPlugin::Fail() { SetLoadState(kFailed); }

std::shared_ptr<FlashMediaCell> FlashMediaCellPluginFactory::Create(ToolkitOwner* owner,
                                                                    const string16& url, int width,
                                                                    int height, bool transparent,
                                                                    bool open_links_in_new_tab) {
  return FlashMediaCellPlugin::Create(bridge_, owner, url, width, height, transparent,
                                      open_links_in_new_tab);
}

void InstallFlashMediaCellFactory() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FlashMediaCellPluginFactory* const factory =
      new FlashMediaCellPluginFactory(PluginBridge::Instance());
  FlashMediaCellFactory::Install(factory);
}

}  // namespace tesselo
