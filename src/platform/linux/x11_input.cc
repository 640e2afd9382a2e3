/*
 * Turns the raw numbers of X11 input events into the engine's modifier flags, scroll deltas and
 * 16-bit key codes. The functions are independent and keep no state, so each result depends on its
 * argument alone.
 */
#include "platform/linux/x11_input.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace tesselo {

// Bits not tested here, such as Mod2Mask or the held-button masks, are dropped.
unsigned ModFlagsFromXState(unsigned state) {
  unsigned flags = 0;
  if (state & LockMask) flags |= kModCapsLock;
  if (state & ShiftMask) flags |= kModShift;
  if (state & ControlMask) flags |= kModControl;
  if (state & Mod1Mask) flags |= kModOption;
  if (state & Mod4Mask) flags |= kModCommand;
  return flags;
}

bool IsWheelButton(unsigned button) { return button >= 4 && button <= 7; }

// The cases must cover the same buttons as IsWheelButton, or one counted as a wheel would scroll
// by nothing.
TSPoint ScrollDeltaForXButton(unsigned button) {
  switch (button) {
    case 4:
      return TSPoint{0.0f, 1.0f};
    case 5:
      return TSPoint{0.0f, -1.0f};
    case 6:
      return TSPoint{-1.0f, 0.0f};
    case 7:
      return TSPoint{1.0f, 0.0f};
    default:
      return TSPoint{0.0f, 0.0f};
  }
}

uint16_t CharacterFromKeysym(unsigned long keysym) {
  // Latin-1 key syms equal their character codes; the control range between, 0x7F to 0x9F, ends up
  // as 0.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<uint16_t>(keysym);
  }
  // Unicode key syms; beyond the basic plane there is no single unit.
  if (keysym >= 0x01000100 && keysym <= 0x0100FFFF) return static_cast<uint16_t>(keysym);
  // Needs the engine's function key codes to be consecutive: XK_F5 gives kKeyF1 + 4.
  if (keysym >= XK_F1 && keysym <= XK_F35) return static_cast<uint16_t>(kKeyF1 + keysym - XK_F1);
  switch (keysym) {
    case XK_BackSpace:
      return kKeyBackspace;
    case XK_Tab:
      return kKeyTab;
    // X layouts usually send this key sym, not XK_Tab, for Shift+Tab.
    case XK_ISO_Left_Tab:
      return kKeyBackTab;
    case XK_Return:
      return kKeyReturn;
    case XK_KP_Enter:
      return kKeyEnter;
    case XK_Escape:
      return kKeyEscape;
    case XK_Delete:
      return kKeyDelete;
    case XK_Up:
      return kKeyUp;
    case XK_Down:
      return kKeyDown;
    case XK_Left:
      return kKeyLeft;
    case XK_Right:
      return kKeyRight;
    case XK_Insert:
      return kKeyInsert;
    case XK_Home:
      return kKeyHome;
    case XK_End:
      return kKeyEnd;
    case XK_Page_Up:
      return kKeyPageUp;
    case XK_Page_Down:
      return kKeyPageDown;
    default:
      return 0;
  }
}

}  // namespace tesselo
