/*
 * Shows a small launch button in its own X11 window and hides it when the user scrolls anywhere.
 * LaunchButtonX11 lives on the main thread with an Xlib connection: ShowInRect places, fades in
 * and draws the window, and ProcessEvents turns presses and releases into clicks. ScrollWatcherX11
 * runs a thread on a separate XCB connection that listens for raw scroll presses. The thread reads
 * only the button's flags and posts the hiding to the main thread. An eventfd wakes that thread so
 * that Stop can join it before the connection is closed.
 */
#include "platform/linux/launch_button_x11.h"

// Engine headers before the X ones, whose macros (None, Bool, Status...)
// would clash with engine names.
#include "core/foundation/clock.h"
#include "core/foundation/fd_watch_loop.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/animated_value.h"
#include "platform/linux/png_file.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XI2proto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tesselo {
namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

constexpr int kArtWidth = static_cast<int>(LaunchButton::kWidth);
constexpr int kArtHeight = static_cast<int>(LaunchButton::kHeight);

// The art at `name` in the resource folder when it has the button's size;
// else empty.
std::vector<uint8_t> ReadArt(const char* name) {
  std::string folder;
  if (!ConvertUtf16ToUtf8(GetResourceFolder(), &folder)) return {};
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!ReadPngFile(folder + "/" + name, &width, &height, &rgba)) return {};
  // Draw indexes the art by these fixed dimensions, so art of another size would be read out of
  // bounds.
  if (width != kArtWidth || height != kArtHeight) return {};
  return rgba;
}

// Position of the lowest set bit, which is where a colour channel starts in a pixel: 0xFF0000
// gives 16. An empty mask gives 0.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// XInput 2 on a bare XCB connection, by its wire format (XI2proto.h): two
// requests and one event need no binding of the extension.
constexpr uint8_t kXiQueryVersion = X_XIQueryVersion;
constexpr uint8_t kXiSelectEvents = X_XISelectEvents;
constexpr uint16_t kXiRawButtonPress = XI_RawButtonPress;
constexpr uint16_t kXiAllMasterDevices = XIAllMasterDevices;
// Not const, and a single shared object: XCB keys its cached extension data by this struct and
// stores an id in it.
xcb_extension_t g_xinput_extension = {"XInputExtension", 0};

// Asks for XInput 2.0 and selects raw button presses of all master devices
// on the root window; false when the server has no XInput 2.
bool SelectRawButtonPresses(xcb_connection_t* connection, int* opcode) {
  // The connection owns this reply, so it is not freed here.
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection, &g_xinput_extension);
  if (extension == nullptr || !extension->present) return false;
  *opcode = extension->major_opcode;

  // The zeroed first fields are the request header, which XCB fills in when sending; the client's
  // version, 2.0, follows.
  struct {
    uint8_t major, minor;
    uint16_t length;
    uint16_t majorVersion, minorVersion;
  } version = {0, 0, 0, 2, 0};
  // xcb_send_request uses the two entries before the pointer it is given, so the payload sits at
  // index 2.
  iovec parts[4] = {};
  parts[2].iov_base = &version;
  parts[2].iov_len = sizeof(version);
  xcb_protocol_request_t query = {1, &g_xinput_extension, kXiQueryVersion, 0};
  const unsigned sequence = xcb_send_request(connection, 0, parts + 2, &query);
  xcb_generic_error_t* error = nullptr;
  // Blocks for the answer. The version must be agreed before the server accepts other XInput 2
  // requests from this client.
  void* reply = xcb_wait_for_reply(connection, sequence, &error);
  // The reply's major version follows its 8-byte header.
  uint16_t major = 0;
  if (reply != nullptr) std::memcpy(&major, static_cast<const uint8_t*>(reply) + 8, sizeof(major));
  const bool has_xi2 = reply != nullptr && error == nullptr && major >= 2;
  std::free(reply);
  std::free(error);
  if (!has_xi2) return false;

  // Raw events can be selected on root windows only.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr) return false;
  // One mask entry for one device class. maskLength counts 4-byte units, and the bit number in the
  // mask is the event type.
  struct {
    uint8_t major, minor;
    uint16_t length;
    uint32_t window;
    uint16_t maskCount, pad;
    uint16_t device, maskLength;
    uint32_t mask;
  } select = {0, 0, 0, screen->root, 1, 0, kXiAllMasterDevices, 1, 1u << kXiRawButtonPress};
  parts[2].iov_base = &select;
  parts[2].iov_len = sizeof(select);
  xcb_protocol_request_t request = {1, &g_xinput_extension, kXiSelectEvents, 1};
  // Sent as checked so that a refusal comes back to xcb_request_check instead of arriving later as
  // an event.
  const xcb_void_cookie_t cookie = {
      xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &request)};
  xcb_generic_error_t* failed = xcb_request_check(connection, cookie);
  const bool selected = failed == nullptr;
  std::free(failed);
  return selected;
}

// A raw press of buttons 4 to 7 (vertical and horizontal scrolling): a
// generic event of the extension whose detail (bytes 16 to 19) is the
// button.
bool IsScrollPress(const xcb_generic_event_t* event, int opcode) {
  // The top bit marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return false;
  const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
  if (generic->extension != opcode || generic->event_type != kXiRawButtonPress) return false;
  uint32_t detail = 0;
  std::memcpy(&detail, reinterpret_cast<const uint8_t*>(event) + 16, sizeof(detail));
  return detail >= 4 && detail <= 7;
}

}  // namespace

// When the display cannot be opened, display_ stays null and the methods that need the server
// return early, leaving an inert button.
LaunchButtonX11::LaunchButtonX11(const std::string& display_name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) return;
  display_ = display;
  const int screen = DefaultScreen(display);
  const ::Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  int depth = DefaultDepth(display, screen);
  Colormap colormap = DefaultColormap(display, screen);
  // An ARGB visual lets a compositor show the art's own transparency.
  XVisualInfo info;
  if (XMatchVisualInfo(display, screen, 32, TrueColor, &info)) {
    visual = info.visual;
    depth = 32;
    // A visual other than the root's needs a colormap of its own; it is kept so that the
    // destructor can free it.
    colormap = XCreateColormap(display, root, visual, AllocNone);
    colormap_ = colormap;
  }
  visual_ = visual;
  depth_ = depth;
  XSetWindowAttributes set{};
  // The window manager neither places nor decorates such a window, so it stays exactly where
  // ShowInRect puts it.
  set.override_redirect = True;
  set.background_pixel = 0;
  // Needed when the depth differs from the root's: without an explicit border pixel the server
  // rejects the window with BadMatch.
  set.border_pixel = 0;
  set.colormap = colormap;
  set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
  window_ = XCreateWindow(
      display, root, 0, 0, kArtWidth, kArtHeight, 0, depth, InputOutput, visual,
      CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &set);
  // Never given the focus.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display, window_, &hints);
  opacityAtom_ = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  gc_ = XCreateGC(display, window_, 0, nullptr);
  XFlush(display);
}

// The watch and the timer go first, since both call back into code that uses the connection closed
// below.
LaunchButtonX11::~LaunchButtonX11() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WatchOn(nullptr);
  fadeTimer_.reset();
  if (display_ == nullptr) return;
  Display* display = Dpy(display_);
  XFreeGC(display, static_cast<GC>(gc_));
  XDestroyWindow(display, window_);
  if (colormap_ != 0) XFreeColormap(display, colormap_);
  XCloseDisplay(display);
}

// A rectangle with any NaN means hide. Otherwise the button is kept wholly on the screen and its
// fade starts again from transparent.
void LaunchButtonX11::ShowInRect(const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (std::isnan(rect.origin.x) || std::isnan(rect.origin.y) || std::isnan(rect.size.w) ||
      std::isnan(rect.size.h)) {
    Hide();
    return;
  }
  if (display_ == nullptr) return;
  Display* display = Dpy(display_);
  if (!artLoaded_) LoadArt();
  SetVisible(true);
  const double screen_w = DisplayWidth(display, DefaultScreen(display));
  const double screen_h = DisplayHeight(display, DefaultScreen(display));
  // The size is limited before the position, so screen_w - w cannot be negative and the clamp's
  // bounds stay in order. On a screen 1920 wide, x 1900 with width 100 becomes x 1820. X refuses a
  // zero size, hence the minimum of 1.
  const double w = std::round(std::clamp<double>(rect.size.w, 1.0, screen_w));
  const double h = std::round(std::clamp<double>(rect.size.h, 1.0, screen_h));
  const double x = std::round(std::clamp<double>(rect.origin.x, 0.0, screen_w - w));
  const double y = std::round(std::clamp<double>(rect.origin.y, 0.0, screen_h - h));
  frame_ = TSRect{{static_cast<float>(x), static_cast<float>(y)},
                  {static_cast<float>(w), static_cast<float>(h)}};
  // Set before the window is mapped, so it does not flash at full opacity.
  SetOpacity(0.0);
  XMoveResizeWindow(display, window_, static_cast<int>(x), static_cast<int>(y),
                    static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (fadeTimer_ == nullptr) {
    fadeTimer_ = AsyncTimer::Create([this] { Fade(); }, true, kFadeInterval);
  }
  // One timer: a show during the fade only moves its start.
  if (fadeTimer_ != nullptr && !fadeTimer_->IsRunning()) fadeTimer_->Start();
  fadeStart_ = GetCurrentTimeSeconds();
  XMapRaised(display, window_);
  Draw();
  XFlush(display);
}

// Only unmaps the window, which is reused by the next show. Dropping the press keeps a later
// release from counting as a click.
void LaunchButtonX11::Hide() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsVisible()) return;
  SetVisible(false);
  pressed_ = false;
  if (fadeTimer_ != nullptr) fadeTimer_->Stop();
  if (display_ == nullptr) return;
  XUnmapWindow(Dpy(display_), window_);
  XFlush(Dpy(display_));
}

bool LaunchButtonX11::ContainsMouse() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (display_ == nullptr) return false;
  Display* display = Dpy(display_);
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned mask = 0;
  // False when the pointer is on another screen of the display.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                     &mask)) {
    return false;
  }
  // The window's own frame: an override-redirect window stays a child of
  // the root where it was put.
  int frame_x = 0, frame_y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, window_, &root, &frame_x, &frame_y, &width, &height, &border,
                    &depth)) {
    return false;
  }
  // The right and bottom edges are exclusive: a frame at 10 with width 20 covers 10 to 29.
  return root_x >= frame_x && root_y >= frame_y && root_x < frame_x + static_cast<int>(width) &&
         root_y < frame_y + static_cast<int>(height);
}

int LaunchButtonX11::ProcessEvents() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int handled = 0;
  // XPending returns without waiting when nothing has arrived, so this drains the queue and does
  // not block.
  while (display_ != nullptr && XPending(Dpy(display_)) > 0) {
    XEvent event;
    XNextEvent(Dpy(display_), &event);
    if (HandleEvent(&event)) ++handled;
  }
  return handled;
}

void LaunchButtonX11::Sync() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Waits until the server has handled every request sent so far; events that arrive stay queued.
  if (display_ != nullptr) XSync(Dpy(display_), False);
}

// Replaces any earlier watch. The previous loop is still used here to remove it, so it must
// outlive the watch; pass null before destroying it.
void LaunchButtonX11::WatchOn(FdWatchLoop* loop) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (loop_ != nullptr) loop_->RemoveWatch(watchId_);
  loop_ = nullptr;
  if (loop == nullptr || display_ == nullptr) return;
  loop_ = loop;
  watchId_ =
      loop->AddWatch(ConnectionNumber(Dpy(display_)), POLLIN, [this](short) { ProcessEvents(); });
}

// Runs on each timer tick and follows the clock instead of counting ticks, so late ticks do not
// lengthen the fade.
void LaunchButtonX11::Fade() {
  const double t = (GetCurrentTimeSeconds() - fadeStart_) * kFadeSpeed;
  if (t >= 1.0) {
    fadeTimer_->Stop();
    SetOpacity(1.0);
    return;
  }
  // Half a cosine wave eases both ends: t = 0.25 gives about 0.15, 0.5 gives 0.5 and 0.75 about
  // 0.85. The clamp below absorbs rounding in the cosine.
  const double alpha = 0.5 - 0.5 * FastCos(kPiFloat * static_cast<float>(t));
  SetOpacity(std::clamp(alpha, 0.0, 1.0));
}

// Scales 0..1 to the full 32-bit range, so 1.0 becomes 0xFFFFFFFF and 0.5 becomes 0x80000000. The
// property is only a request, which a compositor carries out.
void LaunchButtonX11::SetOpacity(double alpha) {
  opacity_ = alpha;
  if (display_ == nullptr) return;
  // A CARDINAL of format 32 is a long in Xlib's buffer.
  const unsigned long value = static_cast<unsigned long>(std::llround(alpha * 4294967295.0));
  XChangeProperty(Dpy(display_), window_, opacityAtom_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
  XFlush(Dpy(display_));
}

void LaunchButtonX11::LoadArt() {
  // Set before reading, so missing art is not looked for again on every show.
  artLoaded_ = true;
  art_ = ReadArt("launch.png");
  artDown_ = ReadArt("launch.down.png");
}

// Renders the whole frame into a client-side image and sends it in one go. It does not flush;
// callers flush, or the event loop's next XPending does.
void LaunchButtonX11::Draw() {
  if (display_ == nullptr) return;
  Display* display = Dpy(display_);
  const int w = static_cast<int>(frame_.size.w);
  const int h = static_cast<int>(frame_.size.h);
  if (w <= 0 || h <= 0) return;
  Visual* visual = static_cast<Visual*>(visual_);
  // Allocated with malloc because XDestroyImage releases the pixels with free.
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (data == nullptr) return;
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  // Without an image nothing has taken over the pixels, so they are freed here.
  if (image == nullptr) {
    std::free(data);
    return;
  }
  // Falls back to the normal art when there is none for the pressed state.
  const std::vector<uint8_t>& art = pressed_ && !artDown_.empty() ? artDown_ : art_;
  const int red = ShiftOf(visual->red_mask);
  const int green = ShiftOf(visual->green_mask);
  const int blue = ShiftOf(visual->blue_mask);
  for (int y = 0; y < h; ++y) {
    // The art scaled to the frame, each pixel from the art pixel under its
    // centre.
    const int ay = std::min(kArtHeight - 1, static_cast<int>((y + 0.5) * kArtHeight / h));
    for (int x = 0; x < w; ++x) {
      // With a frame twice the art's width, x = 3 maps to 3.5 / 2 = 1.75, so column 1. The min
      // guards the last column against rounding.
      const int ax = std::min(kArtWidth - 1, static_cast<int>((x + 0.5) * kArtWidth / w));
      // An opaque blue, used for the whole button when no art could be loaded.
      unsigned long r = 0x30, g = 0x60, b = 0xC0, a = 0xFF;
      if (!art.empty()) {
        const uint8_t* p = &art[(static_cast<size_t>(ay) * kArtWidth + ax) * 4];
        // Premultiplied, as a compositor expects of an ARGB visual.
        a = p[3];
        r = p[0] * a / 255;
        g = p[1] * a / 255;
        b = p[2] * a / 255;
      }
      unsigned long pixel = (r << red) | (g << green) | (b << blue);
      // Other depths have no alpha to store, so transparent parts of the art darken towards black
      // there.
      if (depth_ == 32) pixel |= a << 24;
      XPutPixel(image, x, y, pixel);
    }
  }
  XPutImage(display, window_, static_cast<GC>(gc_), image, 0, 0, 0, 0, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  // Frees the pixel data along with the image.
  XDestroyImage(image);
  ++drawCount_;
}

// Returns true for the event types handled here when they belong to this window, even if nothing
// had to be done, and ProcessEvents counts those.
bool LaunchButtonX11::HandleEvent(void* raw) {
  const XEvent& event = *static_cast<const XEvent*>(raw);
  if (event.xany.window != window_) return false;
  switch (event.type) {
    case Expose:
      // The count tells how many expose events still follow, so one redraw at the last covers them
      // all.
      if (event.xexpose.count == 0) Draw();
      return true;
    case ButtonPress:
      if (event.xbutton.button != Button1 || !IsVisible()) return true;
      pressed_ = true;
      Draw();
      XFlush(Dpy(display_));
      return true;
    case ButtonRelease: {
      // A release counts only after a press seen here; Hide clears that press.
      if (event.xbutton.button != Button1 || !pressed_) return true;
      pressed_ = false;
      Draw();
      XFlush(Dpy(display_));
      // X keeps sending the pointer's events to the pressed window until the release, so the
      // release may lie outside; dragging off the button cancels the click.
      const bool inside = event.xbutton.x >= 0 && event.xbutton.y >= 0 &&
                          event.xbutton.x < static_cast<int>(frame_.size.w) &&
                          event.xbutton.y < static_cast<int>(frame_.size.h);
      // A copy: the handler may replace itself.
      const Task handler = GetClickHandler();
      if (inside && handler) handler();
      return true;
    }
    default:
      return false;
  }
}

// ---- ScrollWatcherX11 ----

ScrollWatcherX11::~ScrollWatcherX11() { Stop(); }

// Works once per object: a failed attempt also uses it up. On failure the connection and the
// eventfd are closed again and no thread is left running.
bool ScrollWatcherX11::Start(const std::string& display_name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (started_) return false;
  started_ = true;
  // XCB alone: it reports a lost connection as a state, where Xlib would
  // call its I/O error handler and end the process.
  xcb_connection_t* connection =
      xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, and that object must still be disconnected.
  if (xcb_connection_has_error(connection) || !SelectRawButtonPresses(connection, &xiOpcode_)) {
    xcb_disconnect(connection);
    return false;
  }
  LaunchButton* button = LaunchButton::Get();
  if (button == nullptr || button == LaunchButton::Fallback()) {
    std::fputs("Error getting button\n", stderr);
    xcb_disconnect(connection);
    return false;
  }
  // The thread reads the flags through the plain pointer, while the posted hide goes through the
  // weak one, which is taken here on the main thread.
  button_ = button;
  buttonHandle_ = button->GetWeakPtr();
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  connection_ = connection;
  // Everything the thread reads is set before it is created, because it may run at once.
  running_.store(true);
  if (stopFd_ < 0 || pthread_create(&thread_, nullptr, &ThreadMain, this) != 0) {
    running_.store(false);
    std::fputs("Error creating thread\n", stderr);
    xcb_disconnect(connection);
    connection_ = nullptr;
    if (stopFd_ >= 0) close(stopFd_);
    stopFd_ = -1;
    return false;
  }
  threadMade_ = true;
  return true;
}

// Does nothing if no thread was made or it was already joined, so the destructor may follow an
// explicit Stop. Otherwise it blocks until the thread has left Run.
void ScrollWatcherX11::Stop() {
  if (!threadMade_ || joined_) return;
  const uint64_t one = 1;
  while (write(stopFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  // The thread uses both the connection and the eventfd, so neither is closed before it has ended.
  pthread_join(thread_, nullptr);
  joined_ = true;
  // Also after the server went away: XCB frees a broken connection quietly.
  xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
  connection_ = nullptr;
  close(stopFd_);
  stopFd_ = -1;
}

// Also wakes when the thread ends, so a lost server does not cost the full timeout; the result
// still depends on the count alone.
bool ScrollWatcherX11::WaitForScrolls(uint64_t count, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                    [&] { return scrolls_.load() >= count || !running_.load(); });
  return scrolls_.load() >= count;
}

bool ScrollWatcherX11::WaitUntilEnded(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return !running_.load(); });
}

void* ScrollWatcherX11::ThreadMain(void* self) {
  static_cast<ScrollWatcherX11*>(self)->Run();
  return nullptr;
}

void ScrollWatcherX11::Run() {
  xcb_connection_t* connection = static_cast<xcb_connection_t*>(connection_);
  const int fd = xcb_get_file_descriptor(connection);
  for (;;) {
    // Drained before each poll, since XCB may already hold events it has read, for which the
    // descriptor would not become readable again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if (IsScrollPress(event, xiOpcode_)) OnScroll();
      std::free(event);
    }
    if (xcb_connection_has_error(connection)) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // Waits without a timeout; either X traffic or the write in Stop wakes it. A hang-up wakes it
    // too, and the next turn then finds the connection error.
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) break;
  }
  NoteEnded();
}

void ScrollWatcherX11::OnScroll() {
  // The flags are atomics of the button; the hiding itself runs on the main
  // thread, and only while the button still lives. The counts move before
  // the post, so that whoever sees the hide sees them too.
  const bool hide = button_->IsVisible() && button_->IsHostPresent();
  // Counted before scrolls_, so whoever waits for a scroll also sees the hide it caused.
  if (hide) hides_.fetch_add(1);
  {
    // Changing the count under the mutex keeps a waiter from testing it, missing the notification
    // and then sleeping on.
    std::lock_guard<std::mutex> lock(mutex_);
    scrolls_.fetch_add(1);
    changed_.notify_all();
  }
  if (hide) PostToMain(buttonHandle_, [](LaunchButton& button) { button.Hide(); });
}

// Reports that the loop is over, whether by Stop or a lost connection. The thread still has to be
// joined by Stop.
void ScrollWatcherX11::NoteEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_.store(false);
  changed_.notify_all();
}

}  // namespace tesselo
