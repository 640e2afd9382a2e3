// A filled-in send panel drawn offscreen from the shipped atlas and the
// engine's strings, compared with a reviewed reference picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/render/glyph_font.h"
#include "core/ui/send_panel.h"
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

class SendPanelPixelTest : public testing_support::AtlasPixelTest {
 protected:
  SendPanelPixelTest() : AtlasPixelTest(440, 400) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasPixelTest::SetUp());
    ASSERT_TRUE(testing_support::LoadEngineStrings());
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    InitTextRenderer();
    ASSERT_TRUE(window_->MakeCurrent());
    // Shown long ago, so the fades have ended by the frame.
    testing_support::SetFrameTime(GetCurrentTimeSeconds() - 10);
  }

  ContentItemPtr Item(int side) {
    auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    item->thumbnails_.push_back(MediaResource{Url("/jpeg/" + std::to_string(side)), u"", u"", -1, -1});
    return item;
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  testing_support::FakeToolkitOwner owner_;
};

// The right picture, on a dark grey ground (26, 26, 26), from (30, 30): the
// popup frame with the grey title "Send message" at its top left and the
// close cross at its top right; the recipients field, a faintly lighter
// box, holding two light-blue rounded chips "ann@example.org" and
// "bob@example.net" in white, each with a small dark cross at its right end;
// under it the message field with two white lines of text and, below a
// faint separator, three square thumbnails of four coloured quadrants (red,
// green, blue, white) in a row, each in its shadow, the third (under the
// mouse) with a round black-and-white remove cross over its top right
// corner; the "Send" push button at the bottom right.
TEST_F(SendPanelPixelTest, FilledPanelMatchesReference) {
  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  SendPanel panel(&owner_, nullptr, nullptr);
  panel.SetPosition(TSPoint{30, 30});
  root.AddChild(&panel);
  panel.Show();
  ASSERT_TRUE(panel.recipients()->AddAddressChip(u"ann@example.org"));
  ASSERT_TRUE(panel.recipients()->AddAddressChip(u"bob@example.net"));
  panel.message_text()->InsertText(u"Pictures from the weekend,\nthe best three.");
  for (int side : {48, 64, 40}) panel.compose()->AddAttachment(Item(side));
  ContentGridView* grid = panel.compose()->grid();
  ASSERT_EQ(grid->cells().size(), 3u);
  ASSERT_TRUE(RunUntil([grid] {
    for (const auto& cell : grid->cells()) {
      if (cell->loader().state() != ImageLoaderBase::kLoaderLoaded) return false;
    }
    return true;
  }));

  window_->SetRootLayer(&root);
  for (int i = 0; i < 4; ++i) window_->Tick();
  // The mouse over the third picture shows its remove button.
  const TSRect third = grid->cells()[2]->GetWindowRect();
  window_->DispatchMouseMove(
      window_->PixelToCamera(TSPoint{third.origin.x + third.size.w / 2, third.origin.y + third.size.h / 2}),
      0);
  window_->Tick();
  window_->Render();
  const std::vector<uint8_t> actual = window_->ReadFrame();
  window_->SetRootLayer(nullptr);
  ASSERT_EQ(actual.size(), static_cast<size_t>(width_) * height_ * 4);
  // Sizes that name the fault before the whole-picture comparison.
  EXPECT_EQ(panel.GetBounds().size.w, 375.0f);
  EXPECT_EQ(panel.recipients()->GetChips()[1]->GetFrame().origin.y, 5.0f);
  for (const auto& cell : grid->cells()) EXPECT_EQ(cell->GetFadeLevel(), 1.0f);
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/send_panel.png", width_, height_, actual,
      {.channel = 4, .pixels = 0}));
  root.RemoveFromParent();
  panel.RemoveFromParent();
}

}  // namespace
}  // namespace tesselo
