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
#include <gtest/gtest.h>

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
#include "core/ui/screen/upper_nav_layer.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/window_offscreen.h"
#include "render/test_fonts.h"
#include "screen/screen_test_support.h"
#include "support/process_atlas.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::ShowDisplayAtOnce;

constexpr int kWidth = 800;
constexpr int kHeight = 400;
constexpr char16 kOverlayKey[] = u"com.vistrama.debug.performanceoverlay";

class NavBarsPixelTest : public ControllerTest {
 protected:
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
    pump_.Drain();
  }
  void TearDown() override {
    RemovePreference(kOverlayKey);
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
  SetPreference(kOverlayKey, u"1");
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

}  // namespace
}  // namespace tesselo
