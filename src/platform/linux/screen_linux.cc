/*
 * Lists the screens by asking the X server over a short-lived connection, and falls back to one
 * fixed screen when no display answers. QueryX11 gathers the active RandR CRTCs, primary first,
 * and then finds the one under the pointer; QueryScreens adds the fallback. GetMain, GetUnderMouse
 * and GetCount each take a new snapshot through QueryNow, so two calls in a row can see different
 * monitors.
 */
#include "platform/linux/screen_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <utility>

namespace tesselo {
namespace {

constexpr float kHeadlessWidth = 1280.0f;
constexpr float kHeadlessHeight = 800.0f;
constexpr int kHeadlessBitsPerPixel = 24;

// The right and bottom edges are outside, so neighbours do not overlap: with two 1920-wide screens
// side by side, x = 1920 belongs to the second alone.
bool Contains(const TSRect& r, int x, int y) {
  return x >= r.origin.x && y >= r.origin.y && x < r.origin.x + r.size.w &&
         y < r.origin.y + r.size.h;
}

// Active CRTCs of the default X screen, the primary output's first. False when
// no X display is reachable.
bool QueryX11(std::vector<FixedScreen>* screens, size_t* under_mouse) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int depth = DefaultDepth(display, screen);

  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base)) {
    // The "Current" call returns what the server already knows and does not probe the outputs
    // again, which can be slow.
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      const RROutput primary = XRRGetOutputPrimary(display, root);
      // Stays 0 when there is no primary output or it is switched off; then no CRTC matches and
      // the server's order is kept.
      RRCrtc primary_crtc = 0;
      if (primary) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary)) {
          primary_crtc = output->crtc;
          XRRFreeOutputInfo(output);
        }
      }
      for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!crtc) continue;
        // A CRTC without a mode drives no monitor.
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
          FixedScreen entry(
              TSRect{{static_cast<float>(crtc->x), static_cast<float>(crtc->y)},
                     {static_cast<float>(crtc->width), static_cast<float>(crtc->height)}},
              depth);
          if (resources->crtcs[i] == primary_crtc) {
            // CRTCs A, B, C with C primary come out as C, A, B.
            screens->insert(screens->begin(), entry);
          } else {
            screens->push_back(entry);
          }
        }
        XRRFreeCrtcInfo(crtc);
      }
      XRRFreeScreenResources(resources);
    }
  }
  if (screens->empty()) {
    // No RandR: the X screen itself.
    screens->emplace_back(TSRect{{0, 0},
                                 {static_cast<float>(DisplayWidth(display, screen)),
                                  static_cast<float>(DisplayHeight(display, screen))}},
                          depth);
  }
  *under_mouse = 0;
  Window root_return = 0;
  Window child_return = 0;
  int x = 0, y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  // Runs after the list is complete, because inserting at the front shifts indexes. The call
  // answers false when the pointer is on another X screen, and the index then stays 0. Where
  // screens mirror each other, the first match wins.
  if (XQueryPointer(display, root, &root_return, &child_return, &x, &y, &win_x, &win_y, &mask)) {
    for (size_t i = 0; i < screens->size(); ++i) {
      if (Contains((*screens)[i].GetBounds(), x, y)) {
        *under_mouse = i;
        break;
      }
    }
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace

FixedScreen ScreensLinux::Headless() {
  return FixedScreen(TSRect{{0, 0}, {kHeadlessWidth, kHeadlessHeight}}, kHeadlessBitsPerPixel);
}

// Leaves at least one screen in the list, whichever way it is filled.
void ScreensLinux::QueryScreens(std::vector<FixedScreen>* screens, size_t* under_mouse) {
  screens->clear();
  *under_mouse = 0;
  if (QueryX11(screens, under_mouse)) return;
  screens->clear();
  screens->push_back(Headless());
}

namespace {

// The screens as they are now.
FixedScreens QueryNow() {
  std::vector<FixedScreen> screens;
  size_t under_mouse = 0;
  ScreensLinux::QueryScreens(&screens, &under_mouse);
  return FixedScreens(std::move(screens), under_mouse);
}

}  // namespace

std::shared_ptr<Screen> ScreensLinux::GetMain() { return QueryNow().GetMain(); }

std::shared_ptr<Screen> ScreensLinux::GetUnderMouse() { return QueryNow().GetUnderMouse(); }

int ScreensLinux::GetCount() { return QueryNow().GetCount(); }

}  // namespace tesselo
