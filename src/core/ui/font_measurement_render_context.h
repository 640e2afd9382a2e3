// A measuring render context over one glyph font, for laying out a text
// field's text with the layout engine's line layout.
#ifndef VISTRAMA_CORE_UI_FONT_MEASUREMENT_RENDER_CONTEXT_H_
#define VISTRAMA_CORE_UI_FONT_MEASUREMENT_RENDER_CONTEXT_H_

#include <cstddef>
#include <string>

#include "core/layout/render_context.h"

namespace tesselo {

class GlyphFont;

// Measures every text with the font it was given, whatever the FontSpec
// asks. The font is not owned: the user acquires it before and releases it
// after the layout it measures.
class FontMeasurementRenderContext : public vistrama_layout::RenderContextAdapter {
 public:
  explicit FontMeasurementRenderContext(GlyphFont* font) : font_(font) {}

  void MeasureText(const std::string& text, size_t begin, size_t end, const FontSpec* font,
                   TSSize* size, float* descent, float* line_height) override;

 private:
  GlyphFont* font_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FONT_MEASUREMENT_RENDER_CONTEXT_H_
