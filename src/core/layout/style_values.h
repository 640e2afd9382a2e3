// Style property values: the parsers that turn value text into numbers,
// lengths, colours and keywords. Value text comes from style sheets built from
// feed items: every parser gives the caller's default for text it cannot read
// and never fails loudly. Numbers are C decimal numbers whatever the calling
// thread's locale. Any thread.
#ifndef VISTRAMA_CORE_LAYOUT_STYLE_VALUES_H_
#define VISTRAMA_CORE_LAYOUT_STYLE_VALUES_H_

#include <string>

#include "core/render/geometry.h"

namespace vistrama_layout {

// Passed as a lookup's default by readers that must tell an absent property
// from a value; every numeric parser answers it with the caller's default.
inline const std::string kDefaultValueToken = "DEFAULT-VALUE-TOKEN";
// The lookup default of readers that only test for a keyword.
inline const std::string kEmptyStyleValue;

enum Alignment : int {
  kAlignStart = 0,
  kAlignCenter = 1,
  kAlignEnd = 2,
  kAlignStretch = 3,
  kAlignNoPadding = 4,
};

enum TextAlign : int {
  kTextAlignLeft = 0,
  kTextAlignCenter = 1,
  kTextAlignRight = 2,
  kTextAlignJustify = 3,
};

enum ImageResize : int {
  kResizeNone = 0,
  kResizeScaleBoth = 1,
  kResizeScaleDown = 2,
  kResizeScaleUp = 3,
  kResizeStretchBoth = 4,
  kResizeStretchX = 5,
  kResizeStretchY = 6,
};

// The whole text as a finite C decimal number; else def.
float ParseFloat(const std::string& text, float def);
// The same reading, telling success: false, *value untouched, when the text is
// not such a number.
bool ReadFloatValue(const std::string& text, float* value);

// The whole text as a base-10 integer; else def, also when it does not fit an
// int.
int ParseInt(const std::string& text, int def);

// A length in window units: a number alone or followed by "px" as it is,
// followed by "pt" times 1.3333334, by "em" times 16. Negative lengths are
// kept; any other suffix (a space included) gives def.
float ParseLength(const std::string& text, float def);

// A number followed by exactly "%", as a fraction (50% is 0.5); else def.
float ParsePercent(const std::string& text, float def);

// "#rgb" (each digit / 15) or "#rrggbb" (each pair / 255) into red, green and
// blue; alpha is not touched. False for any other text; on a bad digit the
// channels before it are already written.
bool ParseColor(const std::string& text, tesselo::TSColor* color);

// "start", "left", "top"; "center", "middle"; "end", "right", "bottom";
// "stretch"; "-vs-no-padding"; else def.
Alignment ParseAlignment(const std::string& text, Alignment def);
// "left", "center", "right", "justify"; else def.
TextAlign ParseTextAlign(const std::string& text, TextAlign def);
// "none", "scale-both", "scale-down", "scale-up", "stretch-both", "stretch-x",
// "stretch-y"; else def.
ImageResize ParseImageResize(const std::string& text, ImageResize def);

// The border shorthand "<length> solid <colour>", cut at its first two spaces.
// On success writes width and colour (alpha untouched) and returns true; on
// failure writes nothing.
bool ParseBorder(const std::string& text, float* width, tesselo::TSColor* color);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_STYLE_VALUES_H_
