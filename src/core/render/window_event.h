#ifndef VISTRAMA_CORE_RENDER_WINDOW_EVENT_H_
#define VISTRAMA_CORE_RENDER_WINDOW_EVENT_H_

#include <cstdint>

#include "core/render/geometry.h"

namespace tesselo {

// The host's classic event record, carried untouched for hosted plug-ins:
// 16 bytes packed to 2.
#pragma pack(push, 2)
struct NativeEventRecord {
  uint16_t what = 0;
  uint32_t message = 0;
  uint32_t when = 0;
  int16_t whereV = 0;
  int16_t whereH = 0;
  uint16_t modifiers = 0;
};
#pragma pack(pop)
static_assert(sizeof(NativeEventRecord) == 16);

// One input event. Fields an event kind does not use are zero.
struct WindowEvent {
  enum Type {
    kMouseButton = 0,  // down: press or release
    kMouseMove = 1,
    kScrollWheel = 2,
    kKey = 3,  // down: key down or up
    kTextInput = 4,
    kFocusGained = 5,
    kFocusLost = 6,
  };

  int type = kMouseButton;
  // Modifier keys: 1 caps lock, 2 shift, 4 control, 8 option (alt), 16 command.
  unsigned int modFlags = 0;
  // 0 primary, 1 secondary, 2 other.
  int button = 0;
  bool down = false;
  unsigned int clickCount = 0;
  // Camera units.
  TSPoint location;
  // Scroll amount.
  TSPoint delta;
  // The UTF-16 unit of a key or text event (engine key codes for keys).
  uint16_t character = 0;
  bool repeat = false;
  // Mouse location minus the location of the press, for drags and releases.
  TSPoint dragDelta;
  NativeEventRecord nativeEvent;
};

// Watches events that reached other layers (Window::AddEventListener).
class WindowEventListener {
 public:
  virtual void OnWindowEvent(const WindowEvent& event) = 0;

 protected:
  ~WindowEventListener() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_EVENT_H_
