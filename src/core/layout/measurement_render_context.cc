#include "core/layout/measurement_render_context.h"

#include "core/render/glyph_font.h"

namespace vistrama_layout {

void MeasureWithGlyphFont(tesselo::GlyphFont* font, const std::string& text, size_t begin,
                          size_t end, tesselo::TSSize* size, float* descent, float* line_height) {
  float glyph_descent = 0.0f;
  *size = font->LayoutText(text, begin, end, tesselo::TSPoint{0.0f, 0.0f},
                           tesselo::TSColor{1.0f, 1.0f, 1.0f, 1.0f}, false, false, &glyph_descent,
                           nullptr);
  *descent = font->descent();
  *line_height = font->line_height();
}

tesselo::TSSize DefaultMeasurementRenderContext::GetImageSize(const std::string& id,
                                                              const Node* node) {
  return {4.0f, 3.0f};
}

void DefaultMeasurementRenderContext::MeasureText(const std::string& text, size_t begin, size_t end,
                                                  const tesselo::FontSpec* font,
                                                  tesselo::TSSize* size, float* descent,
                                                  float* line_height) {
  tesselo::GlyphFont* glyph_font = tesselo::GlyphFont::Acquire(font ? *font : tesselo::FontSpec());
  if (!glyph_font) return;
  MeasureWithGlyphFont(glyph_font, text, begin, end, size, descent, line_height);
  glyph_font->Release();
}

}  // namespace vistrama_layout
