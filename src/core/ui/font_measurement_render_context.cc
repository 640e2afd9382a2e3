/*
 * Forwards each text range to the glyph-font measurer; with a null font it returns early and
 * leaves size, descent and line_height as the caller set them.
 */
#include "core/ui/font_measurement_render_context.h"

#include "core/layout/measurement_render_context.h"

namespace tesselo {

void FontMeasurementRenderContext::MeasureText(const std::string& text, size_t begin, size_t end,
                                               const FontSpec* font, TSSize* size, float* descent,
                                               float* line_height) {
  if (!font_) return;
  vistrama_layout::MeasureWithGlyphFont(font_, text, begin, end, size, descent, line_height);
}

}  // namespace tesselo
