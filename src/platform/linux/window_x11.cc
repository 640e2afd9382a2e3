/*
 * Runs a window on an X connection of its own and draws it with GLX. The frame timer fires
 * RunFrame, which drains the connection's events into the engine's mouse, key and focus calls,
 * then ticks and renders if a redraw is pending. Full screen is requested from the window manager
 * by message, and its answer is read back from a window property. The flags closed_, windowGone_
 * and connectionLost_ decide what may still be asked of X. Xlib's error handlers serve the whole
 * process, so a shared list leads them from a connection to its window.
 */
#include "platform/linux/window_x11.h"

// Engine headers before the X ones, whose macros (None, Bool, Status...)
// would clash with engine names.
#include "core/foundation/clock.h"
#include "core/foundation/post_reply.h"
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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

// The connection of each live window, for the error handler, which Xlib
// calls with the display alone. Main thread.
std::vector<std::pair<Display*, WindowX11*>>& Connections() {
  // Allocated and not freed, so the list outlives static destructors and an error during exit
  // still finds it.
  static auto* const connections = new std::vector<std::pair<Display*, WindowX11*>>;
  return *connections;
}

// Null means the connection is not a window's, and the handlers then pass the error on to the one
// installed before.
WindowX11* FindWindow(Display* display) {
  for (const auto& [d, w] : Connections()) {
    if (d == display) return w;
  }
  return nullptr;
}

// Lost connections whose window is gone: kept open (see ~WindowX11), and
// never the end of the process should anything touch them again.
std::vector<Display*>& KeptConnections() {
  static auto* const kept = new std::vector<Display*>;
  return *kept;
}

// The handlers before ours, for connections that are not a window's.
XErrorHandler g_previous_error_handler = nullptr;
XIOErrorHandler g_previous_io_error_handler = nullptr;

// Xlib's own handler ends the process; for a window's connection the exit
// handler that follows this one marks the window closed instead.
int OnIoError(Display* display) {
  // Kept connections are looked for separately, because their window has already left the first
  // list.
  const bool ours = FindWindow(display) != nullptr ||
                    std::find(KeptConnections().begin(), KeptConnections().end(), display) !=
                        KeptConnections().end();
  if (!ours && g_previous_io_error_handler != nullptr) return g_previous_io_error_handler(display);
  return 0;
}

// Matches whole words of a space-separated list. "GLX_EXT_swap_control" also begins
// "GLX_EXT_swap_control_tear": there the end test fails, and the search goes on one character
// further.
bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

WindowX11::WindowX11(WindowOwner* owner) : WindowGL(owner) { SetWindowMode(kModeEmbedded); }

// Records the error on its window and lets the program go on, where Xlib's default handler would
// end it. Xlib ignores the value returned.
int WindowX11::OnXError(void* display, void* error) {
  WindowX11* window = FindWindow(static_cast<Display*>(display));
  if (window == nullptr) {
    return g_previous_error_handler != nullptr
               ? g_previous_error_handler(static_cast<Display*>(display),
                                          static_cast<XErrorEvent*>(error))
               : 0;
  }
  ++window->xErrorCount_;
  window->lastXError_ = static_cast<XErrorEvent*>(error)->error_code;
  return 0;
}

// Runs from inside whichever Xlib call met the dead connection, so it makes no X call itself and
// just sets the flags that the callers test. The timer may still be null, since the connection can
// fail while Create is at work.
void WindowX11::OnConnectionLost(void*, void* window) {
  auto* self = static_cast<WindowX11*>(window);
  self->connectionLost_ = true;
  self->closed_ = true;
  self->mapped_ = false;
  if (self->timer_ != nullptr) self->timer_->Stop();
}

// GLX_RGBA and GLX_DOUBLEBUFFER stand alone in the list, the other names are followed by a value,
// and None ends it. The colour sizes are minimums. The result is for the caller to release with
// XFree.
void* WindowX11::ChooseGlxVisual(void* display, int screen, int samples) {
  std::vector<int> attributes = {
      GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8};
  if (samples > 0) {
    attributes.insert(attributes.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, samples});
  }
  attributes.push_back(None);
  return glXChooseVisual(Dpy(display), screen, attributes.data());
}

std::unique_ptr<WindowX11> WindowX11::Create(WindowOwner* owner, const char* display_name,
                                             const TSRect& frame, std::string* error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Create(owner, display_name, frame, 1, error);
}

std::unique_ptr<WindowX11> WindowX11::Create(WindowOwner* owner, const char* display_name,
                                             const TSRect& frame, int samples, std::string* error,
                                             const VisualChooser& chooser) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Once for the process: errors of a window's connection are recorded on
  // it; those of other connections go to the handler there was.
  static const bool handler_installed = [] {
    // Done once because a second installation would return our own handler as the previous one,
    // and an error from a foreign connection would then make it call itself without end.
    g_previous_error_handler =
        XSetErrorHandler([](Display* d, XErrorEvent* e) { return OnXError(d, e); });
    g_previous_io_error_handler = XSetIOErrorHandler(OnIoError);
    return true;
  }();
  (void)handler_installed;
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) {
    SetError(error, "cannot open the X display");
    return nullptr;
  }
  const VisualChooser& choose = chooser != nullptr ? chooser : VisualChooser(ChooseGlxVisual);
  const int screen = DefaultScreen(display);
  XVisualInfo* visual = nullptr;
  int requested = 0;
  // As pixel formats are chosen: 8, then 4, then 2 samples.
  for (int count = samples; count >= 2 && visual == nullptr; count /= 2) {
    // For 8 samples on a screen that offers 4, the first pass gives null, the second finds a
    // visual, and `requested` ends as 4.
    visual = static_cast<XVisualInfo*>(choose(display, screen, count));
    requested = count;
  }
  // Also the path for a count below 2, for which the loop makes no pass. `requested` is set back
  // to 0 because a failed search leaves it at the last count tried.
  if (visual == nullptr) {
    visual = static_cast<XVisualInfo*>(choose(display, screen, 0));
    requested = 0;
  }
  if (visual == nullptr) {
    // No window owns the connection yet, so it is closed by hand.
    XCloseDisplay(display);
    SetError(error, "no double-buffered RGB visual");
    return nullptr;
  }
  std::unique_ptr<WindowX11> self(new WindowX11(owner));
  // From here the window owns the connection: each failed return below drops `self`, and the
  // destructor releases what has been made so far.
  self->display_ = display;
  self->requestedSamples_ = requested;
  // Registered before the requests that build the window, so an error they cause is recorded on
  // it.
  Connections().emplace_back(display, self.get());
  XSetIOErrorExitHandler(
      display, [](Display* d, void* w) { OnConnectionLost(d, w); }, self.get());
  int sample_buffers = 0;
  int granted = 0;
  // Takes the count from the visual, not from the request. glXGetConfig gives 0 on success;
  // samples_ is left alone unless the visual has more than one sample.
  if (glXGetConfig(display, visual, GLX_SAMPLE_BUFFERS, &sample_buffers) == 0 &&
      sample_buffers > 0 && glXGetConfig(display, visual, GLX_SAMPLES, &granted) == 0 &&
      granted > 1) {
    self->samples_ = granted;
  }
  const ::Window root = RootWindow(display, visual->screen);
  // A window on another visual than its parent's cannot share the parent's colormap, so one is
  // made for the chosen visual.
  self->colormap_ = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes set{};
  set.colormap = self->colormap_;
  // HandleEvent depends on this mask. StructureNotifyMask brings the map, unmap, configure and
  // destroy events, and PropertyChangeMask the window manager's changes of state. Client messages
  // come without being selected.
  set.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                   PropertyChangeMask;
  TSRect r = frame;
  if (r.size.w < 1 || r.size.h < 1) r.size = TSSize{550, 400};
  self->window_ =
      XCreateWindow(display, root, static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                    static_cast<unsigned>(r.size.w), static_cast<unsigned>(r.size.h), 0,
                    visual->depth, InputOutput, visual->visual, CWColormap | CWEventMask, &set);
  self->wmStateAtom_ = XInternAtom(display, "_NET_WM_STATE", False);
  self->wmFullScreenAtom_ = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  self->wmDelete_ = wm_delete;
  // With this protocol registered, the window manager's close button sends a message that
  // HandleEvent answers with Close; without it the manager may cut the connection.
  XSetWMProtocols(display, self->window_, &wm_delete, 1);
  self->SetTitle("Vistrama");
  // An explicit arrow: an undefined cursor shows whatever the root window has.
  self->SetCursor(0);
  // Key releases only when the key goes up, so repeats are presses alone.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  // The context was the last thing to need the visual, and freeing it here covers the failed
  // returns below too.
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
  // Makes GLEW look up entry points even where the driver does not list the extension. glewInit
  // needs a current context, so it follows glXMakeCurrent.
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    SetError(error, "glewInit failed");
    return nullptr;
  }
  self->SetSwapInterval();
  self->SetFrameSize(r.size);
  self->SetViewportSize(r.size);
  // Holds a bare pointer to the window, which the destructor answers for by resetting the timer.
  // Show and StartRenderTimer are what start it.
  self->timer_ = AsyncTimer::Create([w = self.get()] { w->RunFrame(); }, true, kFrameInterval);
  return self;
}

// Asks for one swap per vertical refresh and keeps the interval read back, as the driver may not
// grant it. The EXT call sets it for a drawable and the MESA one for the current context, so
// Create calls this after glXMakeCurrent. With neither extension swapInterval_ is left as it was.
void WindowX11::SetSwapInterval() {
  Display* display = Dpy(display_);
  const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
  if (HasExtension(extensions, "GLX_EXT_swap_control")) {
    auto set = reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    // The extension list is consulted first because glXGetProcAddressARB may return an address
    // even for a function the driver does not support.
    if (set == nullptr) return;
    set(display, window_, 1);
    unsigned int interval = 0;
    glXQueryDrawable(display, window_, GLX_SWAP_INTERVAL_EXT, &interval);
    swapInterval_ = static_cast<int>(interval);
  } else if (HasExtension(extensions, "GLX_MESA_swap_control")) {
    auto set = reinterpret_cast<int (*)(unsigned int)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    auto get = reinterpret_cast<int (*)()>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSwapIntervalMESA")));
    if (set == nullptr || get == nullptr) return;
    set(1);
    swapInterval_ = get();
  }
}

void WindowX11::SetTitle(const std::string& utf8) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 units;
  // Valid UTF-8 is kept byte for byte; other input goes through UTF-16 with a lossy conversion.
  // title_ is stored before the test below, so it is kept even when X cannot be told.
  title_ = ConvertUtf8ToUtf16(utf8, &units) ? utf8 : Utf16ToUtf8(Utf8ToUtf16Lossy(utf8));
  Display* display = Dpy(display_);
  if (!CanTalk() || window_ == 0 || windowGone_) return;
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
    // The 8 is the width of a unit in bits, so `length` counts bytes, without the terminating
    // zero.
    XChangeProperty(display, window_, XInternAtom(display, name, False), utf8_string, 8,
                    PropModeReplace, bytes, length);
  }
  XFlush(display);
}

WindowX11::~WindowX11() {
  // The layers and the timer go while the context and the connection still exist, and before the
  // early return, so they are dropped in every case.
  SetRootLayer(nullptr);
  timer_.reset();
  Display* display = Dpy(display_);
  if (display == nullptr) return;
  if (context_ != nullptr) {
    // Without a drawable when the window is gone; the GL objects go with the
    // context all the same.
    const GLXDrawable drawable = windowGone_ || connectionLost_ ? None : window_;
    // GL objects can be deleted only with their context current, so ReleaseGlResources is kept to
    // this branch. The registry is told in both, as its entries must not outlive the window.
    if (!connectionLost_ && glXMakeCurrent(display, drawable, static_cast<GLXContext>(context_))) {
      RenderResourceRegistry::Instance()->ReleaseWindow(this);
      ReleaseGlResources();
    } else {
      RenderResourceRegistry::Instance()->ReleaseWindow(this);
    }
    if (!connectionLost_) {
      // A context that is still current is not destroyed until it is let go, so it is unbound
      // first.
      glXMakeCurrent(display, None, nullptr);
      glXDestroyContext(display, static_cast<GLXContext>(context_));
    } else if (glXGetCurrentContext() == static_cast<GLXContext>(context_)) {
      // The thread must not keep it: no other context (an EGL one) could be
      // made current on it after.
      glXMakeCurrent(display, None, nullptr);
    }
  }
  if (!connectionLost_) {
    if (blankCursor_ != 0) XFreeCursor(display, blankCursor_);
    // When another client destroyed the window its id is no longer ours to use, but the cursor,
    // colormap and context remain to be released.
    if (window_ != 0 && !windowGone_) XDestroyWindow(display, window_);
    if (colormap_ != 0) XFreeColormap(display, colormap_);
  }
  // Errors the server reports while closing still find this window. A lost
  // connection's record is kept: closing it leaves the per-display records
  // of the extension library and the GL driver pointing at freed memory.
  if (!connectionLost_) {
    XCloseDisplay(display);
  } else {
    // The earlier exit handler was given a pointer to this window, so it is replaced by one that
    // does nothing before the window's memory goes.
    XSetIOErrorExitHandler(
        display, [](Display*, void*) {}, nullptr);
    KeptConnections().push_back(display);
  }
  std::erase_if(Connections(), [this](const auto& entry) { return entry.second == this; });
}

// Unmaps the window but keeps it, its context and its connection until the destructor. From then
// on closed_ makes RunFrame and BeginFrame return early.
void WindowX11::Close() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StopFrameTimer();
  // Set before the unmapping, so the UnmapNotify that results is not taken for the window manager
  // hiding the window.
  closed_ = true;
  canStealFocus_ = false;
  if (!CanTalk() || windowGone_) return;
  XUnmapWindow(Dpy(display_), window_);
  XFlush(Dpy(display_));
}

void WindowX11::SetCursorHidden(bool hidden) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (hidden == cursorHidden_ || !CanTalk()) return;
  Display* display = Dpy(display_);
  if (hidden) {
    // Made at the first hiding and kept until the destructor. The single clear pixel serves as
    // both shape and mask, and a clear mask draws nothing.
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
    // Cleared before the call, because SetCursor returns early while the cursor counts as hidden.
    cursorHidden_ = false;
    SetCursor(cursorKind_);
  }
}

// Asks the window manager, which listens on the root window, so the event goes there and names
// this window inside. Nothing is recorded here: wmFullScreen_ changes when the manager updates the
// property and ReadWindowManagerState reads it.
void WindowX11::SendFullScreenState(bool on) {
  if (!CanTalk() || windowGone_) return;
  Display* display = Dpy(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = wmStateAtom_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.xclient.data.l[1] = static_cast<long>(wmFullScreenAtom_);
  event.xclient.data.l[3] = 1;  // from a normal application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

// Searches the list of states for the full-screen one. A missing property gives no data and counts
// as not full screen; the read covers the first 64 atoms.
void WindowX11::ReadWindowManagerState() {
  if (!CanTalk() || windowGone_) return;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool full = false;
  if (XGetWindowProperty(Dpy(display_), window_, wmStateAtom_, 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_ATOM && format == 32) {
      // Xlib hands over 32-bit items as an array of long, which is 8 bytes each on 64-bit Linux;
      // reading them as 32-bit integers would take halves for atoms.
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) full = full || atoms[i] == wmFullScreenAtom_;
    }
    XFree(data);
  }
  wmFullScreen_ = full;
}

void WindowX11::Show() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowGL::Show();
  // Starts the timer directly, because StartRenderTimer does nothing outside the embedded mode.
  StartFrameTimer();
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
  canStealFocus_ = true;
  // Read before the mode changes. The early return above keeps a repeated call from saving the
  // standalone mode here.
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
  // Cleared before the window manager is asked, so a focus loss caused by leaving is not fought
  // over.
  canStealFocus_ = false;
  SetWindowMode(modeBeforeFullScreen_);
  SendFullScreenState(false);
  SetNeedsRedraw();
  EnginePlatform::Get()->SetRemoteListening(false);
  if (GetWindowMode() == kModeEmbedded) ApplyEmbedGeometry();
}

void WindowX11::OnSystemWillSleep() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_) ToggleFullScreen();
}

// Asks for the size and takes it as the viewport at once. The ConfigureNotify that follows changes
// nothing when the sizes agree, and corrects the viewport when the window manager gave another.
void WindowX11::ResizeDrawable(const TSSize& pixels) {
  const unsigned width = std::max(1u, static_cast<unsigned>(std::lround(pixels.w)));
  const unsigned height = std::max(1u, static_cast<unsigned>(std::lround(pixels.h)));
  if (CanTalk() && !windowGone_) {
    XResizeWindow(Dpy(display_), window_, width, height);
    XFlush(Dpy(display_));
  }
  SetViewportSize(pixels);
}

void WindowX11::OnFocusLost() {
  if (!fullScreen_ || !canStealFocus_) return;
  const double now = GetCurrentTimeSeconds();
  // Limits how often focus is taken back, so two programs that both insist on it do not trade it
  // without pause. An elapsed time exactly equal to the interval still waits.
  if (!(now - lastFocusSteal_ > kFocusStealInterval)) return;
  lastFocusSteal_ = now;
  ++focusSteals_;
  // Taken back once the loser's turn is over, as a window manager expects.
  PostToMain(GetWeakPtr(), [](Window& window) {
    auto& self = static_cast<WindowX11&>(window);
    // Tested again because full screen may have ended between the posting and this call.
    if (self.fullScreen_) self.TakeFocus();
  });
}

void WindowX11::TakeFocus() {
  if (!CanTalk() || windowGone_ || closed_) return;
  Display* display = Dpy(display_);
  XRaiseWindow(display, window_);
  // The server answers with an error if the window is not viewable at that moment; OnXError
  // records it and the program goes on.
  XSetInputFocus(display, window_, RevertToParent, CurrentTime);
  XFlush(display);
}

void WindowX11::ActivateFullScreenWindow() {
  if (fullScreen_ && !focused_) TakeFocus();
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
  // Stored before the test, so a kind set while the cursor is hidden appears when SetCursorHidden
  // shows it again.
  cursorKind_ = kind;
  if (cursorHidden_ || !CanTalk() || windowGone_) return;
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
  // Freeing gives up the id alone: the server keeps the cursor for as long as the window uses it.
  XFreeCursor(display, cursor);
}

bool WindowX11::BeginFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (closed_ || !CanTalk() || windowGone_) return false;
  // Done for each frame, since another window's context may have become current on this thread in
  // the meantime.
  if (!glXMakeCurrent(Dpy(display_), window_, static_cast<GLXContext>(context_))) return false;
  PrepareFrame();
  if (samples_ > 1) glEnable(GL_MULTISAMPLE);
  return true;
}

void WindowX11::EndFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Tested again after BeginFrame, as the connection may be lost while the frame is drawn.
  if (!CanTalk() || windowGone_) return;
  glXSwapBuffers(Dpy(display_), window_);
}

void WindowX11::StartRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The public start and stop act in the embedded mode alone, so a host cannot halt the frames
  // during full screen. Show and Close use the inner pair, which ignores the mode.
  if (GetWindowMode() == kModeEmbedded) StartFrameTimer();
}

void WindowX11::StopRenderTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (GetWindowMode() == kModeEmbedded) StopFrameTimer();
}

void WindowX11::StartFrameTimer() {
  if (timer_ != nullptr && !connectionLost_) timer_->Start();
}

void WindowX11::StopFrameTimer() {
  if (timer_ != nullptr) timer_->Stop();
}

void WindowX11::RunFrame() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WeakPtr<Window> self = GetWeakPtr();
  // Events come before the tick, so input that has already arrived shows in this frame.
  ProcessEvents();
  // Handling an event may destroy or close the window; `self` is tested first because closed_ is a
  // member.
  if (!self || closed_) return;
  const TSSize size = GetViewport().size;
  if (size.w < 1 || size.h < 1) return;
  Tick();
  if (self && NeedsRedraw()) Render();
}

int WindowX11::ProcessEvents() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Display* display = Dpy(display_);
  WeakPtr<Window> self = GetWeakPtr();
  int handled = 0;
  // XPending reads from the connection and may itself find it dead, so the flag is tested on both
  // sides of it.
  while (!connectionLost_ && XPending(display) > 0 && !connectionLost_) {
    XEvent event;
    XNextEvent(display, &event);
    // XNextEvent can meet the loss too, and `event` then holds nothing to handle.
    if (connectionLost_) break;
    const bool taken = HandleEvent(&event);
    // From here just the local count is used, since the window no longer exists.
    if (!self) break;
    if (taken) ++handled;
  }
  return handled;
}

// Returns true for an event it took, which ProcessEvents counts, and false for one that is not
// this window's concern.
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
      if (event.xconfigure.window != window_) return false;
      const TSSize size{static_cast<float>(event.xconfigure.width),
                        static_cast<float>(event.xconfigure.height)};
      // A mere move keeps the size and ends here without a redraw.
      if (!(size == GetViewport().size) && size.w >= 1 && size.h >= 1) {
        SetFrameSize(size);
        // SetViewportSize may lead to the window's destruction, so a weak pointer guards the
        // redraw after it.
        WeakPtr<Window> self = GetWeakPtr();
        SetViewportSize(size);
        if (self) SetNeedsRedraw();
      }
      return true;
    }
    case DestroyNotify:
      if (event.xdestroywindow.window != window_) return false;
      // Another client destroyed the window: nothing more is drawn or asked
      // of it.
      windowGone_ = true;
      closed_ = true;
      mapped_ = false;
      StopFrameTimer();
      return true;
    case PropertyNotify:
      if (event.xproperty.atom != wmStateAtom_) return false;
      ReadWindowManagerState();
      return true;
    case FocusIn:
    case FocusOut:
      // Moves of the pointer within the window say nothing of the keyboard.
      if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) {
        return true;
      }
      focused_ = event.type == FocusIn;
      if (!focused_) {
        // Taking the focus back is arranged first and may cost the window its life, hence the
        // guard on the notice.
        WeakPtr<Window> self = GetWeakPtr();
        OnFocusLost();
        if (self) NotifyKeyboardFocusLost();
      }
      return true;
    case ClientMessage:
      // The first data item names the protocol the message belongs to; other protocols are not
      // taken.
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
        // X reports each wheel notch as a press and a release, so scrolling on the press alone
        // avoids counting it twice.
        if (!down) return true;
        TSPoint delta = ScrollDeltaForXButton(xbutton);
        DispatchScroll(delta, flags, native);
        return true;
      }
      // X numbers the buttons 1 left, 2 middle, 3 right, and the engine 0 primary, 1 secondary, 2
      // other, so X's 3 becomes 1 and 2 stays 2. Further buttons are not taken.
      int button = xbutton == 1 ? 0 : xbutton == 3 ? 1 : xbutton == 2 ? 2 : -1;
      if (button < 0) return false;
      native.what = down ? 1 : 2;
      native.modifiers = NativeModifiers(flags);
      if (button == 1) native.modifiers |= kNativeRightButton;
      if (down) {
        // Each press is compared with the one before, not with the first: presses at 1000, 1400
        // and 1800 ms on one spot count 1, 2, 3, and one at 2301 ms, 501 later, starts again at 1.
        // The distance is tested on each axis by itself.
        const bool again = button == lastButton_ &&
                           event.xbutton.time - lastPressTime_ <= kDoubleClickMs &&
                           std::fabs(pixel.x - lastPressPixel_.x) <= kDoubleClickDistance &&
                           std::fabs(pixel.y - lastPressPixel_.y) <= kDoubleClickDistance;
        clickCount_ = again ? clickCount_ + 1 : 1;
        lastButton_ = button;
        lastPressTime_ = event.xbutton.time;
        lastPressPixel_ = pixel;
      }
      // A release carries the count of the press before it, since clickCount_ changes on presses
      // alone.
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
      // Copied because XLookupString takes a pointer it may write through, and the event is const
      // here. The text is not used, just the keysym.
      XKeyEvent key = event.xkey;
      char text[8];
      KeySym keysym = NoSymbol;
      XLookupString(&key, text, sizeof(text), &keysym, nullptr);
      const uint16_t ch = CharacterFromKeysym(keysym);
      const unsigned keycode = event.xkey.keycode;
      bool repeat = false;
      if (down) {
        // A held key sends presses without releases between them, so a press of the keycode
        // already held is a repeat. One keycode is remembered: pressing another key replaces it,
        // and releasing a key that is not the remembered one changes nothing.
        repeat = heldKeycode_ == keycode;
        heldKeycode_ = keycode;
      } else if (heldKeycode_ == keycode) {
        heldKeycode_ = 0;
      }
      // Keys without a character (modifiers alone) are taken but not sent.
      if (ch == 0) return true;
      const unsigned flags = ModFlagsFromXState(event.xkey.state);
      DispatchKeyEvent(ch, keycode, down, repeat, flags, NativeModifiers(flags));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tesselo
