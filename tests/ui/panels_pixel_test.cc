// The panels, entry boxes, text buttons, link and text field drawn offscreen
// from the shipped atlas and compared with a reviewed reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/foundation/text_break_locator.h"
#include "core/render/glyph_font.h"
#include "core/render/window_event.h"
#include "core/ui/fail_panel.h"
#include "core/ui/notification_panel.h"
#include "core/ui/status_panel.h"
#include "core/ui/text_buttons.h"
#include "core/ui/text_entry_box.h"
#include "core/ui/text_field.h"
#include "core/ui/text_layer.h"
#include "platform/linux/text_break_locator_icu.h"
#include "render/frame_clock.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/atlas_pixel_fixture.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class PanelsPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 400;

  PanelsPixelTest() : AtlasPixelTest(kWidth, kHeight) {}

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  testing_support::FakeToolkitOwner owner_;
  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall installedBreaks_{&icu_};
};

// The right picture, on a dark grey ground (26, 26, 26):
// - top middle, a notice centred 60 below the top: the dark rounded status
//   art with the server-error icon and "Could not load the layout" in light
//   grey;
// - left, a popup-frame failure panel at (40, 150) with the server-error
//   icon and, under it, two push buttons "Retry" and "Cancel" inside the
//   frame;
// - middle, two light entry boxes at (300, 130) and (300, 175), 160 by 28:
//   the upper one showing the grey hint "E-mail", the lower one holding
//   "anna" with the focus border around it; below them a blue link
//   "Forgot your password?" at (300, 220);
// - right, three push buttons "OK" at (560, 130), (560, 165) and (560, 200):
//   released, pressed (its label one pixel lower and to the right) and
//   disabled (faint, grey label);
// - right, below, a text field at (480, 240), 220 wide: a translucent blue
//   inner area, "selected text here" in yellow with "selected" under a
//   light-blue selection;
// - bottom, the loading strip 686 wide centred at x 360 from y 300: the
//   status art 76 high with the search icon and "Loading the photos...",
//   the close cross at its top right and the busy bar along its lower part.
TEST_F(PanelsPixelTest, PanelsAndTextWidgetsMatchReference) {
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  InitTextRenderer();
  ASSERT_TRUE(window_->MakeCurrent());
  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);

  // Shown long ago, so the panels' fades have ended by the frame.
  testing_support::SetFrameTime(GetCurrentTimeSeconds() - 10);

  StatusPanel status(&owner_);
  status.SetPosition(TSPoint{360, 300});
  root.AddChild(&status);
  status.ShowSearchLoading(u"Loading the photos...");

  NotificationPanel notice(&owner_);
  root.AddChild(&notice);
  notice.ShowMessage(u"Could not load the layout", UIPart(std::string("icon.servererr")));

  FailPanel fail(&owner_, nullptr);
  fail.retry_button()->SetText(u"Retry");
  fail.cancel_button()->SetText(u"Cancel");
  fail.SetPosition(TSPoint{40, 150});
  root.AddChild(&fail);
  fail.Show();

  TextEntryBox hinted(false, u"E-mail");
  hinted.SetFrame(TSRect{{300, 130}, {160, 28}});
  root.AddChild(&hinted);
  TextEntryBox focused(false, u"User name");
  focused.SetFrame(TSRect{{300, 175}, {160, 28}});
  root.AddChild(&focused);
  focused.text_layer()->SetText(u"anna");

  TextLinkButton link;
  link.SetText(u"Forgot your password?");
  link.SetPosition(TSPoint{300, 220});
  root.AddChild(&link);

  TextButton buttons[3];
  for (int i = 0; i < 3; ++i) {
    buttons[i].SetText(u"OK");
    buttons[i].SetPosition(TSPoint{560, 130.0f + 35 * i});
    root.AddChild(&buttons[i]);
  }
  buttons[1].SetPressed(true);
  buttons[2].set_enabled(false);

  TextField field;
  FontSpec spec;
  spec.hasFamily = spec.hasSize = spec.hasColor = true;
  spec.family = "DejaVu Sans";
  spec.size = 14;
  spec.color = TSColor{1, 0.9f, 0.2f, 1};
  field.SetFontSpec(spec);
  field.SetText(u"selected text here");
  field.SetFrame(TSRect{{480, 240}, {220, 30}});
  root.AddChild(&field);
  field.SelectAll();
  WindowEvent shift_left;
  shift_left.type = WindowEvent::kKey;
  shift_left.down = true;
  shift_left.modFlags = kModShift;
  for (int i = 0; i < 10; ++i) {
    shift_left.character = kKeyLeft;
    field.OnKeyDown(shift_left);
  }

  // The scene frame, with the focus given once the tree is in the window.
  window_->SetRootLayer(&root);
  window_->Tick();
  // No tick after the focus: the caret shows at the blink's start.
  window_->SetFocusLayer(focused.text_layer());
  window_->Render();
  const std::vector<uint8_t> actual = window_->ReadFrame();
  window_->SetRootLayer(nullptr);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Sizes that name the fault before the whole-picture comparison.
  EXPECT_EQ(status.GetBounds().size, (TSSize{686, 76}));
  EXPECT_EQ(notice.GetPosition().y, 60.0f);
  EXPECT_EQ(buttons[0].GetBounds().size.w, buttons[0].label_bitmap()->size().w + 12);
  EXPECT_EQ(field.anchor(), 0u);
  EXPECT_EQ(field.caret(), 8u);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/panels_sheet.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
