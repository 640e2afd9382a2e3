// A paragraph drawn by both text renderers through the offscreen window,
// compared with a reviewed picture.
//
// The right picture, on white: "AVATAR Wave" in black serif with A and V
// tucked under each other; "Bold To" in the serif bold face; "Oblique slant"
// leaning right and "Emboldened" thicker than plain sans (both made from the
// regular sans face); "Fallback: " followed by a Hebrew alef; then a blue
// monospaced line "Run AV with alef X" underlined and struck through, its
// lines paler than the letters, with the alef in the proportional sans. The
// run's glyphs sit at their exact layout positions, so their edges are
// slightly soft where they fall between pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/ft_font.h"
#include "core/render/glyph_font.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

constexpr int kParagraphWidth = 360;
constexpr int kParagraphHeight = 200;

// Maps units of `pixels` window pixels each onto the scene plane, origin at
// the window's top-left corner.
Transform3D PixelUnits(const Window& window, float pixels) {
  const WindowState& state = window.GetState();
  Transform3D m = Transform3D::Identity;
  m.Translate(-state.aspect, -1.0f, -1.0f);
  const float s = pixels / state.devicePixelRatio;
  m.Scale(s, s, 1.0f);
  return m;
}

// Widget text drawn into a bitmap's pixels, shown over white at one texel a
// pixel, then a glyph run at two pixels a layout unit (level 0 of its page).
std::vector<uint8_t> DrawScene(WindowOffscreen* window) {
  BitmapPtr text = Bitmap::CreateBlank(TSSize{kParagraphWidth, kParagraphHeight}, 0);
  EXPECT_TRUE(text);
  if (!text) return {};
  const float black[4] = {0, 0, 0, 1};
  const TSRect clip{{0, 0}, {kParagraphWidth, kParagraphHeight}};
  auto line = [&](FtFont* font, const std::u16string& s, float y) {
    TSPoint pen{8, y};
    for (size_t i = 0; i < s.size(); ++i) {
      font->RenderChar(s[i], i + 1 < s.size() ? s[i + 1] : 0, text.get(), clip, &pen, black);
    }
  };
  line(FtFont::Get(0, 22, 0, kFtEncodingUnicode), u"AVATAR Wave", 26);
  line(FtFont::Get(0, 22, kFtStyleBold, kFtEncodingUnicode), u"Bold To", 54);
  line(FtFont::Get(1, 22, kFtStyleItalic, kFtEncodingUnicode), u"Oblique slant", 82);
  line(FtFont::Get(1, 22, kFtStyleBold, kFtEncodingUnicode), u"Emboldened", 110);
  line(FtFont::Get(0, 22, 0, kFtEncodingUnicode), u"Fallback: \u05D0", 138);

  FontSpec spec;
  spec.family = "DejaVu Sans Mono";
  spec.size = 11;
  GlyphFont* font = GlyphFont::Acquire(spec);
  EXPECT_TRUE(font);
  GlyphRun run;
  if (font) {
    const std::string s = "Run AV with alef \xD7\x90";
    font->LayoutText(s, 0, s.size(), TSPoint{4, 72}, TSColor{0.1f, 0.2f, 0.9f, 1}, true, true,
                     nullptr, &run);
    font->Release();
  }

  EXPECT_TRUE(window->BeginFrame());
  window->Clear(1, 1, 1, 1);
  window->PushTransform(PixelUnits(*window, 1));
  window->SetAlpha(1);
  window->DrawBitmap(TSPoint{0, 0}, text.get());
  window->PopTransform();
  window->PushTransform(PixelUnits(*window, 2));
  run.Draw(window);
  window->PopTransform();
  window->EndFrame();
  return window->ReadFrame();
}

TEST(TextPixelTest, ParagraphMatchesTheReviewedPicture) {
  if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  InitTextRenderer();
  std::string error;
  std::unique_ptr<WindowOffscreen> window =
      WindowOffscreen::Create(nullptr, kParagraphWidth, kParagraphHeight, &error);
  ASSERT_NE(window, nullptr) << error;
  const std::vector<uint8_t> actual = DrawScene(window.get());
  // Anti-aliasing may differ slightly between FreeType builds and glyphs are
  // filtered where they fall between pixels: allow small differences per
  // channel, and a few pixels beyond that.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/text_paragraph.png", kParagraphWidth,
      kParagraphHeight, actual,
      {.channel = 24, .pixels = kParagraphWidth * kParagraphHeight / 200}));
}

}  // namespace
}  // namespace tesselo
