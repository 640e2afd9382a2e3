#include "core/layout/measurement_render_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/text_nodes.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "platform/linux/font_files_fontconfig.h"

namespace vistrama_layout {
namespace {

using tesselo::FontSpec;
using tesselo::TSSize;

// Fontconfig's files, except a family that has none.
class FontFilesWithMissingFamily : public tesselo::FontFilesFontconfig {
 public:
  void GetFontFilePath(const FontSpec& spec, std::string* path,
                       std::vector<uint8_t>* bytes) override {
    if (spec.family == "Missing Family") return;
    FontFilesFontconfig::GetFontFilePath(spec, path, bytes);
  }
};

FontSpec Spec(const char* family, float size) {
  FontSpec spec;
  spec.hasFamily = spec.hasSize = true;
  spec.family = family;
  spec.size = size;
  return spec;
}

class DefaultMeasurementRenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override { tesselo::InitTextRenderer(); }

  FontFilesWithMissingFamily fontFiles_;
  tesselo::FontFiles::ScopedInstall installed_{&fontFiles_};
  DefaultMeasurementRenderContext context_;
};

TEST_F(DefaultMeasurementRenderContextTest, MeasuresWithTheFontOfTheSpec) {
  const std::string text = "Hello world";
  const FontSpec spec = Spec("DejaVu Sans", 16);
  tesselo::GlyphFont* font = tesselo::GlyphFont::Acquire(spec);
  ASSERT_TRUE(font);
  const float line_height = font->line_height();
  const float font_descent = font->descent();
  font->Release();

  TSSize size;
  float descent = 0;
  float height = 0;
  context_.MeasureText(text, 0, text.size(), &spec, &size, &descent, &height);
  EXPECT_GT(size.w, 40);
  EXPECT_FLOAT_EQ(size.h, line_height);
  EXPECT_FLOAT_EQ(height, line_height);
  EXPECT_FLOAT_EQ(descent, font_descent);

  // The first word alone is narrower; an empty range has no width but the
  // font's line height.
  TSSize word;
  context_.MeasureText(text, 0, 5, &spec, &word, &descent, &height);
  EXPECT_GT(word.w, 0);
  EXPECT_LT(word.w, size.w);
  TSSize empty{7, 7};
  context_.MeasureText(text, 3, 3, &spec, &empty, &descent, &height);
  EXPECT_EQ(empty.w, 0);
  EXPECT_FLOAT_EQ(empty.h, line_height);

  // Larger text is wider.
  const FontSpec larger = Spec("DejaVu Sans", 32);
  TSSize large;
  context_.MeasureText(text, 0, text.size(), &larger, &large, &descent, &height);
  EXPECT_GT(large.w, size.w * 1.5f);
}

TEST_F(DefaultMeasurementRenderContextTest, FamilyThatDoesNotOpenLeavesTheOutputsUntouched) {
  const std::string text = "Hello";
  const FontSpec spec = Spec("Missing Family", 16);
  TSSize size{1, 2};
  float descent = 3;
  float height = 4;
  context_.MeasureText(text, 0, text.size(), &spec, &size, &descent, &height);
  EXPECT_EQ(size.w, 1);
  EXPECT_EQ(size.h, 2);
  EXPECT_EQ(descent, 3);
  EXPECT_EQ(height, 4);
}

TEST_F(DefaultMeasurementRenderContextTest, EveryImageIsFourByThree) {
  Span node;
  const TSSize size = context_.GetImageSize("any", &node);
  EXPECT_EQ(size.w, 4);
  EXPECT_EQ(size.h, 3);
}

}  // namespace
}  // namespace vistrama_layout
