// Text bitmaps drawn through the offscreen window, compared with a reviewed
// picture.
//
// The right picture, on white: a black sans paragraph of three lines at the
// top left: "Wrapped text ends its first line" (a CR LF ends it early),
// "at a hard break, then wraps until" (wrapped between whole words), and
// "the last line that fits is cut short, ..." (the box holds three lines, so
// the third is cut at a whole character and ends in three dots; "before these
// words" is not drawn). Below, after a gap, "Tinted label" in medium blue,
// drawn from a white line bitmap tinted by the window colour.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/draw_helpers.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

constexpr int kBitmapsWidth = 260;
constexpr int kBitmapsHeight = 110;

// Window pixels onto the scene plane, origin at the top-left corner.
Transform3D PixelUnits(const Window& window) {
  const WindowState& state = window.GetState();
  Transform3D m = Transform3D::Identity;
  m.Translate(-state.aspect, -1.0f, -1.0f);
  const float s = 1.0f / state.devicePixelRatio;
  m.Scale(s, s, 1.0f);
  return m;
}

TEST(TextBitmapPixelTest, ParagraphAndTintedLabelMatchTheReviewedPicture) {
  if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  FtFont* font = FtFont::Get(1, 14, 0, kFtEncodingUnicode);
  const string16 text =
      u"Wrapped text ends its first line\r\nat a hard break, then wraps until the last line "
      u"that fits is cut short, before these words";
  const TSColor black{0, 0, 0, 1};
  BitmapPtr paragraph = RenderTextBitmap(font, text.data(), text.data() + text.size(),
                                         TSRect{{0, 0}, {240, 3 * font->GetLineHeight()}}, &black,
                                         kTextWrap | kTextEllipsis);
  ASSERT_NE(paragraph, nullptr);
  BitmapPtr label = RenderTextLineBitmap(font, u"Tinted label", nullptr, 0);
  ASSERT_NE(label, nullptr);

  std::string error;
  std::unique_ptr<WindowOffscreen> window =
      WindowOffscreen::Create(nullptr, kBitmapsWidth, kBitmapsHeight, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(window->BeginFrame());
  window->Clear(1, 1, 1, 1);
  window->PushTransform(PixelUnits(*window));
  window->SetAlpha(1);
  DrawBitmapAt(window.get(), TSPoint{8, 6}, paragraph.get());
  window->SetColor(0.1f, 0.3f, 0.9f, 1);
  DrawBitmapAt(window.get(), TSPoint{8, 76}, label.get());
  window->PopTransform();
  window->EndFrame();
  const std::vector<uint8_t> actual = window->ReadFrame();
  // Anti-aliasing may differ slightly between FreeType builds.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/text_bitmaps.png", kBitmapsWidth, kBitmapsHeight,
      actual, {.channel = 24, .pixels = kBitmapsWidth * kBitmapsHeight / 200}));
}

}  // namespace
}  // namespace tesselo
