// What an embedding host hands the window and gets back: its events (our
// own records of the fields the window reads), the offscreen layer it shows
// and the callback told after each frame.
#ifndef VISTRAMA_CORE_RENDER_WINDOW_EMBEDDING_H_
#define VISTRAMA_CORE_RENDER_WINDOW_EMBEDDING_H_

#include <cstdint>
#include <functional>

#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace tesselo {

// Modifier mask bits of both event records (bits 16 to 20).
enum EmbedModifierBit : unsigned {
  kEmbedCapsLock = 0x10000,
  kEmbedShift = 0x20000,
  kEmbedControl = 0x40000,
  kEmbedOption = 0x80000,
  kEmbedCommand = 0x100000,
};

// Engine flags (ModifierFlag) from an embedding modifier mask.
unsigned ModFlagsFromEmbedMask(unsigned mask);

// An event of the embedding plug-in host (Window::HandleCocoaEvent).
struct EmbedCocoaEvent {
  enum Type {
    kDrawRect = 1,
    kMouseDown = 2,
    kMouseUp = 3,
    kMouseMoved = 4,
    kMouseEntered = 5,
    kMouseExited = 6,
    kMouseDragged = 7,
    kKeyDown = 8,
    kKeyUp = 9,
    kFlagsChanged = 10,
    kFocusChanged = 11,
    kWindowFocusChanged = 12,
    kScrollWheel = 13,
    kTextInput = 14,
  };

  int type = 0;
  // EmbedModifierBit mask.
  unsigned modifierFlags = 0;
  // Mouse events: the point in the plug-in area's pixels (origin top-left).
  double pluginX = 0;
  double pluginY = 0;
  // 0 left, 1 right, 2 middle.
  int buttonNumber = 0;
  int clickCount = 0;
  double deltaX = 0;
  double deltaY = 0;
  // Key events.
  string16 characters;
  bool isARepeat = false;
  uint16_t keyCode = 0;
};

// A window event of the host's own event system (Window::HandleEventAtPoint).
struct EmbedNSEvent {
  enum Type {
    kLeftMouseDown = 1,
    kLeftMouseUp = 2,
    kRightMouseDown = 3,
    kRightMouseUp = 4,
    kMouseMoved = 5,
    kLeftMouseDragged = 6,
    kRightMouseDragged = 7,
    kKeyDown = 10,
    kKeyUp = 11,
    kScrollWheel = 22,
    kOtherMouseDown = 25,
    kOtherMouseUp = 26,
    kOtherMouseDragged = 27,
  };

  int type = 0;
  // EmbedModifierBit mask.
  unsigned modifierFlags = 0;
  int buttonNumber = 0;
  int clickCount = 0;
  double deltaX = 0;
  double deltaY = 0;
  string16 characters;
  bool isARepeat = false;
  uint16_t keyCode = 0;
};

// The layer an embedding host shows: the offscreen window's framebuffer and
// its colour texture (GL names in the window's context), their size in
// pixels and how many frames were drawn into them. Read on the main thread;
// valid while the window lives.
struct EmbedLayer {
  unsigned int framebuffer = 0;
  unsigned int colorTexture = 0;
  int width = 0;
  int height = 0;
  uint64_t framesDrawn = 0;
};

// Told the window frame after each frame drawn in the embedded mode.
using InvalidateCallback = std::function<void(const TSRect& frame)>;

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_EMBEDDING_H_
