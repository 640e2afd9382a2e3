// The Flash cell of the wall: a FlashMediaCell bound to one instance in the
// helper, which draws the movie's frames into a buffer in shared memory; the
// cell copies each into its frame bitmap, paced by a pair of semaphores.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_FLASH_MEDIA_CELL_PLUGIN_H_
#define VISTRAMA_HOST_FLASHBRIDGE_FLASH_MEDIA_CELL_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/bitmap_buffer.h"
#include "core/ui/flash_media_cell.h"
#include "core/ui/flash_media_cell_factory.h"
#include "host/flashbridge/ipc/argb_buffer.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/flashbridge/plugin_bridge.h"

namespace tesselo {

class ToolkitOwner;

// Lifecycle: made with instance id -1, no semaphores and no frame buffer ->
// numbered by the bridge (Start: semaphores made, the instance asked for) ->
// frame buffer handed over (SetFrameBuffer) -> frames taken in Update ->
// the buffer dropped when the helper releases it or its session ends ->
// destroyed (the instance destroyed, the semaphores' names removed).
//
// Main thread only. The bridge is kept raw and outlives the cell; the owner
// (the wall controller, may be null) too.
class FlashMediaCellPlugin : public FlashMediaCell, public FlashInstanceOwner {
 public:
  static constexpr char kMimeType[] = "application/x-shockwave-flash";

  // Null unless the plug-in is available, `url` is not empty and `bridge`
  // (may be null) runs a helper. Otherwise the cell, registered with the
  // bridge on its receiver thread (Start follows on the main thread).
  static std::shared_ptr<FlashMediaCell> Create(PluginBridge* bridge, ToolkitOwner* owner,
                                                const string16& url, int width, int height,
                                                bool transparent, bool open_links_in_new_tab);

  FlashMediaCellPlugin(PluginBridge* bridge, ToolkitOwner* owner, const string16& url, int width,
                       int height, bool transparent);
  // Asks the bridge to destroy the instance, removes the semaphores' names
  // and lets go of the frame buffer.
  ~FlashMediaCellPlugin() override;

  // Takes the instance id, makes the semaphores and asks the bridge for the
  // instance (at the cell's own movie size). Semaphores that cannot be made
  // fail the cell and ask for nothing.
  void Start(int32_t instance_id);
  // Makes both semaphores fresh (FrameReady 0, FrameNeeded 1) under the
  // instance's names in the bridge's session; true when both exist.
  bool OpenFrameSemaphores();

  // FlashInstanceOwner.
  void OnInstanceNumbered(int32_t instance_id) override { Start(instance_id); }
  // Viewed at the cell's own movie size, never the header's (the helper can
  // write it); a buffer too small for that fails the cell.
  void SetFrameBuffer(SharedArray frame) override;
  void DropFrameBuffer() override;
  FlashMediaCell* GetCell() override { return this; }
  // The controller of the cell's window, else the one the cell was made for.
  ToolkitOwner* GetToolkitOwner() override;

  // The frame step: when a frame is ready, one copy of it from shared
  // memory into the frame bitmap, the token back to the helper and a redraw.
  // Never waits.
  void Update(Window* window) override;
  // Tells the helper the window's native handle (0 when it reports none).
  void DidMoveToWindow(Window* window) override;
  // The event (camera units) goes to the helper at its movie point.
  void SendEvent(const WindowEvent& event) override;

  int32_t instance_id() const { return instanceId_; }
  // The frame buffer in use; null before it came or after it was dropped.
  const ARGBBuffer* frame_buffer() const { return frameBuffer_; }
  bool has_frame_semaphores() const { return frameReady_ && frameNeeded_; }

 private:
  void SendWindowHandle(Window* window);
  void Fail();

  PluginBridge* const bridge_;
  ToolkitOwner* const owner_;
  int32_t instanceId_ = -1;
  ARGBBuffer* frameBuffer_ = nullptr;
  // The frame's pixels as the bitmap copies them; null with no buffer.
  BitmapBufferPtr pixelView_;
  std::unique_ptr<NamedSemaphore> frameReady_;
  std::unique_ptr<NamedSemaphore> frameNeeded_;
  std::optional<IpcName> frameReadyName_;
  std::optional<IpcName> frameNeededName_;
  WeakPtrFactory<FlashInstanceOwner> weakFactory_{this};
};

// The engine's frame step over one instance's semaphores: when `ready` has a
// count, one copy of the frame from `view` (the shared pixels) into level 0
// of `bitmap` (may be null: nothing copied), then the token back through
// `needed`. Never waits; true when a frame was taken.
bool TakeFlashFrame(NamedSemaphore& ready, NamedSemaphore& needed, Bitmap* bitmap,
                    const BitmapBufferPtr& view);

// The cells' factory over a bridge (kept raw; it outlives the factory).
class FlashMediaCellPluginFactory : public FlashMediaCellFactory {
 public:
  explicit FlashMediaCellPluginFactory(PluginBridge* bridge) : bridge_(bridge) {}
  std::shared_ptr<FlashMediaCell> Create(ToolkitOwner* owner, const string16& url, int width,
                                         int height, bool transparent,
                                         bool open_links_in_new_tab) override;

 private:
  PluginBridge* const bridge_;
};

// Installs the factory over the process's bridge, for good. Main thread, at
// the engine library's start-up.
void InstallFlashMediaCellFactory();

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_FLASH_MEDIA_CELL_PLUGIN_H_
