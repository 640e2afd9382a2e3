// Readers that gather a node's style properties into the records the layout
// and render passes use. Box properties are the node's own; font properties
// are inherited (from the parents, then a text node's owner).
#ifndef VISTRAMA_CORE_LAYOUT_STYLE_H_
#define VISTRAMA_CORE_LAYOUT_STYLE_H_

#include <string>
#include <string_view>

#include "core/layout/style_values.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

class Node;

// The box properties of one node, in window units; -1 width or height means
// not fixed.
struct BoxStyle {
  float minWidth = 1.0f;
  float minHeight = 1.0f;
  float width = -1.0f;
  float height = -1.0f;
  float maxWidth = 1000000.0f;
  float maxHeight = 1000000.0f;
  float margin = 0.0f;
  float padding = 0.0f;
  float borderWidth = 0.0f;  // 0 when there is no border
  tesselo::TSColor borderColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool hasBorder = false;
  std::string altText;  // UTF-8
};

// Fills style from the node's own properties; borderColor keeps what style
// held unless a border sets it.
void ReadBoxStyle(BoxStyle* style, const Node& node);

// The node's own border: "border" when it parses; else "border-width"
// (default 1) and "border-color" (default black) when either is given. False
// when there is none; color's alpha is never touched.
bool GetBorder(const Node& node, float* width, tesselo::TSColor* color);

// Two own length properties into size when both are greater than 0; false,
// size untouched, otherwise.
bool ReadSizeStyle(const Node& node, std::string_view width, std::string_view height,
                   tesselo::TSSize* size);

// Sets in spec, with its flag, every font property found on the node or
// inherited; leaves the other fields as they were.
void GetFontSpec(const Node& node, tesselo::FontSpec* spec);

// "line-height", inherited: a length, or a percentage of spec's size; def
// when absent or unreadable.
float GetLineHeight(const Node& node, const tesselo::FontSpec& spec, float def);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_STYLE_H_
