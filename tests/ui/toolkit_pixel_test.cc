// The toolkit's widgets drawn offscreen from the shipped atlas and compared
// with a reviewed reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/clock.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/window_gl.h"
#include "core/ui/button.h"
#include "core/ui/cell_frames.h"
#include "core/ui/media_cell.h"
#include "core/ui/panel_layer.h"
#include "core/ui/progress_bars.h"
#include "core/ui/scroll_layer.h"
#include "core/ui/uiparts/uiparts.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"
#include "render/frame_clock.h"
#include "render/image_server_fixture.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/atlas_pixel_fixture.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class ToolkitPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 260;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  ToolkitPixelTest() : AtlasPixelTest(kWidth, kHeight) {}

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  testing_support::FakeToolkitOwner owner_;
};

// A layer filled with one colour.
class Swatch : public Layer2D {
 public:
  explicit Swatch(TSColor color) : color_(color) {}
  void Draw(Window* window) override {
    window->SetColor(color_);
    window->FillQuad(Quad::FromRect(GetBounds()));
  }

 private:
  TSColor color_;
};

// The right picture, on a dark grey ground (26, 26, 26):
// - top left, three play buttons from x 8, 44 and 80 at y 8: released (grey
//   square, white triangle), pressed (darker, blue triangle), disabled (the
//   released one faint);
// - below them, (8, 44) to (108, 124): a scroll view showing bands of its
//   red, green and blue content scrolled down by 40 (the red band's lower
//   part at the top), cut at the view's edges, with a light thumb near the top
//   of a narrow strip at its right edge;
// - middle, a window-style panel at (150, 30), 120 by 120: its dark frame
//   with a soft shadow reaching 20 beyond the sides and 24 below, a faint
//   line under a 24-high title strip, two small arrow buttons at its top
//   right, the spinner at (10, 40) with its brightest spoke at the top, and
//   the faint resize grip in its bottom-right corner;
// - right, a popup-style panel at (330, 50), 120 by 90: a near-black frame
//   with a light border and a wider shadow, no divider, one arrow button, the
//   spinner and the grip;
// - bottom left, a busy bar at (20, 190), 200 by 12, accent blue, its blue
//   glow at full strength half-way along; under it a small bar at (20, 215),
//   100 by 8, lit blue over its first 60 and grey beyond;
// - bottom middle, a grey cell at (250, 190), 60 by 40, with a thin blue glow
//   around it, and a grey cell at (340, 190) on a dark shadow reaching a
//   little further below than above;
// - bottom right, at (410, 180), 60 by 60: a four-colour picture (red, green,
//   blue, white quadrants) stretched as a nine-part frame, its corners
//   unstretched.
TEST_F(ToolkitPixelTest, WidgetsMatchReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  NinePartImageUrlMediaCell media(Url("/status/200"), u"", TSSize{64, 64}, kRoleContent, &owner_);
  media.SetInsets(6, 6, 6, 6);
  ASSERT_TRUE(RunUntil([&] { return media.GetLoadState() != MediaCell::kLoading; }));
  ASSERT_EQ(media.GetLoadState(), MediaCell::kLoaded);
  media.SetFrame(TSRect{{410, 180}, {60, 60}});

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);

  const UIPart play(std::string("ln.play"));
  const UIPart play_down(std::string("ln.play.dn"));
  Button buttons[3];
  for (int i = 0; i < 3; ++i) {
    buttons[i].SetImages(play, play_down);
    buttons[i].SetPosition(TSPoint{8.0f + 36 * i, 8});
    root.AddChild(&buttons[i]);
  }
  buttons[1].SetPressed(true);
  buttons[2].set_enabled(false);

  ScrollLayer scroll;
  scroll.SetFrame(TSRect{{8, 44}, {100, 80}});
  Layer2D content;
  content.SetBounds(TSRect{{0, 0}, {100, 200}});
  Swatch bands[3] = {Swatch({0.8f, 0.2f, 0.2f, 1}), Swatch({0.2f, 0.7f, 0.2f, 1}),
                     Swatch({0.2f, 0.3f, 0.9f, 1})};
  for (int i = 0; i < 3; ++i) {
    bands[i].SetFrame(TSRect{{0, 70.0f * i}, {87, 60}});
    content.AddChild(&bands[i]);
  }
  scroll.SetContent(&content);
  scroll.LayoutIfNeeded();
  scroll.ScrollTo(false, 40);
  root.AddChild(&scroll);

  // Shown long ago, so their fades have ended by the frame.
  testing_support::SetFrameTime(GetCurrentTimeSeconds() - 10);
  const UIPart arrow(std::string("panel.scroll.up"));
  const UIPart arrow_down(std::string("panel.scroll.up.dn"));
  PanelLayer window_panel;
  window_panel.SetStyle(PanelLayer::kPanelStyleWindow);
  window_panel.SetFrame(TSRect{{150, 30}, {120, 120}});
  window_panel.AddButton(arrow, arrow_down, u"", nullptr);
  window_panel.AddButton(arrow, arrow_down, u"", nullptr);
  window_panel.SetResizable(true);
  window_panel.ShowWorkingIndicator(TSPoint{10, 40});
  window_panel.Show();
  root.AddChild(&window_panel);
  PanelLayer popup_panel;
  popup_panel.SetStyle(PanelLayer::kPanelStylePopup);
  popup_panel.SetFrame(TSRect{{330, 50}, {120, 90}});
  popup_panel.AddButton(arrow, arrow_down, u"", nullptr);
  popup_panel.SetResizable(true);
  popup_panel.ShowWorkingIndicator(TSPoint{10, 40});
  popup_panel.Show();
  root.AddChild(&popup_panel);

  const ProgressBarParts busy;
  MiniProgressBarParts mini;
  mini.progress = 0.6f;
  DrawingLayer bars([&](Window* w) {
    // Half-way through a sweep.
    double sweep_start = Window::GetFrameTime() - 1.0;
    busy.DrawBusy(w, TSRect{{20, 190}, {200, 12}}, &sweep_start, 1.0f);
    mini.Draw(w, TSRect{{20, 215}, {100, 8}}, 1.0f);
    const TSRect glowing{{250, 190}, {60, 40}};
    TSRect shadowed{{340, 190}, {60, 40}};
    // The frames lie under the cells' pictures.
    w->SetAlpha(1.0f);
    DrawCellGlow(GetCellGlowImage(), w, glowing);
    const TSRect cell = shadowed;
    DrawCellShadow(GetCellShadowImage(), w, &shadowed);
    w->SetColor(0.5f, 0.5f, 0.5f, 1.0f);
    w->FillQuad(Quad::FromRect(glowing));
    w->FillQuad(Quad::FromRect(cell));
  });
  root.AddChild(&bars);
  root.AddChild(&media);

  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  EXPECT_EQ(window_panel.GetOpacity(), 1.0f);

  // Spot checks that name the fault before the whole-picture comparison.
  EXPECT_EQ(Pixel(actual, 2, 2)[0], 26);
  // The scroll view shows its content from offset 40: green at view y 40.
  const uint8_t* green = Pixel(actual, 40, 44 + 40);
  EXPECT_GT(green[1], green[0] + 60);
  // Nothing of the content below the view.
  EXPECT_EQ(Pixel(actual, 40, 126)[0], 26);
  // The nine-part picture: red top-left, white bottom-right.
  const uint8_t* red = Pixel(actual, 413, 183);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_GT(Pixel(actual, 466, 236)[2], 200);
  EXPECT_GT(Pixel(actual, 466, 236)[1], 200);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/toolkit_sheet.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
