/*
 * Makes a window of one of two kinds: an X11 window when there is a display name, an offscreen one
 * when there is none. The spec's multisample exponent is first dropped to 0 for one renderer
 * version, then turned into a sample count that both kinds take as a request. The two paths share
 * one error text, printed when neither leaves a window.
 */
#include "platform/linux/window_factory_linux.h"

#include <cstdio>
#include <cstdlib>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/system_info.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "platform/linux/window_x11.h"

namespace tesselo {

namespace {

constexpr int kDefaultWidth = 550;
constexpr int kDefaultHeight = 400;
constexpr int kLargestExponent = 6;

}  // namespace

int SampleCountForExponent(int exponent) {
  if (exponent < 1) return 0;
  // The cap keeps the shift in range: exponent 3 gives 8 samples, while 9 is cut to 6 and gives
  // 64.
  if (exponent > kLargestExponent) exponent = kLargestExponent;
  return 1 << exponent;
}

int MultisampleExponentForRenderer(int exponent) {
  const ClientInfo_RendererInfo& renderer = SystemInfo::Instance()->renderer_info();
  return renderer.renderer_version() == kRendererWithoutMultisampling ? 0 : exponent;
}

std::unique_ptr<Window> WindowFactoryLinux::Create(WindowOwner* owner, const WindowSpec& spec) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string display;
  // A name given to the constructor wins even when empty, so an empty one means offscreen whatever
  // $DISPLAY holds.
  if (display_.has_value()) {
    display = *display_;
  } else if (const char* variable = std::getenv("DISPLAY")) {
    display = variable;
  }
  const int samples =
      SampleCountForExponent(MultisampleExponentForRenderer(spec.multisampleExponent));
  std::string error;
  std::unique_ptr<Window> window;
  if (!display.empty()) {
    std::unique_ptr<WindowX11> x11 =
        WindowX11::Create(owner, display.c_str(), spec.frame, samples, &error);
    if (x11 != nullptr) {
      x11->SetWindowMode(spec.displayMode);
      window = std::move(x11);
    }
  } else {
    TSRect frame = spec.frame;
    // One bad side replaces both: 0 x 300 becomes 550 x 400.
    if (frame.size.w < 1 || frame.size.h < 1) {
      frame.size = TSSize{kDefaultWidth, kDefaultHeight};
    }
    std::unique_ptr<WindowOffscreen> offscreen;
    if (EglHeadlessContext::IsDeviceAvailable()) {
      offscreen = WindowOffscreen::Create(owner, static_cast<int>(frame.size.w),
                                          static_cast<int>(frame.size.h), samples, &error);
    } else {
      error = "no EGL device";
    }
    if (offscreen != nullptr) {
      offscreen->SetWindowMode(spec.displayMode);
      window = std::move(offscreen);
    }
  }
  if (window == nullptr) std::fprintf(stderr, "vistrama: no window: %s\n", error.c_str());
  return window;
}

}  // namespace tesselo
