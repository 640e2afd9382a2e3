/*
 * Draws a window's frames into a texture, through a framebuffer object on an EGL context of the
 * window's own. BeginFrame binds the drawing target and EndFrame leaves the finished picture in
 * the texture, resolving the multisample buffer first when there is one. The embed layer and
 * ReadFrame both give out that texture's picture. RunFrame, which the timer fires, joins a tick to
 * a render. GL calls act on whichever context is current, so the entry points that use GL make
 * this window's current first.
 */
#include "platform/linux/window_offscreen.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/engine_platform.h"
#include "core/render/render_resource.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/png_file.h"

namespace tesselo {

namespace {

void SetError(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

}  // namespace

std::unique_ptr<WindowOffscreen> WindowOffscreen::Create(WindowOwner* owner, int width, int height,
                                                         std::string* error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Create(owner, width, height, 1, error);
}

std::unique_ptr<WindowOffscreen> WindowOffscreen::Create(WindowOwner* owner, int width, int height,
                                                         int samples, std::string* error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    SetError(error, "bad size");
    return nullptr;
  }
  // The context comes before the extension test, since GLEW's flags mean nothing until a context
  // has been made.
  std::unique_ptr<EglHeadlessContext> context = EglHeadlessContext::Create(error);
  if (context == nullptr) return nullptr;
  if (!GLEW_EXT_framebuffer_object && !GLEW_ARB_framebuffer_object) {
    SetError(error, "no framebuffer objects");
    return nullptr;
  }
  std::unique_ptr<WindowOffscreen> window(
      new WindowOffscreen(owner, std::move(context), width, height, samples));
  // The constructor has no result to fail with, so a framebuffer_ of 0 is its sign. Dropping the
  // window here runs the destructor, which deletes the texture already made.
  if (window->framebuffer_ == 0) {
    SetError(error, "framebuffer incomplete");
    return nullptr;
  }
  return window;
}

WindowOffscreen::WindowOffscreen(WindowOwner* owner, std::unique_ptr<EglHeadlessContext> context,
                                 int width, int height, int samples)
    : WindowGL(owner), context_(std::move(context)), width_(width), height_(height) {
  SetWindowMode(kModeEmbedded);
  glGenTextures(1, &colorTexture_);
  glBindTexture(GL_TEXTURE_2D, colorTexture_);
  // The texture has one level, and GL's default minifying filter expects mipmaps: without this
  // line the texture would be incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  // Optional: if it fails, msFramebuffer_ stays 0 and frames are drawn straight into framebuffer_.
  if (framebuffer_ != 0 && samples > 1) CreateMultisampleBuffer(samples);
  // The host is given the single-sample framebuffer, not the multisample one, whose samples are
  // not yet resolved.
  layer_.framebuffer = framebuffer_;
  layer_.colorTexture = colorTexture_;
  layer_.width = width;
  layer_.height = height;
  const TSSize size{static_cast<float>(width), static_cast<float>(height)};
  SetFrameSize(size);
  SetViewportSize(size);
}

// Gives the same GL names new storage, so the framebuffer and texture in layer_ stay valid and a
// host has only the new width and height to follow. The recorded size changes together with the
// storage, or not at all when the context cannot be made current.
void WindowOffscreen::ResizeDrawable(const TSSize& pixels) {
  // A width of 99.5 becomes 100, and 0.4 rounds to 0 and is lifted to 1.
  const int width = std::max(1, static_cast<int>(std::lround(pixels.w)));
  const int height = std::max(1, static_cast<int>(std::lround(pixels.h)));
  if ((width != width_ || height != height_) && MakeCurrent()) {
    width_ = width;
    height_ = height;
    AllocateStorage();
    layer_.width = width;
    layer_.height = height;
  }
  SetViewportSize(pixels);
}

// Expects width_ and height_ to hold the new size and the context to be current. The old pixels
// are lost. Both buffers must be given the same size, because EndFrame copies one onto the other
// pixel for pixel.
void WindowOffscreen::AllocateStorage() {
  glBindTexture(GL_TEXTURE_2D, colorTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (msColorBuffer_ != 0) {
    glBindRenderbuffer(GL_RENDERBUFFER, msColorBuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }
}

void WindowOffscreen::CreateMultisampleBuffer(int samples) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &largest);
  // As pixel formats are chosen: halve a count the renderer lacks.
  while (samples > largest && samples >= 2) samples /= 2;
  // With a largest count of 4, a request for 8 is halved once and 4 is used. With a largest of 0
  // it goes 8, 4, 2, 1 and no buffer is made.
  if (samples < 2) return;
  glGenRenderbuffers(1, &msColorBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, msColorBuffer_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
  // GL may grant more samples than asked, so the count is read back. AllocateStorage later asks
  // for this granted number.
  GLint granted = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &granted);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &msFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColorBuffer_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A failure puts both names back to 0, which BeginFrame, EndFrame and AllocateStorage read as no
  // multisampling.
  if (status != GL_FRAMEBUFFER_COMPLETE || granted < 2) {
    glDeleteFramebuffers(1, &msFramebuffer_);
    glDeleteRenderbuffers(1, &msColorBuffer_);
    msFramebuffer_ = 0;
    msColorBuffer_ = 0;
    return;
  }
  samples_ = granted;
}

WindowOffscreen::~WindowOffscreen() {
  // The timer's callback holds a bare pointer to this window, so it goes first. The GL names are
  // deleted with the context current; the context itself is a member and is destroyed after this
  // body.
  timer_.reset();
  SetRootLayer(nullptr);
  context_->MakeCurrent();
  RenderResourceRegistry::Instance()->ReleaseWindow(this);
  ReleaseGlResources();
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (colorTexture_ != 0) glDeleteTextures(1, &colorTexture_);
  if (msFramebuffer_ != 0) glDeleteFramebuffers(1, &msFramebuffer_);
  if (msColorBuffer_ != 0) glDeleteRenderbuffers(1, &msColorBuffer_);
}

void WindowOffscreen::UseSteppedClock() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A second call must not set the clock back to the wall's time and undo the steps taken so far.
  if (stepped_) return;
  steppedNow_ = Window::Now();
  stepped_ = true;
}

// Once stepped, two ticks with no StepClock between them see the same time.
double WindowOffscreen::Now() const { return stepped_ ? steppedNow_ : Window::Now(); }

void WindowOffscreen::EnterFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without this return a second call would record the standalone mode as the one to go back to.
  if (fullScreen_) return;
  fullScreen_ = true;
  modeBeforeFullScreen_ = GetWindowMode();
  SetWindowMode(kModeStandalone);
  SetNeedsRedraw();
  EnginePlatform::Get()->SetRemoteListening(true);
}

void WindowOffscreen::ExitFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!fullScreen_) return;
  fullScreen_ = false;
  SetWindowMode(modeBeforeFullScreen_);
  SetNeedsRedraw();
  EnginePlatform::Get()->SetRemoteListening(false);
  // Asked after the mode is restored: a window that was standalone before full screen has no host
  // geometry to take up again.
  if (GetWindowMode() == kModeEmbedded) ApplyEmbedGeometry();
}

void WindowOffscreen::OnSystemWillSleep() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_) ToggleFullScreen();
}

void WindowOffscreen::StartRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (GetWindowMode() != kModeEmbedded) return;
  if (timer_ == nullptr) {
    timer_ = AsyncTimer::Create([w = this] { w->RunFrame(); }, true, kFrameInterval);
  }
  if (timer_ != nullptr) timer_->Start();
}

void WindowOffscreen::StopRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (GetWindowMode() != kModeEmbedded) return;
  if (timer_ != nullptr) timer_->Stop();
}

bool WindowOffscreen::IsRenderTimerRunning() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return timer_ != nullptr && timer_->IsRunning();
}

void WindowOffscreen::RunFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Taken before the tick, since `this` may be gone afterwards; the test of `self` then comes
  // before any member is used.
  WeakPtr<Window> self = GetWeakPtr();
  Tick();
  // An update may close the window.
  if (self && NeedsRedraw()) Render();
}

void WindowOffscreen::ToggleFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_) {
    ExitFullScreen();
  } else {
    EnterFullScreen();
  }
}

bool WindowOffscreen::MakeCurrent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return context_->MakeCurrent();
}

bool WindowOffscreen::BeginFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!MakeCurrent()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer_ != 0 ? msFramebuffer_ : framebuffer_);
  PrepareFrame();
  if (msFramebuffer_ != 0) glEnable(GL_MULTISAMPLE);
  return true;
}

void WindowOffscreen::EndFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (msFramebuffer_ != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    // Resolves the samples of each pixel into one. A multisampled source needs rectangles of equal
    // size, hence the same numbers twice.
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // Waits for the GPU, so the picture is complete before the count below tells of a new frame.
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++layer_.framesDrawn;
}

// Reads framebuffer_, which holds resolved pixels; glReadPixels cannot read a multisample
// framebuffer. An empty result means the context could not be made current.
std::vector<uint8_t> WindowOffscreen::ReadFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<uint8_t> rows(static_cast<size_t>(width_) * height_ * 4);
  if (!MakeCurrent()) return {};
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // OpenGL gives the bottom row first.
  std::vector<uint8_t> flipped(rows.size());
  const size_t stride = static_cast<size_t>(width_) * 4;
  // With three rows, row 0 is taken from row 2, row 1 from itself and row 2 from row 0.
  for (int y = 0; y < height_; ++y) {
    std::copy(rows.begin() + (height_ - 1 - y) * stride, rows.begin() + (height_ - y) * stride,
              flipped.begin() + y * stride);
  }
  return flipped;
}

bool WindowOffscreen::SaveFramePng(const std::string& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::vector<uint8_t> frame = ReadFrame();
  if (frame.empty()) return false;
  return WritePngFile(path, width_, height_, frame.data());
}

}  // namespace tesselo
