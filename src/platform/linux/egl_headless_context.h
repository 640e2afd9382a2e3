// A headless OpenGL context on the Mesa surfaceless EGL platform: no X server,
// no window, no default framebuffer (draw into framebuffer objects). Used for
// the renderer probe at start-up, for offscreen drawing and by tests.
#ifndef VISTRAMA_PLATFORM_LINUX_EGL_HEADLESS_CONTEXT_H_
#define VISTRAMA_PLATFORM_LINUX_EGL_HEADLESS_CONTEXT_H_

#include <memory>
#include <string>

namespace tesselo {

class EglHeadlessContext {
 public:
  // True when the surfaceless EGL platform exists and its display initializes,
  // i.e. there is a device to make a context on. Any thread.
  static bool IsDeviceAvailable();

  // Creates an OpenGL compatibility-profile context, makes it current on the
  // calling thread and loads the GL entry points and extension flags (GLEW).
  // Null on failure, with the reason in *error when error is not null. The
  // caller owns the context; it is current only on the creating thread.
  static std::unique_ptr<EglHeadlessContext> Create(std::string* error = nullptr);

  ~EglHeadlessContext();
  EglHeadlessContext(const EglHeadlessContext&) = delete;
  EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;

  // Makes the context current on the calling thread (no surface). False when
  // EGL refuses.
  bool MakeCurrent();

  // Leaves the calling thread without a current context.
  void ReleaseCurrent();

 private:
  EglHeadlessContext() = default;

  // EGL handles kept opaque so that users need no EGL headers.
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_EGL_HEADLESS_CONTEXT_H_
