/*
 * Translates characters and modifier flags into the engine's key codes, tells typed text from
 * commands, and packs native key messages. The functions depend on their arguments alone.
 */
#include "core/render/engine_keys.h"

namespace tesselo {

namespace {

bool IsControlCharacter(uint16_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

uint16_t NativeModifiers(unsigned flags) {
  uint16_t bits = 0;
  if (flags & kModCapsLock) bits |= 0x400;
  if (flags & kModShift) bits |= 0x200;
  if (flags & kModControl) bits |= 0x1000;
  if (flags & kModOption) bits |= 0x800;
  if (flags & kModCommand) bits |= 0x100;
  return bits;
}

uint16_t MapKeyCode(uint16_t c, unsigned flags) {
  // These keys are settled before the modifiers are looked at, so they map alike under any flags.
  if (c == kKeyEnter || c == kKeyReturn) return kKeyReturn;
  if (c == kKeyBackspace || c == kKeyDeleteCharacter) return kKeyBackspace;
  if (c == kKeyTab || c == kKeyBackTab) return kKeyTab;
  if (c == kKeyEscape) return kKeyEscape;
  if (IsControlCharacter(c)) return c;
  // Caps lock is ignored, but the rest must match exactly: command with shift finds no shortcut
  // and returns c.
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
  // Shift, option and caps lock still allow text.
  return (flags & (kModControl | kModCommand)) == 0;
}

uint32_t NativeKeyMessage(uint32_t key_code, uint16_t character) {
  // Key code 0x24 with character 0x0D gives 0x240D; the character's high byte is dropped.
  return (key_code << 8) | (character & 0xFFu);
}

}  // namespace tesselo
