// How X11 input becomes the engine's input: modifier flags, wheel buttons
// and key syms; the key table itself is engine_keys.h.
#ifndef VISTRAMA_PLATFORM_LINUX_X11_INPUT_H_
#define VISTRAMA_PLATFORM_LINUX_X11_INPUT_H_

#include <cstdint>

#include "core/render/engine_keys.h"
#include "core/render/window_event.h"

namespace tesselo {

// Engine flags (ModifierFlag) from an X event state (ShiftMask, LockMask,
// ControlMask, Mod1Mask as option, Mod4Mask as command).
unsigned ModFlagsFromXState(unsigned state);

// X11's wheel buttons: 4 up, 5 down, 6 left, 7 right.
bool IsWheelButton(unsigned button);

// The engine's scroll delta for one press of a wheel button, {0, 0} for any
// other button: up +y and down -y (the wall zooms in and out); right +x and
// left -x, so that scrolling right moves the wall on to later items, as a
// tilt wheel or a horizontal trackpad stroke does on the desktops here.
TSPoint ScrollDeltaForXButton(unsigned button);

// The UTF-16 unit a key sym stands for: its character, the engine's codes
// (EngineKey) for function and cursor keys, or 0 for keys without one
// (modifiers alone).
uint16_t CharacterFromKeysym(unsigned long keysym);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_X11_INPUT_H_
