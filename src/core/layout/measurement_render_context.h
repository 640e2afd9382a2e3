// Render contexts that only measure: a whole measure pass can run on one of
// them, on any thread, for its sizes alone.
#ifndef VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_
#define VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_

#include <cstddef>
#include <string>
#include <vector>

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

// Measures text with the engine's glyph font for each FontSpec; every image
// is 4 x 3. A lone MeasureText acquires and releases its font within the
// call. Between BeginTextMeasurement and the matching end the fonts used stay
// acquired (with them the thread's shared access to the glyph cache) and are
// released at that end; the context holds nothing outside such a stretch, so
// it may then move to another thread.
class DefaultMeasurementRenderContext : public RenderContextAdapter {
 public:
  DefaultMeasurementRenderContext() = default;
  DefaultMeasurementRenderContext(const DefaultMeasurementRenderContext&) = delete;
  DefaultMeasurementRenderContext& operator=(const DefaultMeasurementRenderContext&) = delete;
  ~DefaultMeasurementRenderContext() override;

  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override;
  // A FontSpec whose font cannot be had leaves the outputs untouched.
  void MeasureText(const std::string& text, size_t begin, size_t end, const tesselo::FontSpec* font,
                   tesselo::TSSize* size, float* descent, float* line_height) override;
  void BeginTextMeasurement() override;
  void EndTextMeasurement() override;

 private:
  struct HeldFont {
    tesselo::FontSpec spec;
    tesselo::GlyphFont* font = nullptr;  // null: no font answers this FontSpec
  };

  // The held font for this FontSpec, acquiring it on first use.
  tesselo::GlyphFont* HeldFontFor(const tesselo::FontSpec& spec);
  void ReleaseHeldFonts();

  int measuring_ = 0;  // open BeginTextMeasurement calls
  std::vector<HeldFont> held_;
  size_t lastHeld_ = 0;  // the entry used last, tried first
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_MEASUREMENT_RENDER_CONTEXT_H_
