#include "core/layout/text_box_rendering.h"

namespace vistrama_layout {

LineRendering::~LineRendering() {
  for (LineItem* item : items_) delete item;
  for (tesselo::FontSpec* spec : fontSpecs_) delete spec;
}

LineItem* LineRendering::LastItem() const { return items_.empty() ? nullptr : items_.back(); }

void LineRendering::PopItem() {
  if (items_.empty()) return;
  delete items_.back();
  items_.pop_back();
}

TextBoxRendering::~TextBoxRendering() {
  for (LineRendering* line : lines_) delete line;
}

void TextBoxRendering::PopLine() {
  if (lines_.empty()) return;
  delete lines_.back();
  lines_.pop_back();
}

}  // namespace vistrama_layout
