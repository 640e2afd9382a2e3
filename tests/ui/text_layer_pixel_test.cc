// Text layers drawn offscreen and compared with a reviewed reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/ft_font.h"
#include "core/ui/text_layer.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

constexpr int kLayersWidth = 240;
constexpr int kLayersHeight = 150;

// The right picture, on a dark grey ground (26, 26, 26), white serif text:
// - top, on a dark blue box at (10, 10), 200 by three lines: "The quick
//   brown fox jumps over the lazy dog" wrapped at words into "The quick
//   brown fox" and "jumps over the lazy dog", with a pale blue selection
//   from "quick" to the end of the first line (its trailing space included)
//   and over "jumps" at the start of the second;
// - middle, at (10, 90), 150 wide: "A line too long to show whole" cut to
//   "A line too long t" followed by "...";
// - bottom, at (10, 118), 150 wide: six circles in light grey (0.9) and,
//   right after the last one, a one-pixel caret as tall as the line.
TEST(TextLayerPixelTest, LayersMatchReference) {
  if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  std::string error;
  std::unique_ptr<WindowOffscreen> window =
      WindowOffscreen::Create(nullptr, kLayersWidth, kLayersHeight, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(window->MakeCurrent());

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window);

  TextLayer wrapped(16);
  const float lh = FtFont::Get(0, 16, 0, kFtEncodingUnicode)->GetLineHeight();
  wrapped.SetWrapMode(TextLayer::kWrapWords);
  wrapped.SetFrame(TSRect{{10, 10}, {200, lh * 3}});
  wrapped.set_background_color(TSColor{0.1f, 0.15f, 0.4f, 1.0f});
  wrapped.SetText(u"The quick brown fox jumps over the lazy dog");
  root.AddChild(&wrapped);
  wrapped.Layout();
  wrapped.SetSelection(4, 25);

  TextLayer cut(16);
  cut.set_truncation(TextLayer::kTruncationEllipsis);
  cut.SetFrame(TSRect{{10, 90}, {150, lh}});
  cut.SetText(u"A line too long to show whole");
  root.AddChild(&cut);
  cut.Layout();

  PasswordTextLayer password(PasswordTextLayer::kEntryMask, PasswordTextLayer::kEntryFontSize);
  password.InitEntryStyle(true, PasswordTextLayer::kEntryFontSize);
  password.SetFrame(TSRect{{10, 118}, {150, 20}});
  password.SetText(u"secret");
  root.AddChild(&password);
  password.Layout();

  window->SetRootLayer(&root);
  window->SetFocusLayer(&password);
  ASSERT_TRUE(password.editing());
  window->Tick();
  window->Render();
  const std::vector<uint8_t> frame = window->ReadFrame();
  window->SetRootLayer(nullptr);
  // Anti-aliasing may differ slightly between FreeType builds, and the
  // caret's alpha by the time between its start and the frame.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/text_layers.png", kLayersWidth, kLayersHeight, frame,
      {.channel = 24, .pixels = kLayersWidth * kLayersHeight / 200}));
}

}  // namespace
}  // namespace tesselo
