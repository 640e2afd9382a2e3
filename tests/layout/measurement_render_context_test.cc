/*
 * Checks the default context that layout uses to measure text and images. The fixture installs
 * Fontconfig's font files, with one family made unavailable, and the tests compare measured sizes
 * with the metrics of the font itself. Font reference counts show how long the context holds on to
 * a font: for a single call on its own, or until the last of the nested measurement stretches
 * ends.
 */
#include "core/layout/measurement_render_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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
  // For the missing family it returns with path and bytes as the caller passed them, so there is
  // nothing to open the font from.
  void GetFontFilePath(const FontSpec& spec, std::string* path,
                       std::vector<uint8_t>* bytes) override {
    if (spec.family == "Missing Family") return;
    FontFilesFontconfig::GetFontFilePath(spec, path, bytes);
  }
};

FontSpec Spec(const char* family, float size) {
  FontSpec spec;
  // The flags go together with the values below; a spec carries both whether a field is set and
  // what it holds.
  spec.hasFamily = spec.hasSize = true;
  spec.family = family;
  spec.size = size;
  return spec;
}

class DefaultMeasurementRenderContextTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the font files are already installed when the
  // renderer is initialised.
  void SetUp() override { tesselo::InitTextRenderer(); }

  FontFilesWithMissingFamily fontFiles_;
  // Order matters here: context_ is destroyed first, then the installation ends, and only then
  // does fontFiles_ go away.
  tesselo::FontFiles::ScopedInstall installed_{&fontFiles_};
  DefaultMeasurementRenderContext context_;
};

TEST_F(DefaultMeasurementRenderContextTest, MeasuresWithTheFontOfTheSpec) {
  const std::string text = "Hello world";
  const FontSpec spec = Spec("DejaVu Sans", 16);
  tesselo::GlyphFont* font = tesselo::GlyphFont::Acquire(spec);
  ASSERT_TRUE(font);
  // The metrics are copied out while the reference is held, so the font can be released before the
  // context measures.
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
  // The range is start and end offsets, end excluded: 0 to 5 covers "Hello".
  context_.MeasureText(text, 0, 5, &spec, &word, &descent, &height);
  EXPECT_GT(word.w, 0);
  EXPECT_LT(word.w, size.w);
  // Starts at 7 by 7 so that a zero width can only come from the call having written it.
  TSSize empty{7, 7};
  context_.MeasureText(text, 3, 3, &spec, &empty, &descent, &height);
  EXPECT_EQ(empty.w, 0);
  EXPECT_FLOAT_EQ(empty.h, line_height);

  // Larger text is wider.
  const FontSpec larger = Spec("DejaVu Sans", 32);
  TSSize large;
  context_.MeasureText(text, 0, text.size(), &larger, &large, &descent, &height);
  // Doubling the font size should roughly double the width; the factor 1.5 leaves room for
  // rounding of glyph widths.
  EXPECT_GT(large.w, size.w * 1.5f);
}

TEST_F(DefaultMeasurementRenderContextTest, FamilyThatDoesNotOpenLeavesTheOutputsUntouched) {
  const std::string text = "Hello";
  const FontSpec spec = Spec("Missing Family", 16);
  // Four different values, so a write to any one of the outputs shows up.
  TSSize size{1, 2};
  float descent = 3;
  float height = 4;
  context_.MeasureText(text, 0, text.size(), &spec, &size, &descent, &height);
  EXPECT_EQ(size.w, 1);
  EXPECT_EQ(size.h, 2);
  EXPECT_EQ(descent, 3);
  EXPECT_EQ(height, 4);
}

// Within a measurement stretch the context keeps each font it used (one
// count per font, however often it measures) and answers as it does outside;
// the outermost end releases them, after which another thread can make
// glyphs (which it could not while this thread kept its shared access).
TEST_F(DefaultMeasurementRenderContextTest, KeepsItsFontsUntilTheOutermostEnd) {
  const std::string text = "Kept fonts";
  const FontSpec specs[] = {Spec("DejaVu Sans", 15.5f), Spec("DejaVu Serif", 15.5f)};
  tesselo::GlyphFont* fonts[2];
  int counts[2];
  TSSize alone[2];
  float descent = 0;
  float height = 0;
  for (int i = 0; i < 2; ++i) {
    fonts[i] = tesselo::GlyphFont::Acquire(specs[i]);
    ASSERT_TRUE(fonts[i]);
    fonts[i]->Release();
    // The baseline is read after the test has given back its own reference, so later differences
    // come from the context alone.
    counts[i] = fonts[i]->ref_count();
    context_.MeasureText(text, 0, text.size(), &specs[i], &alone[i], &descent, &height);
    // Outside a stretch, a measurement gives back its reference before it returns.
    EXPECT_EQ(fonts[i]->ref_count(), counts[i]);
  }

  context_.BeginTextMeasurement();
  // Stretches nest: two begins need two ends before the fonts are released.
  context_.BeginTextMeasurement();
  // The second round measures with fonts that are already kept; the count must stay at baseline
  // plus one, not climb to plus two.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      TSSize size;
      context_.MeasureText(text, 0, text.size(), &specs[i], &size, &descent, &height);
      EXPECT_EQ(size, alone[i]);
      EXPECT_EQ(fonts[i]->ref_count(), counts[i] + 1);
    }
  }
  // A font that cannot be opened leaves the outputs alone inside a stretch too, and does not
  // disturb the fonts already kept.
  const FontSpec missing = Spec("Missing Family", 16);
  TSSize untouched{1, 2};
  context_.MeasureText(text, 0, text.size(), &missing, &untouched, &descent, &height);
  EXPECT_EQ(untouched, (TSSize{1, 2}));
  context_.EndTextMeasurement();
  // This was only the inner end, so the reference is still held; the next end drops it.
  EXPECT_EQ(fonts[0]->ref_count(), counts[0] + 1);
  context_.EndTextMeasurement();
  EXPECT_EQ(fonts[0]->ref_count(), counts[0]);
  EXPECT_EQ(fonts[1]->ref_count(), counts[1]);

  float width = 0;
  std::thread other([&width] {
    // A size this test has not used before, so the thread does not just reuse the fonts measured
    // above.
    const FontSpec spec = Spec("DejaVu Sans", 16.5f);
    if (tesselo::GlyphFont* font = tesselo::GlyphFont::Acquire(spec)) {
      const std::string glyphs = "\xD0\x96\xD0\x97";
      float descent = 0;
      width = font->LayoutText(glyphs, 0, glyphs.size(), {0, 0}, {1, 1, 1, 1}, false, false,
                               &descent, nullptr)
                  .w;
      font->Release();
    }
  });
  // Joining first makes it safe to read width, which the thread writes by reference; it stays 0 if
  // the font could not be acquired.
  other.join();
  EXPECT_GT(width, 0);
}

TEST_F(DefaultMeasurementRenderContextTest, EveryImageIsFourByThree) {
  Span node;
  // The name refers to no real image, yet a size comes back: the result is fixed at 4 by 3.
  const TSSize size = context_.GetImageSize("any", &node);
  EXPECT_EQ(size.w, 4);
  EXPECT_EQ(size.h, 3);
}

}  // namespace
}  // namespace vistrama_layout
