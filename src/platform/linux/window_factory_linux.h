// Wall windows on Linux: an X11 window with a GLX context when an X display
// is reachable, the offscreen window otherwise. The embedded display mode is
// an ordinary window; full screen goes through the window manager.
#ifndef VISTRAMA_PLATFORM_LINUX_WINDOW_FACTORY_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_WINDOW_FACTORY_LINUX_H_

#include <optional>
#include <string>

#include "core/render/window_factory.h"

namespace tesselo {

// Samples per pixel for a multisample exponent: 0 for none (n below 1), else
// 2^n, at most 64 (no renderer has more; the window halves it to what it
// has).
int SampleCountForExponent(int exponent);

// The renderer whose multisampling is not asked for: its version text as
// SystemInfo records it.
inline constexpr char kRendererWithoutMultisampling[] = "2.1 NVIDIA-1.6.18";

// The exponent a new window asks for: 0 on that renderer, else `exponent`.
int MultisampleExponentForRenderer(int exponent);

// Main thread only.
class WindowFactoryLinux : public WindowFactory {
 public:
  // Windows on $DISPLAY, offscreen when it is unset or empty.
  WindowFactoryLinux() = default;
  // Windows on `display`; offscreen when it is empty.
  explicit WindowFactoryLinux(std::string display) : display_(std::move(display)) {}

  // Null, with the reason on stderr, when the window cannot be made: an X
  // display that gives no GL window is not replaced by an offscreen one.
  std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) override;

 private:
  std::optional<std::string> display_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WINDOW_FACTORY_LINUX_H_
