// The offscreen window: the layer tree drawn into a framebuffer object on a
// headless EGL context (no X server), for embedding hosts that read the
// pixels and for tests.
#ifndef VISTRAMA_PLATFORM_LINUX_WINDOW_OFFSCREEN_H_
#define VISTRAMA_PLATFORM_LINUX_WINDOW_OFFSCREEN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/render/window_gl.h"

namespace tesselo {

class EglHeadlessContext;

// Window mode 3 (embedded): the layer an embedding host shows (GetEmbedLayer).
// Frames are drawn when the host calls Tick and Render, or by the frame timer
// once StartRenderTimer started it. Full screen has no screen to fill here: it
// switches the window mode to 1 and back. Main thread only.
class WindowOffscreen : public WindowGL {
 public:
  // A window of width x height pixels with its own context, left current.
  // Null (reason in *error) without an EGL device or framebuffer objects.
  static std::unique_ptr<WindowOffscreen> Create(WindowOwner* owner, int width, int height,
                                                 std::string* error = nullptr);
  // The same, drawn with `samples` samples per pixel when above 1: a count
  // above the renderer's largest is halved until it fits; when none fits the
  // window has one sample.
  static std::unique_ptr<WindowOffscreen> Create(WindowOwner* owner, int width, int height,
                                                 int samples, std::string* error);
  // Releases this window's render-resource instances, then the framebuffer
  // and the context.
  ~WindowOffscreen() override;

  void Close() override {}
  void SetCursorHidden(bool) override {}
  void EnterFullScreen() override;
  // Back to the mode it had, with the host's last geometry applied again.
  void ExitFullScreen() override;
  void ToggleFullScreen() override;
  bool IsFullScreen() override { return fullScreen_; }
  // The frame timer (kFrameInterval on the main loop): each firing ticks
  // and, when a redraw is pending, renders. Started and stopped only in the
  // embedded mode (in full screen it paces on); made on first start. Off
  // unless started.
  void StartRenderTimer() override;
  void StopRenderTimer() override;
  bool IsRenderTimerRunning() override;
  const EmbedLayer* GetEmbedLayer() const override { return &layer_; }
  void OnSystemWillSleep() override;
  // One timer step, callable directly.
  void RunFrame();
  static constexpr double kFrameInterval = 1.0 / 60.0;
  void SetCursor(int) override {}
  bool BeginFrame() override;
  void EndFrame() override;

  // Makes the window's context current on the calling thread.
  bool MakeCurrent();
  // Samples per pixel of the drawing buffer (1 without multisampling).
  int samples() const { return samples_; }
  // The last frame as RGBA bytes, rows top first.
  std::vector<uint8_t> ReadFrame();
  // Writes the last frame as a PNG file; false when it cannot be written.
  bool SaveFramePng(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }

  // From now on frames see a clock that moves only by StepClock, starting at
  // the wall clock's time: a host drawing a picture steps it a frame at a
  // time, however long the frames take to draw.
  void UseSteppedClock();
  void StepClock(double seconds) { steppedNow_ += seconds; }

 protected:
  double Now() const override;
  // The framebuffer's storage takes the size (rounded, at least a pixel).
  void ResizeDrawable(const TSSize& pixels) override;

 private:
  WindowOffscreen(WindowOwner* owner, std::unique_ptr<EglHeadlessContext> context, int width,
                  int height, int samples);
  void CreateMultisampleBuffer(int samples);
  void AllocateStorage();

  std::unique_ptr<EglHeadlessContext> context_;
  int width_;
  int height_;
  unsigned int framebuffer_ = 0;
  // The colour texture the host reads.
  unsigned int colorTexture_ = 0;
  // With multisampling, frames are drawn here and resolved into
  // framebuffer_ at the end of each frame.
  unsigned int msFramebuffer_ = 0;
  unsigned int msColorBuffer_ = 0;
  int samples_ = 1;
  bool fullScreen_ = false;
  int modeBeforeFullScreen_ = kModeEmbedded;
  bool stepped_ = false;
  double steppedNow_ = 0;
  EmbedLayer layer_;
  std::unique_ptr<AsyncTimer> timer_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WINDOW_OFFSCREEN_H_
