// Render contexts that only measure: a whole measure pass can run on one of
// them, on any thread, for its sizes alone.
#ifndef VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_
#define VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_

#include <cstddef>
#include <string>

#include "core/layout/render_context.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"

namespace tesselo {
class GlyphFont;
}

namespace vistrama_layout {

// Measures bytes begin..end of text in font, which the caller holds acquired:
// size is the advance and the line height, descent and line_height the
// font's.
void MeasureWithGlyphFont(tesselo::GlyphFont* font, const std::string& text, size_t begin,
                          size_t end, tesselo::TSSize* size, float* descent, float* line_height);

// Measures text with the engine's glyph font for each FontSpec, acquired and
// released within the call; every image is 4 x 3. Holds nothing, so it may
// run on any thread.
class DefaultMeasurementRenderContext : public RenderContextAdapter {
 public:
  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override;
  // A FontSpec whose font cannot be had leaves the outputs untouched.
  void MeasureText(const std::string& text, size_t begin, size_t end, const tesselo::FontSpec* font,
                   tesselo::TSSize* size, float* descent, float* line_height) override;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_
