/*
 * Checks that a render context built on one held font measures with that font whatever spec the
 * caller passes, and that line layout can run on it. The fixture acquires the font before each
 * test and releases it afterwards. One test measures ranges of a string directly; the other builds
 * runs from a small span tree, lays them out and compares the size used with a direct measurement
 * of the same text.
 */
#include "core/ui/font_measurement_render_context.h"

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/text_break_locator.h"
#include "core/layout/layout_context.h"
#include "core/layout/text_layout.h"
#include "core/layout/text_nodes.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/text_break_locator_icu.h"

namespace tesselo {
namespace {

class FontMeasurementRenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTextRenderer();
    FontSpec spec;
    spec.hasFamily = spec.hasSize = true;
    spec.family = "DejaVu Sans";
    spec.size = 16;
    font_ = GlyphFont::Acquire(spec);
    ASSERT_TRUE(font_);
  }
  void TearDown() override {
    // TearDown still runs when the assertion in SetUp fails, so the pointer can be null here.
    if (font_) font_->Release();
  }

  // Declared before the install guard, which takes its address; members are destroyed in reverse
  // order, so the guard goes first.
  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall installed_{&fontFiles_};
  GlyphFont* font_ = nullptr;
};

TEST_F(FontMeasurementRenderContextTest, MeasuresEverySpecWithTheHeldFont) {
  FontMeasurementRenderContext context(font_);
  const std::string text = "Hello world";
  FontSpec bold;
  bold.hasWeight = bold.bold = true;
  FontSpec larger;
  larger.hasSize = true;
  larger.size = 40;
  FontSpec missing;
  missing.hasFamily = true;
  missing.family = "Missing Family";

  TSSize plain;
  float descent = 0;
  float height = 0;
  context.MeasureText(text, 0, text.size(), nullptr, &plain, &descent, &height);
  EXPECT_GT(plain.w, 40);
  EXPECT_FLOAT_EQ(plain.h, font_->line_height());
  EXPECT_FLOAT_EQ(height, font_->line_height());
  EXPECT_FLOAT_EQ(descent, font_->descent());
  // The three specs differ in weight, size and family, yet the sizes must match the plain
  // measurement exactly, since the same font does the work.
  for (const FontSpec* spec : {&bold, &larger, &missing}) {
    TSSize size;
    context.MeasureText(text, 0, text.size(), spec, &size, &descent, &height);
    EXPECT_EQ(size.w, plain.w);
    EXPECT_EQ(size.h, plain.h);
  }
  // Starts at 5 by 5 so that the zero width must come from the call. The range from 4 to 4 is
  // empty but still one line high.
  TSSize empty{5, 5};
  context.MeasureText(text, 4, 4, &bold, &empty, &descent, &height);
  EXPECT_EQ(empty.w, 0);
  EXPECT_FLOAT_EQ(empty.h, font_->line_height());
}

TEST_F(FontMeasurementRenderContextTest, LaysOutATextFieldsTextOnOneLine) {
  TextBreakLocatorIcu icu;
  TextBreakLocator::ScopedInstall breaks(&icu);
  vistrama_layout::Span root;
  auto* text = new vistrama_layout::Text;
  text->text_ = "one two\nthree";
  root.AddChild(text);
  vistrama_layout::BuildTextRuns(root);

  FontMeasurementRenderContext measure(font_);
  vistrama_layout::LayoutContext context(&measure);
  vistrama_layout::TextFlowCursor cursor(root.runs_.get());
  vistrama_layout::TextBoxRendering box;
  TSSize used;
  // The available space is far wider than the text, so running out of width cannot cause a second
  // line.
  ComputeTextLayout(context, {1000000, 1000000}, nullptr, &root, cursor, used, box);
  ASSERT_EQ(box.lines_.size(), 1u);  // the line feed is white space, not a break
  // The pieces are "one", the space, "two", the line feed and "three".
  EXPECT_EQ(box.lines_[0]->items_.size(), 5u);
  TSSize whole;
  float descent = 0;
  float height = 0;
  measure.MeasureText(text->text_, 0, text->text_.size(), nullptr, &whole, &descent, &height);
  EXPECT_NEAR(used.w, whole.w, 2.0f);  // kerning across the pieces aside
  EXPECT_FLOAT_EQ(used.h, font_->line_height());
}

}  // namespace
}  // namespace tesselo
