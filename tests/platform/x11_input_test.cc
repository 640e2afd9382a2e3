/*
 * Checks how X11 key input becomes the engine's own codes. CharacterFromKeysym turns a keysym into
 * a character and ModFlagsFromXState turns the X state word into modifier flags; MapKeyCode and
 * IsTextCharacter then judge such a character and its flags together. The tests pass literal
 * values, so they open no display.
 */
#include "platform/linux/x11_input.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace tesselo {
namespace {

TEST(X11Input, KeyCodeTable) {
  struct Case {
    const char* name;
    uint16_t character;
    unsigned flags;
    uint16_t code;
    bool text;
  };
  // Caps lock does not change a command shortcut, so 'h' still gives 0xF756 with it, but shift
  // does: command-shift-a arrives as 'A' and passes through unmapped. Command and control rows are
  // never text, while a letter typed with option still is.
  const Case cases[] = {
      {"enter", 3, 0, 13, false},
      {"return", 13, kModShift, 13, false},
      {"delete", 127, 0, 8, false},
      {"back tab", 25, kModShift, 9, false},
      {"escape", 27, 0, 27, false},
      {"other control character", 1, kModControl, 1, false},
      {"command-a", 'a', kModCommand, 0xF750, false},
      {"command-x", 'x', kModCommand, 0xF753, false},
      {"command-c", 'c', kModCommand, 0xF754, false},
      {"command-v", 'v', kModCommand, 0xF755, false},
      {"command-q", 'q', kModCommand, 0xF756, false},
      {"command-h", 'h', kModCommand, 0xF756, false},
      {"command-h with caps lock", 'h', kModCommand | kModCapsLock, 0xF756, false},
      {"command-shift-a", 'A', kModCommand | kModShift, 'A', false},
      {"command-left", 0xF702, kModCommand, 0xF729, false},
      {"command-right", 0xF703, kModCommand, 0xF72B, false},
      {"control-a", 'a', kModControl, 0xF729, false},
      {"control-e", 'e', kModControl, 0xF72B, false},
      {"option-left", 0xF702, kModOption, 0xF751, false},
      {"option-right", 0xF703, kModOption, 0xF752, false},
      {"plain left", 0xF702, 0, 0xF702, false},
      {"plain a", 'a', 0, 'a', true},
      {"shifted A", 'A', kModShift, 'A', true},
      {"option letter is text", 'e', kModOption, 'e', true},
      {"e acute", 0xE9, 0, 0xE9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, MapKeyCode(c.character, c.flags));
    EXPECT_EQ(c.text, IsTextCharacter(c.character, c.flags));
  }
}

TEST(X11Input, ModifierFlagsAndNativeBits) {
  EXPECT_EQ(kModShift | kModControl, ModFlagsFromXState(ShiftMask | ControlMask));
  EXPECT_EQ(kModCapsLock | kModOption | kModCommand,
            ModFlagsFromXState(LockMask | Mod1Mask | Mod4Mask));
  // X keeps held mouse buttons in the same state word as the modifiers, so a button bit must not
  // turn into a flag.
  EXPECT_EQ(0u, ModFlagsFromXState(Button1Mask));
  EXPECT_EQ(0x400 | 0x200 | 0x1000 | 0x800 | 0x100,
            NativeModifiers(kModCapsLock | kModShift | kModControl | kModOption | kModCommand));
}

TEST(X11Input, KeysymCharacters) {
  EXPECT_EQ('a', CharacterFromKeysym(XK_a));
  EXPECT_EQ(8, CharacterFromKeysym(XK_BackSpace));
  // Shift with Tab has a keysym of its own; its character 25 is the one the "back tab" row above
  // maps to 9.
  EXPECT_EQ(25, CharacterFromKeysym(XK_ISO_Left_Tab));
  EXPECT_EQ(0xF702, CharacterFromKeysym(XK_Left));
  EXPECT_EQ(0xF704, CharacterFromKeysym(XK_F1));
  // Keysyms from 0x01000000 up carry a Unicode code point in the low bits: 0x010020AC less
  // 0x01000000 is 0x20AC.
  EXPECT_EQ(0x20AC, CharacterFromKeysym(0x010020AC));  // euro sign
  EXPECT_EQ(0, CharacterFromKeysym(XK_Shift_L));
}

}  // namespace
}  // namespace tesselo
