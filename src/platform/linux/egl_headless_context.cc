/*
 * Creates desktop OpenGL contexts that need no window or display server, using Mesa's surfaceless
 * EGL platform. All contexts share one display handle that is initialised once and not terminated
 * here; each object owns just its context. Create checks the extensions, builds the context, makes
 * it current on the calling thread and then loads the GL entry points through GLEW, an order that
 * matters because GLEW needs a current context. With no surface bound, callers have to render into
 * framebuffer objects.
 */
#include "platform/linux/egl_headless_context.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace tesselo {
namespace {

// GLEW is built for GLX: under EGL it loads every entry point and flag, then
// reports that it found no GLX display.
constexpr GLenum kGlewNoGlxDisplay = 4;

// The surfaceless display is process-wide: eglTerminate would invalidate the
// contexts of every other user of the same display handle.
EGLDisplay SurfacelessDisplay() {
  static std::once_flag once;
  static EGLDisplay display = EGL_NO_DISPLAY;
  // The probe runs once, and concurrent first callers wait for it. A failure is kept as well:
  // display stays EGL_NO_DISPLAY for the rest of the process.
  std::call_once(once, [] {
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client_extensions || !std::strstr(client_extensions, "EGL_MESA_platform_surfaceless")) {
      return;
    }
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return;
    EGLDisplay candidate =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) return;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(candidate, &major, &minor)) return;
    // Stored only after eglInitialize succeeds, so callers get either a usable display or
    // EGL_NO_DISPLAY.
    display = candidate;
  });
  return display;
}

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

bool EglHeadlessContext::IsDeviceAvailable() { return SurfacelessDisplay() != EGL_NO_DISPLAY; }

std::unique_ptr<EglHeadlessContext> EglHeadlessContext::Create(std::string* error) {
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    SetError(error, "no surfaceless EGL display");
    return nullptr;
  }
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
    SetError(error, "EGL_KHR_surfaceless_context missing");
    return nullptr;
  }
  // The bound API is per-thread state and starts as OpenGL ES, so it must be set before
  // eglCreateContext for a desktop context.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    SetError(error, "eglBindAPI(EGL_OPENGL_API) failed");
    return nullptr;
  }
  // A surface type of 0 asks for no surface support. Left out, it would default to EGL_WINDOW_BIT
  // and could rule out every config on this platform.
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint config_count = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &config_count) || config_count < 1) {
    SetError(error, "no EGL config for desktop OpenGL");
    return nullptr;
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                       EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, "eglCreateContext failed");
    return nullptr;
  }
  // From here the object owns the context, so the failure returns below destroy it through the
  // destructor.
  std::unique_ptr<EglHeadlessContext> result(new EglHeadlessContext());
  result->display_ = display;
  result->context_ = context;
  if (!result->MakeCurrent()) {
    SetError(error, "eglMakeCurrent failed");
    return nullptr;
  }
  const GLenum glew = glewInit();
  if (glew != GLEW_OK && glew != kGlewNoGlxDisplay) {
    SetError(error, "glewInit failed");
    return nullptr;
  }
  // glewInit may leave an error from its probing; start callers clean.
  while (glGetError() != GL_NO_ERROR) {
  }
  return result;
}

EglHeadlessContext::~EglHeadlessContext() {
  if (!context_) return;
  EGLDisplay display = static_cast<EGLDisplay>(display_);
  // Checks the calling thread alone. A context that is still current would not be freed by
  // eglDestroyContext until it was released, so it is unbound first.
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, static_cast<EGLContext>(context_));
}

bool EglHeadlessContext::MakeCurrent() {
  return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)) == EGL_TRUE;
}

// Affects the calling thread's binding. A context can be current on one thread at a time, so
// release it here before another thread calls MakeCurrent.
void EglHeadlessContext::ReleaseCurrent() {
  eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace tesselo
