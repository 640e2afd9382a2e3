// The element layers drawn offscreen and compared with a reviewed reference
// picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_rects.h"
#include "core/layout/layer/vs_layout_text.h"
#include "core/render/glyph_font.h"
#include "core/render/stats_log.h"
#include "core/ui/media_cell.h"
#include "layout/layer/element_test_support.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/window_offscreen.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/atlas_pixel_fixture.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

// The shipped atlas in an offscreen window, the image server with
// "/orange": a 20 by 20 orange PNG, the pressed button's picture.
class LayoutElementsPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  LayoutElementsPixelTest() : AtlasPixelTest(kWidth, kHeight) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasPixelTest::SetUp());
    if (IsSkipped()) return;
    server_->Stop();
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& request) {
      if (request.target != "/orange") return Serve(request);
      static const test_images::Bytes png = test_images::EncodePngArgb(
          test_images::Quadrants(20, 20, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000), 20, 20);
      Response response;
      response.parts = {std::string(png.begin(), png.end())};
      return response;
    });
    ASSERT_TRUE(server_->Start());
    InitTextRenderer();
  }

  // An element of the layer, shown at once.
  template <class Element>
  std::unique_ptr<Element> Make(const TSRect& frame) {
    return testing_support::AddElement<Element>(&layer_, frame, false);
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall fontFilesInstalled_{&fontFiles_};
  testing_support::FakeToolkitOwner owner_;
  VsLayoutLayer layer_;
};

// The right picture, on a dark grey ground (26, 26, 26):
// - top row, each 60 by 40 from y 10: at x 10 a solid red rectangle; at x 80
//   a green outline 3 wide with the ground inside; at x 150 a gradient from
//   white along the top to blue along the bottom (angle 0); at x 220 one
//   from yellow on the left to red on the right (angle pi/2);
// - middle left, at (10, 70): "Read " in light grey followed by "more" in
//   the hovered link's red with a red underline, on the text's baseline;
// - middle right, a 40 by 40 button at (240, 70) showing its pressed
//   picture, solid orange (the normal picture's red, green, blue and white
//   quadrants do not show);
// - bottom left, a failed picture cell at (10, 120), 120 by 70: nothing of
//   the picture, the atlas's not-found icon at half strength, at its own
//   size, centred in the cell.
TEST_F(LayoutElementsPixelTest, ElementsMatchReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  layer_.SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});

  auto fill = Make<VsLayoutFillRect>(TSRect{{10, 10}, {60, 40}});
  fill->SetColor(TSColor{0.9f, 0.1f, 0.1f, 1});
  auto outline = Make<VsLayoutOutlineRect>(TSRect{{80, 10}, {60, 40}});
  outline->SetColor(TSColor{0.1f, 0.8f, 0.2f, 1});
  outline->SetWidth(3);
  auto top_down = Make<VsLayoutGradientRect>(TSRect{{150, 10}, {60, 40}});
  top_down->SetColor1(TSColor{1, 1, 1, 1});
  top_down->SetColor2(TSColor{0.1f, 0.2f, 0.9f, 1});
  top_down->SetAngle(0.0f);
  auto left_right = Make<VsLayoutGradientRect>(TSRect{{220, 10}, {60, 40}});
  left_right->SetColor1(TSColor{1, 0.9f, 0.1f, 1});
  left_right->SetColor2(TSColor{0.9f, 0.1f, 0.1f, 1});
  left_right->SetAngle(1.5707964f);

  auto text = Make<VsLayoutText>(TSRect{{10, 70}, {200, 30}});
  FontSpec spec;
  spec.family = "DejaVu Sans";
  spec.size = 16.0f;
  GlyphFont* font = GlyphFont::Acquire(spec);
  ASSERT_NE(font, nullptr);
  const std::string words = "Read more";
  const TSColor grey{0.8f, 0.8f, 0.8f, 1};
  const TSSize plain = font->LayoutText(words, 0, 5, TSPoint{0, 0}, grey, false, false, nullptr,
                                        text->glyphRun_.get());
  VsLayoutTextLinks links;
  links.push_back(std::make_unique<VsLayoutTextLink>());
  const TSColor colours[3] = {{0.3f, 0.5f, 1, 1}, {1, 0.3f, 0.3f, 1}, {0.3f, 1, 0.3f, 1}};
  const bool underlines[3] = {false, true, true};
  GlyphRun* link_run = links[0]->AddPiece(TSRect{{plain.w, 0}, {60, plain.h}}, colours, underlines);
  font->LayoutText(words, 5, words.size(), TSPoint{plain.w, 0}, colours[0], true, false, nullptr,
                   link_run);
  font->Release();
  links[0]->state_ = VsLayoutTextLink::kHovered;
  text->SetLinks(&links);
  text->hitRects_ = {TSRect{{0, 0}, {200, 30}}};

  auto button = Make<VsLayoutButton>(TSRect{{240, 70}, {40, 40}});
  button->SetImage(Url("/status/200"));
  button->SetPressedImage(Url("/orange"));
  ASSERT_TRUE(WaitDone(BitmapPtr(button->image(VsLayoutButton::kNormal))));
  ASSERT_TRUE(WaitDone(BitmapPtr(button->image(VsLayoutButton::kPressed))));
  button->SetState(VsLayoutButton::kPressed);

  auto media = Make<VsLayoutMediaCell>(TSRect{{10, 120}, {120, 70}});
  auto failed = std::make_shared<ImageUrlMediaCell>(Url("/status/404"), u"", TSSize{2048, 2048},
                                                    false, kRoleContent, &owner_);
  ASSERT_TRUE(WaitDone(failed->GetBitmap()));
  media->SetMediaCell(failed);
  media->SetLoadFailed(true);
  const UIPart icon(std::string("icon.notfound"));
  ASSERT_TRUE(icon.bitmap) << "the atlas has the not-found icon";

  DrawingLayer root([](Window* w) { w->Clear(0.1f, 0.1f, 0.1f, 1.0f); });
  MakePixelRoot(&root, *window_);
  root.AddChild(&layer_);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Spot checks that name the fault before the whole-picture comparison.
  EXPECT_GT(Pixel(actual, 40, 30)[0], 200) << "the fill";
  EXPECT_EQ(Pixel(actual, 110, 30)[1], 26) << "inside the outline";
  EXPECT_GT(Pixel(actual, 81, 30)[1], 180) << "the outline's left side";
  EXPECT_GT(Pixel(actual, 180, 11)[0], 230) << "white at the gradient's top";
  EXPECT_LT(Pixel(actual, 180, 48)[0], 60) << "blue at its bottom";
  EXPECT_GT(Pixel(actual, 221, 30)[1], 200) << "yellow on the left";
  EXPECT_LT(Pixel(actual, 278, 30)[1], 60) << "red on the right";
  const uint8_t* pressed = Pixel(actual, 260, 90);
  EXPECT_GT(pressed[0], 230);
  EXPECT_NEAR(pressed[1], 128, 20) << "orange, the pressed picture";

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/layout_elements.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
  root.RemoveFromParent();
  layer_.RemoveFromParent();
}

}  // namespace
}  // namespace tesselo
