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

// The engine's key codes, carried in WindowEvent::character of key events:
// plain keys as their character, cursor and function keys and the editing
// shortcuts in the private range 0xF700-0xF8FF. The platform maps its keys
// to these (x11_input.h); the values are part of the events' contract.
enum EngineKey : uint16_t {
  kKeyEnter = 3,  // keypad Enter; dispatched as kKeyReturn
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeyBackTab = 25,  // Shift-Tab; dispatched as kKeyTab
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyDeleteCharacter = 127,  // ASCII DEL; dispatched as kKeyBackspace
  kKeyUp = 0xF700,
  kKeyDown = 0xF701,
  kKeyLeft = 0xF702,
  kKeyRight = 0xF703,
  // F1 to F35 follow each other.
  kKeyF1 = 0xF704,
  kKeyF8 = 0xF70B,
  kKeyF35 = 0xF726,
  kKeyInsert = 0xF727,
  kKeyDelete = 0xF728,  // forward delete
  kKeyHome = 0xF729,
  kKeyEnd = 0xF72B,
  kKeyPageUp = 0xF72C,
  kKeyPageDown = 0xF72D,
  // Editing shortcuts, mapped from their platform chords.
  kKeySelectAll = 0xF750,
  kKeyWordLeft = 0xF751,
  kKeyWordRight = 0xF752,
  kKeyCut = 0xF753,
  kKeyCopy = 0xF754,
  kKeyPaste = 0xF755,
  kKeyQuitOrHide = 0xF756,
  // The private range; none of it is text.
  kKeyPrivateFirst = 0xF700,
  kKeyPrivateLast = 0xF8FF,
};

// Modifier bits of WindowEvent::modFlags.
enum ModifierFlag : unsigned {
  kModCapsLock = 1,
  kModShift = 2,
  kModControl = 4,
  kModOption = 8,    // Alt
  kModCommand = 16,  // Super
};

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
  // ModifierFlag bits.
  unsigned int modFlags = 0;
  // 0 primary, 1 secondary, 2 other.
  int button = 0;
  bool down = false;
  unsigned int clickCount = 0;
  // Camera units.
  TSPoint location;
  // Scroll amount.
  TSPoint delta;
  // The UTF-16 unit of a key or text event (an EngineKey for keys).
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
