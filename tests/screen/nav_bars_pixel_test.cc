// The toolbars as drawn: an 800 by 400 offscreen wall window without a feed,
// with the shipped atlas, the widget fonts and the engine's strings.
//
// nav_bars_wall.png, the wall view with the performance overlay on over a
// fixed histogram of 40 frames (10 of 12 ms, 20 of 20 ms, 10 of 55 ms):
// - along the bottom, the 43-pixel wall bar: the logo at the left edge, the
//   scroller (two arrow strips and the nub) in the middle, and from 8
//   pixels inside the right edge leftwards, touching, the full-screen, mode,
//   help, preferences and login buttons;
// - along the top, the empty search box in the middle (a dark field with its
//   magnifier cap; no providers, so no icon or hint), and from x 234 the
//   overlay: the frame-rate line on black, the seven bucket lines with their
//   bars from x 400 (green through red, 10, 20 and 10 pixels long in buckets
//   0, 1 and 6), the plot of the 40 frames at its left end, and the system
//   text below it.
//
// nav_bars_detail.png, the detail view once the switch has ended: the empty
// search box at the top, the bar 101 pixels high on its detail background, the logo, scroller and
// account buttons faded out, the mode button showing the wall icon and the full-screen button its
// detail art; the overlay off.
//
// nav_bars_full_screen_corner.png, the top left 260 by 120 pixels of the
// wall in full screen: the back and forward arrows side by side at the top
// left, in the 36-pixel upper bar, and below them, 8 pixels under the bar
// and apart from the arrows, the sidebar's dark "CHANNELS" header with its
// pin.
//
// nav_bars_tooltip.png, the right end of the wall bar (the bottom 90 by 300
// pixels) with the mouse resting on the help button: the bubble above the
// button, its dark art 2 pixels above the bar's buttons and wholly inside
// the window, "Help" in white on it, readable, with its margin of dark art
// on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/glyph_font.h"
#include "core/render/image_decoder.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/tooltip_mgr.h"
#include "core/ui/uiparts/uiparts.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/window_offscreen.h"
#include "render/test_fonts.h"
#include "screen/screen_test_support.h"
#include "support/process_atlas.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::kPerformanceOverlayKey;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::ShowDisplayAtOnce;

class NavBarsPixelTest : public ControllerTest {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 400;

  void SetUp() override {
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_RESOURCE_DIR));
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    ASSERT_TRUE(processAtlas_.Load());
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    InitTextRenderer();
    ConfigSettings::Instance()->Set(u"Localization", u"File",
                                    Utf8ToUtf16(VISTRAMA_SOURCE_RESOURCE_DIR "/strings.xml"));
    ASSERT_TRUE(LocalizedStrings::Instance()->Load());
    ControllerTest::SetUp();
    const TSRect frame{{0, 0}, {kWidth, kHeight}};
    ASSERT_TRUE(controller_->Open(nullptr, &frame));
    window_ = dynamic_cast<WindowOffscreen*>(controller_->GetWindow());
    ASSERT_NE(window_, nullptr);
    window_->UseSteppedClock();
    // A first tick sets the process's frame time from this window's clock
    // (an earlier test's window may have left it ahead): the bars' set-up,
    // which the drain runs, starts its fades from it.
    window_->Tick();
    pump_.Drain();
  }
  void TearDown() override {
    RemovePreference(kPerformanceOverlayKey);
    if (controller_ != nullptr && controller_->GetWindow() != nullptr) controller_->Close();
    ControllerTest::TearDown();
    BitmapManager::SetResourcePathResolver(nullptr);
    SetResourceFolder(string16());
  }

  // Frames of a stepped clock for `seconds`, then one drawn frame.
  std::vector<uint8_t> Frame(double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      window_->StepClock(0.05);
      window_->Tick();
      pump_.Drain();
    }
    window_->Tick();
    window_->Render();
    return window_->ReadFrame();
  }
  bool Matches(const std::string& name, const std::vector<uint8_t>& frame) {
    return testing_support::MatchesReferenceImage(std::string(VISTRAMA_TEST_DATA_DIR) + "/" + name,
                                                  kWidth, kHeight, frame,
                                                  {.channel = 4, .pixels = 0});
  }
  HudLayer& Hud() { return controller_->GetMainLayer()->hud(); }
  // The pixels of frame's rectangle (x, y, w, h), rows top first.
  static std::vector<uint8_t> Crop(const std::vector<uint8_t>& frame, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(w) * h * 4);
    for (int row = y; row < y + h; ++row) {
      const auto begin = frame.begin() + (static_cast<ptrdiff_t>(row) * kWidth + x) * 4;
      out.insert(out.end(), begin, begin + static_cast<ptrdiff_t>(w) * 4);
    }
    return out;
  }
  bool MatchesCrop(const std::string& name, const std::vector<uint8_t>& frame, int x, int y, int w,
                   int h) {
    return testing_support::MatchesReferenceImage(std::string(VISTRAMA_TEST_DATA_DIR) + "/" + name,
                                                  w, h, Crop(frame, x, y, w, h),
                                                  {.channel = 4, .pixels = 0});
  }
  // The layer's frame in window pixels.
  TSRect PixelFrame(Layer* layer) {
    auto* layer_2d = dynamic_cast<Layer2D*>(layer);
    const TSRect bounds = layer_2d->GetBounds();
    const TSPoint a = window_->CameraToPixel(layer->LocalToWindow(bounds.origin));
    const TSPoint b = window_->CameraToPixel(layer->LocalToWindow(
        TSPoint{bounds.origin.x + bounds.size.w, bounds.origin.y + bounds.size.h}));
    return TSRect{{std::round(a.x), std::round(a.y)},
                  {std::round(b.x - a.x), std::round(b.y - a.y)}};
  }

  // Decodes the atlas picture.
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  testing_support::ScopedProcessAtlas processAtlas_;
  WindowOffscreen* window_ = nullptr;
};

TEST_F(NavBarsPixelTest, TheWallBarAndTheOverlayMatchTheReference) {
  FrameTimeHistogram histogram;
  for (int i = 0; i < 10; ++i) histogram.Add(12);
  for (int i = 0; i < 20; ++i) histogram.Add(20);
  for (int i = 0; i < 10; ++i) histogram.Add(55);
  Hud().GetUpperNav()->set_histogram_for_testing(&histogram);
  SetPreference(kPerformanceOverlayKey, u"1");
  const std::vector<uint8_t> frame = Frame(1.0);
  LowerNavLayer* lower = Hud().GetLowerNav();
  ASSERT_EQ(lower->GetFrame(), (TSRect{{0, kHeight - 43}, {kWidth, 43}}));
  ASSERT_FALSE(Hud().GetUpperNav()->fps_text()->IsHidden());
  EXPECT_TRUE(Matches("nav_bars_wall.png", frame));
}

TEST_F(NavBarsPixelTest, TheDetailBarMatchesTheReference) {
  ShowDisplayAtOnce(controller_, false);
  const std::vector<uint8_t> frame = Frame(1.0);
  LowerNavLayer* lower = Hud().GetLowerNav();
  ASSERT_EQ(lower->applied_fraction(), 1.0f);
  ASSERT_EQ(lower->GetFrame(), (TSRect{{0, kHeight - 101}, {kWidth, 101}}));
  EXPECT_TRUE(Matches("nav_bars_detail.png", frame));
}

// In full screen the back and forward buttons show at the left of the upper
// bar, and the sidebar moves below the bar: the two never overlap. The
// full-screen button then leaves full screen, with its own art.
TEST_F(NavBarsPixelTest, TheFullScreenCornerKeepsTheHeaderBelowTheButtons) {
  // The sidebar's fixed header, as the channels' controller leaves it.
  Hud().GetSidebarMenu()->RemoveAllSections();
  Frame(0.1);
  controller_->SetFullScreen(true);
  const std::vector<uint8_t> frame = Frame(1.0);
  UpperNavLayer* upper = Hud().GetUpperNav();
  ASSERT_FALSE(upper->AreNavButtonsHidden());
  const TSRect back = PixelFrame(upper->back_button());
  const TSRect forward = PixelFrame(upper->forward_button());
  const TSRect sidebar = PixelFrame(Hud().GetSidebarMenu());
  EXPECT_EQ(back, (TSRect{{4, 0}, {25, 36}}));
  EXPECT_EQ(forward, (TSRect{{28, 0}, {25, 36}}));
  EXPECT_EQ(sidebar.origin.y, 36 + 8) << "8 pixels below the bar";
  Button* leave = Hud().GetLowerNav()->full_screen_button();
  EXPECT_EQ(leave->GetTooltip(), Localize("tooltip.restore"));
  EXPECT_TRUE(TexQuad::Equals(leave->up_part().tex, UIPart("ln.wall.tab").tex));
  EXPECT_TRUE(MatchesCrop("nav_bars_full_screen_corner.png", frame, 0, 0, 260, 120));
  controller_->SetFullScreen(false);
  Frame(1.0);
  EXPECT_TRUE(upper->AreNavButtonsHidden());
  EXPECT_EQ(PixelFrame(Hud().GetSidebarMenu()).origin.y, 8) << "back at the top";
}

// The help button's tooltip, shown after the mouse rests on the button: the
// bubble's art stays inside the window, above the bar.
TEST_F(NavBarsPixelTest, TheTooltipOverTheLowerBarMatchesTheReference) {
  Frame(0.1);
  Button* help = Hud().GetLowerNav()->help_button();
  const TSRect button = PixelFrame(help);
  const TSPoint middle{button.origin.x + button.size.w / 2, button.origin.y + button.size.h / 2};
  window_->DispatchMouseMove(window_->PixelToCamera(middle), 0);
  const std::vector<uint8_t> frame = Frame(1.5);
  Tooltip* bubble = controller_->GetTooltipMgr()->bubble();
  ASSERT_NE(bubble, nullptr);
  ASSERT_FALSE(bubble->IsHidden());
  EXPECT_EQ(bubble->text(), Localize("tooltip.help"));
  EXPECT_EQ(bubble->GetOpacity(), 1.0f);
  const TSRect art = bubble->GetArtRect();
  const TSPoint at = bubble->GetPosition();
  EXPECT_LE(at.x + art.origin.x + art.size.w, kWidth - 13) << "13 pixels inside the right edge";
  EXPECT_NEAR(at.y + art.origin.y + art.size.h, button.origin.y - 2, 0.5f)
      << "2 pixels above the button";
  EXPECT_TRUE(MatchesCrop("nav_bars_tooltip.png", frame, kWidth - 300, kHeight - 90, 300, 90));
}

}  // namespace
}  // namespace tesselo
