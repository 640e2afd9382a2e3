// The layout engine's font and text-colour description; the glyph font cache
// keys its fonts by it.
#ifndef VISTRAMA_CORE_RENDER_FONT_SPEC_H_
#define VISTRAMA_CORE_RENDER_FONT_SPEC_H_

#include <string>

#include "core/render/geometry.h"

namespace tesselo {

// Each value has a set flag beside it: text layout merges FontSpecs field by
// field and takes only the fields that are set. A default FontSpec sets nothing and
// holds the default values (size 10, white text, hover colour (0, 0.5, 1, 1)).
struct FontSpec {
  bool hasFamily = false;
  std::string family;  // UTF-8
  bool hasWeight = false;
  bool bold = false;
  bool hasStyle = false;
  bool italic = false;
  bool hasUnderline = false;
  bool underline = false;
  bool hasHoverUnderline = false;
  bool hoverUnderline = false;
  bool hasClickedUnderline = false;
  bool clickedUnderline = false;
  bool hasLineThrough = false;
  bool lineThrough = false;
  bool hasSize = false;
  float size = 10.0f;  // layout units
  bool hasColor = false;
  TSColor color{1.0f, 1.0f, 1.0f, 1.0f};
  bool hasHoverColor = false;
  TSColor hoverColor{0.0f, 0.5f, 1.0f, 1.0f};
  bool hasClickedColor = false;
  TSColor clickedColor{1.0f, 1.0f, 1.0f, 1.0f};

  // Same family text, bold and italic (set flags, decorations and colours do
  // not count); with compare_size also exactly the same size.
  bool IsSameFont(const FontSpec& other, bool compare_size) const {
    return family == other.family && bold == other.bold && italic == other.italic &&
           (!compare_size || size == other.size);
  }
  // Every field alike, set flags included.
  bool operator==(const FontSpec& other) const = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FONT_SPEC_H_
