/*
 * Measures text through fonts acquired from GlyphFont and gives images one fixed size. Outside a
 * Begin/End stretch each text call acquires and releases its own font. Inside one, fonts stay in a
 * held list that later calls reuse, until the outermost End or the destructor releases them.
 */
#include "core/layout/measurement_render_context.h"

#include "core/render/glyph_font.h"

namespace vistrama_layout {

void MeasureWithGlyphFont(tesselo::GlyphFont* font, const std::string& text, size_t begin,
                          size_t end, tesselo::TSSize* size, float* descent, float* line_height) {
  // LayoutText's own descent is dropped: callers get the font's descent and line height, whatever
  // range was measured.
  float glyph_descent = 0.0f;
  *size = font->LayoutText(text, begin, end, tesselo::TSPoint{0.0f, 0.0f},
                           tesselo::TSColor{1.0f, 1.0f, 1.0f, 1.0f}, false, false, &glyph_descent,
                           nullptr);
  *descent = font->descent();
  *line_height = font->line_height();
}

DefaultMeasurementRenderContext::~DefaultMeasurementRenderContext() { ReleaseHeldFonts(); }

tesselo::TSSize DefaultMeasurementRenderContext::GetImageSize(const std::string& id,
                                                              const Node* node) {
  return {4.0f, 3.0f};
}

void DefaultMeasurementRenderContext::MeasureText(const std::string& text, size_t begin, size_t end,
                                                  const tesselo::FontSpec* font,
                                                  tesselo::TSSize* size, float* descent,
                                                  float* line_height) {
  static const tesselo::FontSpec kDefaultSpec;
  const tesselo::FontSpec& spec = font ? *font : kDefaultSpec;
  if (measuring_ > 0) {
    if (tesselo::GlyphFont* held = HeldFontFor(spec)) {
      MeasureWithGlyphFont(held, text, begin, end, size, descent, line_height);
    }
    // With no font the outputs keep the caller's values, here and in the unheld path below, so
    // callers must set them beforehand.
    return;
  }
  tesselo::GlyphFont* glyph_font = tesselo::GlyphFont::Acquire(spec);
  if (!glyph_font) return;
  MeasureWithGlyphFont(glyph_font, text, begin, end, size, descent, line_height);
  glyph_font->Release();
}

void DefaultMeasurementRenderContext::BeginTextMeasurement() { ++measuring_; }

void DefaultMeasurementRenderContext::EndTextMeasurement() {
  // Stretches nest: after two Begins the first End takes the count from 2 to 1 and keeps the
  // fonts, the second releases them. An End without a Begin does nothing.
  if (measuring_ > 0 && --measuring_ == 0) ReleaseHeldFonts();
}

// The list keeps the reference, so callers must not release the result, which may be null.
tesselo::GlyphFont* DefaultMeasurementRenderContext::HeldFontFor(const tesselo::FontSpec& spec) {
  // The glyph cache tells fonts apart by family, weight, style and size
  // alone, so a spec that differs only in colour or decoration shares one.
  if (lastHeld_ < held_.size() && held_[lastHeld_].spec.IsSameFont(spec, true)) {
    return held_[lastHeld_].font;
  }
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].spec.IsSameFont(spec, true)) {
      lastHeld_ = i;
      return held_[i].font;
    }
  }
  // A font that cannot be had is remembered too: the cache would refuse it
  // again for the rest of the stretch.
  held_.push_back(HeldFont{spec, tesselo::GlyphFont::Acquire(spec)});
  lastHeld_ = held_.size() - 1;
  return held_.back().font;
}

void DefaultMeasurementRenderContext::ReleaseHeldFonts() {
  for (const HeldFont& held : held_) {
    // Entries for fonts that could not be acquired hold null.
    if (held.font) held.font->Release();
  }
  held_.clear();
  lastHeld_ = 0;
}

}  // namespace vistrama_layout
