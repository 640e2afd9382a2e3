// Where wall windows come from: the platform installs a factory
// (InstalledService); without one no window can be made.
#ifndef VISTRAMA_CORE_RENDER_WINDOW_FACTORY_H_
#define VISTRAMA_CORE_RENDER_WINDOW_FACTORY_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/render/geometry.h"

namespace tesselo {

class Screen;
class Window;
class WindowOwner;

// What a wall window is made with.
struct WindowSpec {
  // The display the window opens on; may be null (the platform's choice).
  std::shared_ptr<Screen> screen;
  // Window::kModeEmbedded or Window::kModeStandalone.
  int displayMode = 3;
  // The host's native parent; not used by every platform.
  void* parent = nullptr;
  // Pixels; a zero width or height gives the platform's default size.
  TSRect frame;
  // Multisampling asks for 2^n samples per pixel (n above 0); a count the
  // renderer lacks falls back to the largest it has, none at all to a single
  // sample.
  int multisampleExponent = 0;
};

// Main thread only.
class WindowFactory : public InstalledService<WindowFactory> {
 public:
  virtual ~WindowFactory() = default;

  // A new window, not shown, whose owner (not owned, may be null) gets its
  // resize notices. Null when no window can be made (no display, no pixel
  // format, no context).
  virtual std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_FACTORY_H_
