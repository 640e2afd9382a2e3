#include "core/ui/tooltip_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/foundation/utf.h"
#include "core/render/font_files.h"
#include "core/render/ft_font.h"
#include "core/render/layer_2d.h"
#include "core/render/window_owner.h"
#include "platform/linux/main_loop_linux.h"
#include "render/fake_window.h"
#include "render/pixel_scene.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::FakeToolkitOwner;

// DejaVu Sans as the interface font, so that texts measure to something.
class SansFontFiles : public FontFiles {
 public:
  std::string GetDefaultFontName() override { return "DejaVu Sans"; }
  void GetFallbackFontNames(std::vector<std::string>*) override {}
  void GetFontFilePath(const FontSpec&, std::string* path, std::vector<uint8_t>*) override {
    *path = kPath;
  }
  string16 GetSystemFontFile(int) override { return Utf8ToUtf16(kPath); }

 private:
  static constexpr const char* kPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

// The window's tooltip calls, as the wall controller passes them on.
class TooltipForwarder : public WindowOwner {
 public:
  FocusMgr* GetFocusMgr() override { return nullptr; }
  void OnWindowResized(const float[2]) override {}
  void UpdateTooltip(const WindowState& state, Layer* layer) override {
    tooltips->Update(state, layer);
  }
  void OnHoverChanged(Layer* previous, Layer* current, double time) override {
    tooltips->OnHoverChanged(previous, current, time);
  }
  void ForgetTooltipLayer(Layer* layer) override { tooltips->ForgetLayer(layer); }
  bool IsSelectedItemFlash() override { return false; }

  TooltipMgr* tooltips = nullptr;
};

// A layer that accepts presses, as buttons do.
class PressableLayer : public Layer2D {
 public:
  bool OnMouseDown(const WindowEvent&) override { return true; }
};

// A 400 by 300 pixel window whose root is in pixels, two neighbouring
// 40 by 20 tooltip layers at (100, 100) and (140, 100), and the bubble.
class TooltipTest : public ::testing::Test {
 protected:
  static constexpr float kWidth = 400.0f;
  static constexpr float kHeight = 300.0f;

  TooltipTest() {
    atlas_.Add("tt.back", {40, 24});
    forwarder_.tooltips = tooltips_.get();
    tooltips_->SetBubble(&bubble_);
    window_.SetViewportSize({kWidth, kHeight});
    testing_support::MakePixelRoot(&root_, window_);
    for (auto [layer, x, text] : {std::tuple{&left_, 100.0f, u"left tip"},
                                  std::tuple{&right_, 140.0f, u"right tip, longer"}}) {
      layer->SetFrame({{x, 100}, {40, 20}});
      layer->SetTooltip(text);
      root_.AddChild(layer);
    }
    root_.AddChild(&bubble_);
    window_.SetRootLayer(&root_);
    SetTime(1000.0);
  }
  ~TooltipTest() override {
    window_.SetRootLayer(nullptr);
    FtFont::DeleteAll();
  }

  void SetTime(double seconds) {
    window_.now = seconds;
    window_.Tick();
  }
  void Advance(double seconds) { SetTime(window_.now + seconds); }
  TSPoint Camera(float x, float y) const { return window_.PixelToCamera(TSPoint{x, y}); }
  void MoveTo(float x, float y) {
    window_.DispatchMouseMove(Camera(x, y), 0);
    window_.Tick();
  }
  void Press(float x, float y) { window_.DispatchMouseButton(0, true, 1, Camera(x, y), 0); }
  void Release(float x, float y) { window_.DispatchMouseButton(0, false, 1, Camera(x, y), 0); }
  bool Shown() const { return !bubble_.IsHidden(); }
  // A layer of 40 by 20 at (x, y) with the left layer's tooltip, under the
  // mouse.
  void HoverNewLayer(Layer2D* layer, float x, float y, float mouse_x) {
    layer->SetFrame({{x, y}, {40, 20}});
    layer->SetTooltip(u"left tip");
    root_.AddChild(layer);
    bubble_.BringToFront();
    MoveTo(mouse_x, y + 10);
    Advance(TooltipMgr::kRestSeconds);
  }

  MainLoopLinux loop_;
  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  SansFontFiles fonts_;
  FontFiles::ScopedInstall installFonts_{&fonts_};
  // Fonts cached under another font service go before the bubble gets one.
  const bool fontsReset_ = (FtFont::DeleteAll(), true);
  FakeAtlas atlas_;
  FakeToolkitOwner owner_;
  std::unique_ptr<TooltipMgr> tooltips_{TooltipMgr::Create(&owner_)};
  TooltipForwarder forwarder_;
  RecordingWindow window_{&forwarder_};
  Layer2D root_;
  PressableLayer left_;
  PressableLayer right_;
  Tooltip bubble_;
};

TEST_F(TooltipTest, ShowsAfterRestingAndFadesIn) {
  MoveTo(110, 110);
  Advance(0.69);
  EXPECT_FALSE(Shown());
  Advance(0.01);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(tooltips_->current(), &left_);
  EXPECT_EQ(bubble_.text(), u"left tip");
  EXPECT_GT(bubble_.text_size().w, 1.0f);
  EXPECT_FLOAT_EQ(bubble_.GetOpacity(), 0.0f);
  Advance(0.25);
  EXPECT_NEAR(bubble_.GetOpacity(), 0.5f, 0.01f);
  EXPECT_TRUE(bubble_.fading());
  Advance(0.25);
  EXPECT_FLOAT_EQ(bubble_.GetOpacity(), 1.0f);
  EXPECT_FALSE(bubble_.fading());
  // Shown once per hover.
  Advance(5.0);
  EXPECT_TRUE(Shown());
  // The art's left edge at the mouse, its top below the layer (its bottom
  // 120) by 2.
  const TSRect art = bubble_.GetArtRect();
  EXPECT_EQ(bubble_.GetPosition().x + art.origin.x, 110.0f);
  EXPECT_EQ(bubble_.GetPosition().y + art.origin.y, 122.0f);
  // The bubble is never hit.
  EXPECT_EQ(bubble_.HitTest(Camera(111, 125), Transform3D::Identity), nullptr);
}

TEST_F(TooltipTest, HeldButtonShowsNothingAndAPressHidesUntilANewRest) {
  MoveTo(110, 110);
  Press(110, 110);
  Advance(2.0);
  EXPECT_FALSE(Shown());
  Release(110, 110);
  window_.SetHitLayer(nullptr);

  MoveTo(110, 110);
  Advance(0.7);
  ASSERT_TRUE(Shown());
  Press(110, 110);
  EXPECT_FALSE(Shown());
  Release(110, 110);
  Advance(3.0);
  EXPECT_FALSE(Shown());
  // Leaving and resting again brings it back.
  MoveTo(300, 250);
  MoveTo(110, 110);
  Advance(0.7);
  EXPECT_TRUE(Shown());
}

TEST_F(TooltipTest, NeighbourShowsAtOnceAtFullOpacity) {
  MoveTo(110, 110);
  Advance(0.7);
  ASSERT_TRUE(Shown());
  MoveTo(150, 110);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(tooltips_->current(), &right_);
  EXPECT_EQ(bubble_.text(), u"right tip, longer");
  EXPECT_FLOAT_EQ(bubble_.GetOpacity(), 1.0f);
  EXPECT_FALSE(bubble_.fading());
  // Leaving to a layer without a tooltip hides it.
  MoveTo(300, 250);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(tooltips_->showing());
}

// What is placed is the drawn bubble, the art around the text: its left
// edge at the mouse, 13 pixels from the window's edges at the least (the
// margin and the gap), 2 pixels above or below its layer.
TEST_F(TooltipTest, PlacementKeepsInsideTheWindow) {
  MoveTo(110, 110);
  Advance(0.7);
  ASSERT_TRUE(Shown());
  const TSRect art = bubble_.GetArtRect();
  ASSERT_GT(art.size.w, 10.0f + 24.0f);
  ASSERT_EQ(art.size.h, 24.0f);
  // The text's box lies inside the art.
  EXPECT_LT(art.origin.x, 0.0f);
  EXPECT_LT(art.origin.y, 0.0f);
  EXPECT_GT(art.origin.y + art.size.h, bubble_.GetBounds().size.h);

  // Layers of 40 by 20; the lower half starts at (height - 11) / 2.
  struct Case {
    const char* name;
    float height;  // the window's
    float x, y;    // the layer's top-left corner
    float mouse_x;
    float art_x, art_y;  // where the art's top-left corner goes
  };
  const float shifted = kWidth - 13.0f - art.size.w;
  const Case cases[] = {
      {"upper half: below", 300, 10, 40, 20, 20, 62},
      {"right edge: ends 13 px inside", 300, 355, 40, 390, shifted, 62},
      {"left edge: starts 11 px inside", 300, 0, 40, 3, 11, 62},
      {"lower half: above", 300, 10, 200, 20, 20, 198 - 24},
      {"upper half, no room below: above", 40, 10, 5, 20, 20, 3 - 24},
      {"lower half, no room above: below", 40, 10, 15, 20, 20, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.SetViewportSize({kWidth, c.height});
    testing_support::MakePixelRoot(&root_, window_);
    Layer2D layer;
    HoverNewLayer(&layer, c.x, c.y, c.mouse_x);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(tooltips_->current(), &layer);
    EXPECT_FLOAT_EQ(bubble_.GetPosition().x, std::round(c.art_x - art.origin.x));
    EXPECT_FLOAT_EQ(bubble_.GetPosition().y, std::round(c.art_y - art.origin.y));
    MoveTo(395, c.height - 1);
    EXPECT_FALSE(Shown());
    layer.RemoveFromParent();
  }
}

TEST_F(TooltipTest, NothingWithoutAnOpenWindowAndClosingHides) {
  owner_.SetOpen(false);
  MoveTo(110, 110);
  Advance(2.0);
  EXPECT_FALSE(Shown());
  owner_.SetOpen(true);
  MoveTo(300, 250);
  MoveTo(110, 110);
  Advance(0.7);
  ASSERT_TRUE(Shown());
  owner_.SetOpen(true);  // opening again changes nothing
  EXPECT_TRUE(Shown());
  owner_.SetOpen(false);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(tooltips_->current(), nullptr);
}

TEST_F(TooltipTest, DrawsTheArtAroundTheText) {
  MoveTo(110, 110);
  Advance(0.7);
  Advance(0.6);
  window_.calls.clear();
  window_.Render();
  std::vector<TSRect> rects;
  for (const auto& call : window_.calls) rects.push_back(testing_support::QuadRect(call.quad));
  // Three pieces of art, then the text.
  ASSERT_EQ(rects.size(), 4u);
  const TSSize text = bubble_.text_size();
  // In the bubble's own units.
  const TSPoint at{0, 0};
  const float art_y = std::floor(2 - (24 - text.h) * 0.5f);
  EXPECT_EQ(bubble_.GetArtRect(), (TSRect{{at.x - 9, at.y + art_y}, {text.w + 24, 24}}));
  EXPECT_FLOAT_EQ(rects[0].origin.x, at.x - 9);
  EXPECT_FLOAT_EQ(rects[0].origin.y, at.y + art_y);
  EXPECT_FLOAT_EQ(rects[2].origin.x + rects[2].size.w, at.x - 9 + text.w + 24);
  EXPECT_FLOAT_EQ(rects[3].origin.x, at.x + 3);
  EXPECT_FLOAT_EQ(rects[3].origin.y, at.y + 2);
  EXPECT_FLOAT_EQ(rects[3].size.w, text.w);
}

}  // namespace
}  // namespace tesselo
