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

bool IsWheelButton(unsigned button) { return button >= 4 && button <= 7; }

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
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<uint16_t>(keysym);
  }
  // Unicode key syms; beyond the basic plane there is no single unit.
  if (keysym >= 0x01000100 && keysym <= 0x0100FFFF) return static_cast<uint16_t>(keysym);
  if (keysym >= XK_F1 && keysym <= XK_F35) return static_cast<uint16_t>(kKeyF1 + keysym - XK_F1);
  switch (keysym) {
    case XK_BackSpace:
      return kKeyBackspace;
    case XK_Tab:
      return kKeyTab;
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

uint16_t MapKeyCode(uint16_t c, unsigned flags) {
  if (c == kKeyEnter || c == kKeyReturn) return kKeyReturn;
  if (c == kKeyBackspace || c == kKeyDeleteCharacter) return kKeyBackspace;
  if (c == kKeyTab || c == kKeyBackTab) return kKeyTab;
  if (c == kKeyEscape) return kKeyEscape;
  if (IsControlCharacter(c)) return c;
  const unsigned mods = flags & ~static_cast<unsigned>(kModCapsLock);
  if (mods == kModCommand) {
    switch (c) {
      case 'a':
        return kKeySelectAll;
      case 'x':
        return kKeyCut;
      case 'c':
        return kKeyCopy;
      case 'v':
        return kKeyPaste;
      case 'q':
      case 'h':
        return kKeyQuitOrHide;
      case kKeyLeft:
        return kKeyHome;
      case kKeyRight:
        return kKeyEnd;
      default:
        return c;
    }
  }
  if (mods == kModControl) {
    if (c == 'a') return kKeyHome;
    if (c == 'e') return kKeyEnd;
    return c;
  }
  if (mods == kModOption) {
    if (c == kKeyLeft) return kKeyWordLeft;
    if (c == kKeyRight) return kKeyWordRight;
  }
  return c;
}

bool IsTextCharacter(uint16_t c, unsigned flags) {
  if (c == 0 || IsControlCharacter(c)) return false;
  if (c >= kKeyPrivateFirst && c <= kKeyPrivateLast) return false;
  return (flags & (kModControl | kModCommand)) == 0;
}

}  // namespace tesselo
