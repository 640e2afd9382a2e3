// A layout button dressed from a title alone, drawn offscreen and compared
// with a reviewed reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/layout_button.h"
#include "core/render/bitmap.h"
#include "core/ui/button.h"
#include "foundation/main_queue_pump.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

constexpr int kWidth = 120;
constexpr int kHeight = 64;

// The right picture, on a dark grey ground (26, 26, 26): the title "Channels"
// twice in the interface font at 13 pixels, at (10, 8) in white (the button
// released) and at (10, 36) in light blue (pressed, its down colour).
TEST(LayoutButtonPixelTest, ATitleOnlyButtonReleasedAndPressed) {
  if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
  MainQueuePump pump;
  test_fonts::InstallWidgetFonts();
  BitmapManager::Create();
  std::string error;
  std::unique_ptr<WindowOffscreen> window =
      WindowOffscreen::Create(nullptr, kWidth, kHeight, &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(window->MakeCurrent());

  LayoutText text;
  text.title = u"Channels";
  text.downColor.baseColor = TSColor{0.55f, 0.78f, 1.0f, 1.0f};
  Button released;
  Button pressed;
  for (Button* button : {&released, &pressed}) {
    ConfigureLayoutButton(button, text, LayoutIcon(), LayoutResource(), LayoutFilledRect(),
                          LayoutAction(), u"channels", nullptr);
    ASSERT_TRUE(button->up_part().bitmap);
  }
  released.SetPosition(TSPoint{10, 8});
  pressed.SetPosition(TSPoint{10, 36});
  pressed.SetPressed(true);

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window);
  root.AddChild(&released);
  root.AddChild(&pressed);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window.get(), &root);
  released.RemoveFromParent();
  pressed.RemoveFromParent();

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/layout_button_title.png", kWidth, kHeight, actual,
      {.channel = 8, .pixels = 12}));
  window.reset();
  pump.Drain();
}

}  // namespace
}  // namespace tesselo
