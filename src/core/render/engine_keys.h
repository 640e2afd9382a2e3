// The engine's key table, shared by every input path (X11 events and the
// embedding host's events): key codes for shortcuts, which characters are
// text, and the classic modifier bits of the native event record.
#ifndef VISTRAMA_CORE_RENDER_ENGINE_KEYS_H_
#define VISTRAMA_CORE_RENDER_ENGINE_KEYS_H_

#include <cstdint>

#include "core/render/window_event.h"

namespace tesselo {

// The classic modifier bits of the native record: caps lock 0x400, shift
// 0x200, control 0x1000, option 0x800, command 0x100.
uint16_t NativeModifiers(unsigned flags);

// The native modifier bit that marks the right button in a button record.
constexpr uint16_t kNativeRightButton = 0x1000;

// The code handed to key dispatch: return, delete, tab and escape normalised,
// editing shortcuts with command, control or option alone mapped to the
// engine's codes (caps lock ignored), everything else unchanged.
uint16_t MapKeyCode(uint16_t character, unsigned flags);

// Whether a key-down character is also text input: not a control character,
// outside kKeyPrivateFirst-kKeyPrivateLast, and neither control nor command
// held.
bool IsTextCharacter(uint16_t character, unsigned flags);

// The native message of a key record: the key code in the bits above 8 and
// the character's low byte below, so that a character above 0xFF (an arrow)
// keeps the key code readable.
uint32_t NativeKeyMessage(uint32_t key_code, uint16_t character);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ENGINE_KEYS_H_
