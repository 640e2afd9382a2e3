#include "platform/linux/x11_input.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace tesselo {

namespace {

bool IsControlCharacter(uint16_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

unsigned ModFlagsFromXState(unsigned state) {
  unsigned flags = 0;
  if (state & LockMask) flags |= kModCapsLock;
  if (state & ShiftMask) flags |= kModShift;
  if (state & ControlMask) flags |= kModControl;
  if (state & Mod1Mask) flags |= kModOption;
  if (state & Mod4Mask) flags |= kModCommand;
  return flags;
}

uint16_t NativeModifiers(unsigned flags) {
  uint16_t bits = 0;
  if (flags & kModCapsLock) bits |= 0x400;
  if (flags & kModShift) bits |= 0x200;
  if (flags & kModControl) bits |= 0x1000;
  if (flags & kModOption) bits |= 0x800;
  if (flags & kModCommand) bits |= 0x100;
  return bits;
}

uint16_t CharacterFromKeysym(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<uint16_t>(keysym);
  }
  // Unicode key syms; beyond the basic plane there is no single unit.
  if (keysym >= 0x01000100 && keysym <= 0x0100FFFF) return static_cast<uint16_t>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F35) return static_cast<uint16_t>(0xF704 + keysym - XK_F1);
  switch (keysym) {
    case XK_BackSpace:
      return 8;
    case XK_Tab:
      return 9;
    case XK_ISO_Left_Tab:
      return 25;
    case XK_Return:
      return 13;
    case XK_KP_Enter:
      return 3;
    case XK_Escape:
      return 27;
    case XK_Delete:
      return 0xF728;
    case XK_Up:
      return 0xF700;
    case XK_Down:
      return 0xF701;
    case XK_Left:
      return 0xF702;
    case XK_Right:
      return 0xF703;
    case XK_Insert:
      return 0xF727;
    case XK_Home:
      return 0xF729;
    case XK_End:
      return 0xF72B;
    case XK_Page_Up:
      return 0xF72C;
    case XK_Page_Down:
      return 0xF72D;
    default:
      return 0;
  }
}

uint16_t MapKeyCode(uint16_t c, unsigned flags) {
  if (c == 3 || c == 13) return 13;
  if (c == 8 || c == 127) return 8;
  if (c == 9 || c == 25) return 9;
  if (c == 27) return 27;
  if (IsControlCharacter(c)) return c;
  const unsigned mods = flags & ~static_cast<unsigned>(kModCapsLock);
  if (mods == kModCommand) {
    switch (c) {
      case 'a':
        return 0xF750;
      case 'x':
        return 0xF753;
      case 'c':
        return 0xF754;
      case 'v':
        return 0xF755;
      case 'q':
      case 'h':
        return 0xF756;
      case 0xF702:
        return 0xF729;
      case 0xF703:
        return 0xF72B;
      default:
        return c;
    }
  }
  if (mods == kModControl) {
    if (c == 'a') return 0xF729;
    if (c == 'e') return 0xF72B;
    return c;
  }
  if (mods == kModOption) {
    if (c == 0xF702) return 0xF751;
    if (c == 0xF703) return 0xF752;
  }
  return c;
}

bool IsTextCharacter(uint16_t c, unsigned flags) {
  if (c == 0 || IsControlCharacter(c)) return false;
  if (c >= 0xF700 && c <= 0xF8FF) return false;
  return (flags & (kModControl | kModCommand)) == 0;
}

}  // namespace tesselo
