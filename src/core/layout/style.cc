/*
 * Turns the textual style properties of a node into typed values for boxes, sizes, fonts and line
 * heights. Box and size properties are read from the node alone, while font, colour and line
 * height lookups also climb to the parents. Font reading adds to a spec the caller has already
 * filled, and line height may depend on the size in that spec, so the font has to be read first.
 */
#include "core/layout/style.h"

#include "core/layout/node.h"

namespace vistrama_layout {

namespace {

float OwnLength(const Node& node, std::string_view name, float def) {
  return ParseLength(node.GetStyle(name, false, kDefaultValueToken), def);
}

bool Contains(const std::string& text, std::string_view word) {
  return text.find(word) != std::string::npos;
}

// A colour property read into an opaque white start value, so that a set
// colour is always opaque.
bool ReadInheritedColor(const Node& node, std::string_view name, tesselo::TSColor* color) {
  tesselo::TSColor parsed{1.0f, 1.0f, 1.0f, 1.0f};
  // On failure the caller's colour stays as it was, so a spec keeps its earlier value.
  if (!ParseColor(node.GetStyle(name, true, kEmptyStyleValue), &parsed)) return false;
  *color = parsed;
  return true;
}

}  // namespace

void ReadBoxStyle(BoxStyle* style, const Node& node) {
  style->minWidth = OwnLength(node, "min-width", 1.0f);
  style->minHeight = OwnLength(node, "min-height", 1.0f);
  style->width = OwnLength(node, "width", -1.0f);
  style->height = OwnLength(node, "height", -1.0f);
  style->maxWidth = OwnLength(node, "max-width", 1000000.0f);
  style->maxHeight = OwnLength(node, "max-height", 1000000.0f);
  style->margin = OwnLength(node, "margin", 0.0f);
  style->padding = OwnLength(node, "padding", 0.0f);
  style->hasBorder = GetBorder(node, &style->borderWidth, &style->borderColor);
  // GetBorder may have written a width before its colour failed to parse, so the width is cleared
  // to keep a borderless box from taking up space.
  if (!style->hasBorder) style->borderWidth = 0.0f;
  style->altText = node.GetStyle("alt-text", false, kEmptyStyleValue);
}

bool GetBorder(const Node& node, float* width, tesselo::TSColor* color) {
  // The shorthand wins: once it parses, border-width and border-color are not looked at.
  if (ParseBorder(node.GetStyle("border", false, kEmptyStyleValue), width, color)) return true;
  const std::string& border_width = node.GetStyle("border-width", false, kEmptyStyleValue);
  const std::string& border_color = node.GetStyle("border-color", false, kEmptyStyleValue);
  if (border_width.empty() && border_color.empty()) return false;
  *width = ParseLength(border_width, 1.0f);
  // Either property alone is enough for a border: a lone border-width is drawn in #000, and a lone
  // border-color hands ParseLength a default width of 1.
  return ParseColor(border_color.empty() ? "#000" : border_color, color);
}

bool ReadSizeStyle(const Node& node, std::string_view width, std::string_view height,
                   tesselo::TSSize* size) {
  const float w = OwnLength(node, width, -1.0f);
  const float h = OwnLength(node, height, -1.0f);
  // Both sides must be positive, or size is left untouched: a width of 40 without a height gives
  // 40 and -1, hence false.
  if (w <= 0 || h <= 0) return false;
  *size = {w, h};
  return true;
}

// Fields whose property is absent are left alone, and each has flag records that the style
// supplied the value.
void GetFontSpec(const Node& node, tesselo::FontSpec* spec) {
  const std::string& family = node.GetStyle("font-family", true, kEmptyStyleValue);
  if (!family.empty()) {
    spec->hasFamily = true;
    spec->family = family;
  }
  const std::string& weight = node.GetStyle("font-weight", true, kEmptyStyleValue);
  if (!weight.empty()) {
    spec->hasWeight = true;
    // Any non-empty weight sets the flag, so "normal" can switch off a bold already in the spec.
    spec->bold = weight == "bold";
  }
  // Unlike weight, this can only switch italic on. A nearer "normal" hides a parent's "italic" but
  // leaves the spec as it was.
  if (Contains(node.GetStyle("font-style", true, kEmptyStyleValue), "italic")) {
    spec->hasStyle = true;
    spec->italic = true;
  }
  const std::string& decoration = node.GetStyle("text-decoration", true, kEmptyStyleValue);
  // Searching for words lets one value such as "underline line-through" set both decorations.
  if (Contains(decoration, "underline")) {
    spec->hasUnderline = true;
    spec->underline = true;
  }
  if (Contains(decoration, "line-through")) {
    spec->hasLineThrough = true;
    spec->lineThrough = true;
  }
  if (Contains(node.GetStyle("-vs-text-decoration-hover", true, kEmptyStyleValue), "underline")) {
    spec->hasHoverUnderline = true;
    spec->hoverUnderline = true;
  }
  if (Contains(node.GetStyle("-vs-text-decoration-clicked", true, kEmptyStyleValue), "underline")) {
    spec->hasClickedUnderline = true;
    spec->clickedUnderline = true;
  }
  const float size = ParseLength(node.GetStyle("font-size", true, kEmptyStyleValue), -1.0f);
  // -1 is the mark for no usable size, so the comparison is exact.
  if (size != -1.0f) {
    spec->hasSize = true;
    spec->size = size;
  }
  if (ReadInheritedColor(node, "color", &spec->color)) spec->hasColor = true;
  if (ReadInheritedColor(node, "-vs-color-hover", &spec->hoverColor)) spec->hasHoverColor = true;
  if (ReadInheritedColor(node, "-vs-color-clicked", &spec->clickedColor)) {
    spec->hasClickedColor = true;
  }
}

float GetLineHeight(const Node& node, const tesselo::FontSpec& spec, float def) {
  const std::string& value = node.GetStyle("line-height", true, kEmptyStyleValue);
  if (value.empty()) return def;
  const float length = ParseLength(value, -1.0f);
  if (length != -1.0f) return length;
  const float fraction = ParsePercent(value, -1.0f);
  // The percentage text is what gets inherited, so it applies to this node's font size: a fraction
  // of 1.5 with size 20 gives 30.
  if (fraction != -1.0f) return fraction * spec.size;
  return def;
}

}  // namespace vistrama_layout
