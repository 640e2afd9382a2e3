#include "platform/linux/window_x11.h"

// Engine headers before the X ones, whose macros (None, Bool, Status...)
// would clash with engine names.
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_lossy.h"
#include "core/render/engine_platform.h"
#include "core/render/render_resource.h"
#include "platform/linux/x11_input.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cmath>

namespace tesselo {

namespace {

// Presses closer than this in time (ms) and space (pixels) count as one
// multiple click.
constexpr unsigned long kDoubleClickMs = 500;
constexpr float kDoubleClickDistance = 4.0f;

Display* Dpy(void* display) { return static_cast<Display*>(display); }

void SetError(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

}  // namespace

WindowX11::WindowX11(WindowOwner* owner) : WindowGL(owner) { SetWindowMode(kModeStandalone); }

std::unique_ptr<WindowX11> WindowX11::Create(WindowOwner* owner, const char* display_name,
                                             const TSRect& frame, std::string* error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Create(owner, display_name, frame, 1, error);
}

std::unique_ptr<WindowX11> WindowX11::Create(WindowOwner* owner, const char* display_name,
                                             const TSRect& frame, int samples, std::string* error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) {
    SetError(error, "cannot open the X display");
    return nullptr;
  }
  XVisualInfo* visual = nullptr;
  // As pixel formats are chosen: 8, then 4, then 2 samples.
  for (int count = samples; count >= 2 && visual == nullptr; count /= 2) {
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_SAMPLE_BUFFERS,
                        1,
                        GLX_SAMPLES,
                        count,
                        None};
    visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  }
  if (visual == nullptr) {
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  }
  if (visual == nullptr) {
    XCloseDisplay(display);
    SetError(error, "no double-buffered RGB visual");
    return nullptr;
  }
  std::unique_ptr<WindowX11> self(new WindowX11(owner));
  self->display_ = display;
  int sample_buffers = 0;
  int granted = 0;
  if (glXGetConfig(display, visual, GLX_SAMPLE_BUFFERS, &sample_buffers) == 0 &&
      sample_buffers > 0 && glXGetConfig(display, visual, GLX_SAMPLES, &granted) == 0 &&
      granted > 1) {
    self->samples_ = granted;
  }
  const ::Window root = RootWindow(display, visual->screen);
  self->colormap_ = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes set{};
  set.colormap = self->colormap_;
  set.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;
  TSRect r = frame;
  if (r.size.w < 1 || r.size.h < 1) r.size = TSSize{550, 400};
  self->window_ =
      XCreateWindow(display, root, static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                    static_cast<unsigned>(r.size.w), static_cast<unsigned>(r.size.h), 0,
                    visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &set);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  self->wmDelete_ = wm_delete;
  XSetWMProtocols(display, self->window_, &wm_delete, 1);
  self->SetTitle("Vistrama");
  // An explicit arrow: an undefined cursor shows whatever the root window has.
  self->SetCursor(0);
  // Key releases only when the key goes up, so repeats are presses alone.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  XFree(visual);
  if (context == nullptr) {
    SetError(error, "glXCreateContext failed");
    return nullptr;
  }
  self->context_ = context;
  XMapWindow(display, self->window_);
  if (!glXMakeCurrent(display, self->window_, context)) {
    SetError(error, "glXMakeCurrent failed");
    return nullptr;
  }
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    SetError(error, "glewInit failed");
    return nullptr;
  }
  self->SetViewportSize(r.size);
  self->timer_ = AsyncTimer::Create([w = self.get()] { w->RunFrame(); }, true, kFrameInterval);
  return self;
}

void WindowX11::SetTitle(const std::string& utf8) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 units;
  title_ = ConvertUtf8ToUtf16(utf8, &units) ? utf8 : Utf16ToUtf8(Utf8ToUtf16Lossy(utf8));
  Display* display = Dpy(display_);
  if (display == nullptr || window_ == 0) return;
  // The text property as UTF8_STRING, which needs no locale; _NET_WM_NAME
  // is what the window managers of today read.
  char* list[] = {const_cast<char*>(title_.c_str())};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &property) == Success) {
    XSetWMName(display, window_, &property);
    XSetWMIconName(display, window_, &property);
    XFree(property.value);
  }
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title_.data());
  const int length = static_cast<int>(title_.size());
  for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
    XChangeProperty(display, window_, XInternAtom(display, name, False), utf8_string, 8,
                    PropModeReplace, bytes, length);
  }
  XFlush(display);
}

WindowX11::~WindowX11() {
  SetRootLayer(nullptr);
  timer_.reset();
  Display* display = Dpy(display_);
  if (display == nullptr) return;
  if (context_ != nullptr) {
    glXMakeCurrent(display, window_, static_cast<GLXContext>(context_));
    RenderResourceRegistry::Instance()->ReleaseWindow(this);
    ReleaseGlResources();
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, static_cast<GLXContext>(context_));
  }
  if (blankCursor_ != 0) XFreeCursor(display, blankCursor_);
  if (window_ != 0) XDestroyWindow(display, window_);
  if (colormap_ != 0) XFreeColormap(display, colormap_);
  XCloseDisplay(display);
}

void WindowX11::Close() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StopRenderTimer();
  closed_ = true;
  XUnmapWindow(Dpy(display_), window_);
  XFlush(Dpy(display_));
}

void WindowX11::SetCursorHidden(bool hidden) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (hidden == cursorHidden_) return;
  Display* display = Dpy(display_);
  if (hidden) {
    if (blankCursor_ == 0) {
      static const char kEmpty[1] = {0};
      Pixmap pixmap = XCreateBitmapFromData(display, window_, kEmpty, 1, 1);
      XColor black{};
      blankCursor_ = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
      XFreePixmap(display, pixmap);
    }
    XDefineCursor(display, window_, blankCursor_);
    cursorHidden_ = true;
  } else {
    cursorHidden_ = false;
    SetCursor(cursorKind_);
  }
}

void WindowX11::SendFullScreenState(bool on) {
  Display* display = Dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = 1;  // from a normal application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

void WindowX11::Show() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowGL::Show();
  StartRenderTimer();
}

void WindowX11::Hide() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowGL::Hide();
  Close();
}

void WindowX11::EnterFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_) return;
  fullScreen_ = true;
  modeBeforeFullScreen_ = GetWindowMode();
  SetWindowMode(kModeStandalone);
  SendFullScreenState(true);
  ResetInputAndClock();
  EnginePlatform::Get()->SetRemoteListening(true);
}

void WindowX11::ExitFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!fullScreen_) return;
  fullScreen_ = false;
  SetWindowMode(modeBeforeFullScreen_);
  SendFullScreenState(false);
  SetNeedsRedraw();
  EnginePlatform::Get()->SetRemoteListening(false);
}

void WindowX11::ToggleFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_) {
    ExitFullScreen();
  } else {
    EnterFullScreen();
  }
}

bool WindowX11::IsRenderTimerRunning() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return timer_ != nullptr && timer_->IsRunning();
}

void WindowX11::SetCursor(int kind) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  cursorKind_ = kind;
  if (cursorHidden_) return;
  unsigned shape = XC_left_ptr;
  switch (kind) {
    case 1:
      shape = XC_xterm;
      break;
    case 2:
      shape = XC_hand2;
      break;
    case 3:
      shape = XC_hand1;
      break;
    case 4:
      shape = XC_fleur;
      break;
    default:
      break;
  }
  Display* display = Dpy(display_);
  Cursor cursor = XCreateFontCursor(display, shape);
  XDefineCursor(display, window_, cursor);
  XFreeCursor(display, cursor);
}

bool WindowX11::BeginFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (closed_) return false;
  if (!glXMakeCurrent(Dpy(display_), window_, static_cast<GLXContext>(context_))) return false;
  PrepareFrame();
  if (samples_ > 1) glEnable(GL_MULTISAMPLE);
  return true;
}

void WindowX11::EndFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  glXSwapBuffers(Dpy(display_), window_);
}

void WindowX11::StartRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (timer_ != nullptr) timer_->Start();
}

void WindowX11::StopRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (timer_ != nullptr) timer_->Stop();
}

void WindowX11::RunFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ProcessEvents();
  if (closed_) return;
  const TSSize size = GetViewport().size;
  if (size.w < 1 || size.h < 1) return;
  Tick();
  if (NeedsRedraw()) Render();
}

int WindowX11::ProcessEvents() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Display* display = Dpy(display_);
  int handled = 0;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (HandleEvent(&event)) ++handled;
  }
  return handled;
}

bool WindowX11::HandleEvent(const void* raw) {
  const XEvent& event = *static_cast<const XEvent*>(raw);
  NativeEventRecord native;
  switch (event.type) {
    case MapNotify:
      mapped_ = true;
      SetNeedsRedraw();
      return true;
    case UnmapNotify:
      mapped_ = false;
      // Not closed by the engine: the window manager hid (iconified) it.
      if (fullScreen_ && !closed_) EnginePlatform::Get()->NotifyApplicationWillHide();
      return true;
    case Expose:
      SetNeedsRedraw();
      return true;
    case ConfigureNotify: {
      const TSSize size{static_cast<float>(event.xconfigure.width),
                        static_cast<float>(event.xconfigure.height)};
      if (!(size == GetViewport().size) && size.w >= 1 && size.h >= 1) {
        SetViewportSize(size);
        SetNeedsRedraw();
      }
      return true;
    }
    case ClientMessage:
      if (static_cast<unsigned long>(event.xclient.data.l[0]) == wmDelete_) {
        Close();
        return true;
      }
      return false;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = event.type == ButtonPress;
      const unsigned flags = ModFlagsFromXState(event.xbutton.state);
      const TSPoint pixel{static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)};
      const TSPoint location = PixelToCamera(pixel);
      const unsigned xbutton = event.xbutton.button;
      if (IsWheelButton(xbutton)) {
        if (!down) return true;
        TSPoint delta = ScrollDeltaForXButton(xbutton);
        DispatchScroll(delta, flags, native);
        return true;
      }
      int button = xbutton == 1 ? 0 : xbutton == 3 ? 1 : xbutton == 2 ? 2 : -1;
      if (button < 0) return false;
      native.what = down ? 1 : 2;
      native.modifiers = NativeModifiers(flags);
      if (button == 1) native.modifiers |= 0x1000;
      if (down) {
        const bool again = button == lastButton_ &&
                           event.xbutton.time - lastPressTime_ <= kDoubleClickMs &&
                           std::fabs(pixel.x - lastPressPixel_.x) <= kDoubleClickDistance &&
                           std::fabs(pixel.y - lastPressPixel_.y) <= kDoubleClickDistance;
        clickCount_ = again ? clickCount_ + 1 : 1;
        lastButton_ = button;
        lastPressTime_ = event.xbutton.time;
        lastPressPixel_ = pixel;
      }
      DispatchMouseButton(button, down, clickCount_, location, flags, native);
      return true;
    }
    case MotionNotify: {
      const TSPoint pixel{static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)};
      DispatchMouseMove(PixelToCamera(pixel), ModFlagsFromXState(event.xmotion.state), native);
      return true;
    }
    case KeyPress:
    case KeyRelease: {
      const bool down = event.type == KeyPress;
      XKeyEvent key = event.xkey;
      char text[8];
      KeySym keysym = NoSymbol;
      XLookupString(&key, text, sizeof(text), &keysym, nullptr);
      const uint16_t ch = CharacterFromKeysym(keysym);
      const unsigned keycode = event.xkey.keycode;
      bool repeat = false;
      if (down) {
        repeat = heldKeycode_ == keycode;
        heldKeycode_ = keycode;
      } else if (heldKeycode_ == keycode) {
        heldKeycode_ = 0;
      }
      // Keys without a character (modifiers alone) are taken but not sent.
      if (ch == 0) return true;
      const unsigned flags = ModFlagsFromXState(event.xkey.state);
      native.what = down ? 3 : 4;
      native.message = (static_cast<uint32_t>(keycode) << 8) | ch;
      native.modifiers = NativeModifiers(flags);
      DispatchKey(MapKeyCode(ch, flags), down, repeat, flags, native);
      if (down && IsTextCharacter(ch, flags)) DispatchTextInput(ch, native);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tesselo
