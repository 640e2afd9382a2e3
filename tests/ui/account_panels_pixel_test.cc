// The login and registration panels and the about sheet drawn offscreen from
// the shipped atlas and the engine's strings, compared with reviewed
// reference pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/render/glyph_font.h"
#include "core/store/login_manager.h"
#include "core/ui/ad_panel.h"
#include "core/ui/panel_container.h"
#include "render/frame_clock.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/account_panels_fixture.h"
#include "ui/atlas_pixel_fixture.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class AccountPanelsPixelTest : public testing_support::AtlasPixelTest {
 protected:
  AccountPanelsPixelTest(int width, int height) : AtlasPixelTest(width, height) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasPixelTest::SetUp());
    ASSERT_TRUE(testing_support::LoadEngineStrings());
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    InitTextRenderer();
    ASSERT_TRUE(window_->MakeCurrent());
    // Shown long ago, so the fades have ended by the frame.
    testing_support::SetFrameTime(GetCurrentTimeSeconds() - 10);
  }

  // The frame of the tree under `root`, detached again afterwards.
  std::vector<uint8_t> Frame(Layer2D* root) {
    window_->SetRootLayer(root);
    window_->Tick();
    window_->Render();
    std::vector<uint8_t> frame = window_->ReadFrame();
    window_->SetRootLayer(nullptr);
    return frame;
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  testing_support::FakeToolkitOwner owner_;
};

class AccountPanelsSheetTest : public AccountPanelsPixelTest {
 protected:
  AccountPanelsSheetTest() : AccountPanelsPixelTest(1100, 440) {}
};

// The right picture, on a dark grey ground (26, 26, 26):
// - left, from (30, 30), the login panel in its popup frame: the round logo
//   top left, a white two-line teaser right of it, two light entry boxes
//   with the grey hints "E-mail address" and "Password", under them the
//   push buttons "Log in" and "Create account" and the light-blue link
//   "Forgot your password?", the close cross at the top right;
// - right, from (540, 30), the registration panel: a three-line white
//   teaser across the top, the small product logo left of the e-mail box,
//   three entry boxes "Full name", "E-mail address", "Password", a ticked
//   check box with "Keep me in the loop with news by e-mail", the terms
//   line in small white text with "Terms of Service" and "Privacy Policy"
//   in light blue, then a faint (disabled) "Register now" button and the
//   light-blue link "Already signed up?".
TEST_F(AccountPanelsSheetTest, LoginAndRegistrationPanelsMatchReference) {
  LoginManager::Instance()->ResetForTesting();
  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  PanelContainer container(&owner_, nullptr);
  container.SetFrame(TSRect{{0, 0}, {1100, 440}});
  root.AddChild(&container);
  container.Initialize();
  LoginPanel* login = container.GetLoginPanel();
  RegistrationPanel* registration = container.GetRegistrationPanel();
  login->SetPosition(TSPoint{30, 30});
  login->Show();
  registration->SetPosition(TSPoint{540, 30});
  registration->Show();

  const std::vector<uint8_t> actual = Frame(&root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(width_) * height_ * 4);
  // Sizes that name the fault before the whole-picture comparison.
  EXPECT_EQ(registration->terms_pieces().size(), 5u);
  EXPECT_EQ(registration->GetBounds().size.w, std::trunc(registration->GetBounds().size.w));
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/account_panels.png", width_, height_, actual,
      {.channel = 4, .pixels = 0}));
}

class AboutSheetTest : public AccountPanelsPixelTest {
 protected:
  AboutSheetTest() : AccountPanelsPixelTest(900, 700) {}
};

// The right picture: the whole window a near-black sheet (13, 13, 13); the
// product logo centred a little above the middle; "Version 1.12.3 (55472)"
// in light grey under it; a row of four dark labelled buttons WEBSITE,
// FEEDBACK, ENABLE, SHARE below; four small grey notice lines near the
// bottom; at the top right "Click anywhere to close" and a close cross.
TEST_F(AboutSheetTest, AboutSheetMatchesReference) {
  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  AdPanel sheet(&owner_);
  root.AddChild(&sheet);
  sheet.SetFrame(TSRect{{0, 0}, {900, 700}});
  sheet.SetShown(true);

  const std::vector<uint8_t> actual = Frame(&root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(width_) * height_ * 4);
  EXPECT_GT(sheet.logo()->GetBounds().size.w, 0.0f);
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/about_sheet.png", width_, height_, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
