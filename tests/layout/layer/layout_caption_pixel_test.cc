// A whole caption shown by the layout layer (measured, rendered into element
// layers, animations finished), drawn offscreen and compared with a reviewed
// reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/text_break_locator.h"
#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layout_parser.h"
#include "core/render/glyph_font.h"
#include "layout/layer/layout_layer_sheet_fixture.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/text_break_locator_icu.h"
#include "render/pixel_scene.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/atlas_pixel_fixture.h"

namespace tesselo {
namespace {

class LayoutCaptionPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 120;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  LayoutCaptionPixelTest() : AtlasPixelTest(kWidth, kHeight) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AtlasPixelTest::SetUp());
    if (IsSkipped()) return;
    InitTextRenderer();
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall fontFilesInstalled_{&fontFiles_};
  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall icuInstalled_{&icu_};
  testing_support::FakeLayoutOwner owner_;
};

// The right picture, on a black ground, at the top left a dark blue panel
// (32, 48, 64) that ends where its content does, with 6 pixels of padding:
// - at (6, 6) the 20 by 20 test picture stretched to 40 by 30: red top left,
//   green top right, blue bottom left, white bottom right;
// - below it "Harbour at dusk" in white, about 13 pixels high;
// - below that, a 30 by 20 button showing the same picture, framed by a
//   2 pixel yellow border drawn over its edge.
TEST_F(LayoutCaptionPixelTest, CaptionMatchesReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  const std::string picture = Utf16ToUtf8(Url("/status/200"));
  const std::string xml =
      "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul' "
      "xmlns:vs='http://schemas.vistrama.com/layout/2008'>"
      "<xul:vbox id='cell' align='start' style='background-color:#203040;padding:6px'>"
      "<xul:image id='picture' src='" +
      picture +
      "' style='-vs-image-width:40px;-vs-image-height:30px'/>"
      "<xul:description id='title' style='font-family:DejaVu Sans;font-size:13px;"
      "color:#ffffff'>Harbour at dusk</xul:description>"
      "<vs:button id='go' src='" +
      picture +
      "' href='https://example.test/page' "
      "style='width:30px;height:20px;border:2px solid #ffff00'/>"
      "</xul:vbox></xul:window>";
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
  ASSERT_TRUE(document);
  std::shared_ptr<vistrama_layout::VsLayout> layout = vistrama_layout::ParseLayout(
      document->GetDocumentElement(), u"http://base.test/page.xml", u"file:///res/");
  ASSERT_TRUE(layout);

  VsLayoutLayer layer(&owner_, true);
  layer.SetAutoCreate(false);
  layer.SetLayoutSize(TSSize{kWidth, kHeight});
  layer.SetLayout(layout);
  ASSERT_TRUE(RunUntil([&] { return layer.phase() == VsLayoutLayer::kPhaseIdle; }));
  auto* button = dynamic_cast<VsLayoutButton*>(layer.FindElement("go"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(WaitDone(BitmapPtr(button->image(VsLayoutButton::kNormal))));
  auto* media = dynamic_cast<VsLayoutMediaCell*>(layer.FindElement("picture"));
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(RunUntil([&] { return media->cell() != nullptr; }));
  layer.FinishAnimations();

  testing_support::DrawingLayer root([](Window* w) { w->Clear(0.0f, 0.0f, 0.0f, 1.0f); });
  testing_support::MakePixelRoot(&root, *window_);
  root.AddChild(&layer);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Spot checks that name the fault before the whole-picture comparison.
  EXPECT_GT(Pixel(actual, 12, 12)[0], 200) << "the picture's red quarter";
  EXPECT_LT(Pixel(actual, 12, 12)[1], 60);
  EXPECT_GT(Pixel(actual, 40, 30)[2], 200) << "its white quarter";
  EXPECT_EQ(Pixel(actual, 2, 2)[2], 64) << "the panel";

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/layout_caption.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
  root.RemoveFromParent();
  layer.RemoveFromParent();
}

// Captions as a wall shows them, file names on a dark panel, drawn from the
// glyph pages' reduced levels and through the fallback families.
class LayoutCaptionScriptsPixelTest : public LayoutCaptionPixelTest {
 protected:
  // A laid-out caption of `text` (UTF-8) in bold DejaVu Sans of `size`
  // layout units, white on the panel, shown at `scale`.
  std::unique_ptr<VsLayoutLayer> Caption(const std::string& text, int size, float scale) {
    const std::string xml =
        "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
        "<xul:vbox id='cell' align='start' style='background-color:#101820;padding:4px'>"
        "<xul:description id='title' style='font-family:DejaVu Sans;font-size:" +
        std::to_string(size) + "px;font-weight:bold;color:#ffffff'>" + text +
        "</xul:description></xul:vbox></xul:window>";
    DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
    EXPECT_TRUE(document);
    if (!document) return nullptr;
    std::shared_ptr<vistrama_layout::VsLayout> layout = vistrama_layout::ParseLayout(
        document->GetDocumentElement(), u"http://base.test/page.xml", u"file:///res/");
    EXPECT_TRUE(layout);
    auto layer = std::make_unique<VsLayoutLayer>(&owner_, true);
    layer->SetAutoCreate(false);
    layer->SetLayoutSize(TSSize{kWidth / scale, 40});
    layer->SetScale(scale);
    layer->SetLayout(layout);
    EXPECT_TRUE(RunUntil([&] { return layer->phase() == VsLayoutLayer::kPhaseIdle; }));
    layer->FinishAnimations();
    return layer;
  }
};

// The right picture, on black, three dark panels down the left:
// - "gyp_jq.jpg" in 13-unit letters at full size: the tails of g, y, p, j and q whole below the
//   baseline and the underscore a solid line beneath the letters;
// - the same at 0.6 of the size, as a wall of 1280 by 800 pixels shows its
//   captions: still every tail and the underscore;
// - "写真_テスト📷 ok.jpg" in 18-unit letters at full size: two kanji and three katakana (from
//   the Japanese face) that are not boxes or gaps, the underscore, an
//   camera in outline (from the emoji face), then "ok.jpg" in DejaVu Sans.
TEST_F(LayoutCaptionScriptsPixelTest, DescendersAndFallbackScriptsMatchReference) {
  ASSERT_TRUE(window_->MakeCurrent());
  // Each glyph is the face's own: the Japanese and the emoji come from the
  // fallback families, not from DejaVu Sans.
  const std::string mixed =
      "\xE5\x86\x99\xE7\x9C\x9F_\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xF0\x9F\x93\xB7 ok.jpg";
  FontSpec spec;
  spec.family = "DejaVu Sans";
  spec.bold = true;
  spec.size = 13;
  GlyphFont* font = GlyphFont::Acquire(spec);
  ASSERT_NE(font, nullptr);
  for (const uint32_t code_point : {0x5199u, 0x30C6u, 0x1F4F7u}) {
    SCOPED_TRACE(code_point);
    EXPECT_EQ(font->GetGlyph(code_point, false), nullptr) << "not DejaVu's";
    const GlyphCell* cell = font->GetGlyph(code_point, true);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell->page->font()->spec().family, "DejaVu Sans");
  }
  font->Release();

  std::unique_ptr<VsLayoutLayer> plain = Caption("gyp_jq.jpg", 13, 1.0f);
  std::unique_ptr<VsLayoutLayer> small = Caption("gyp_jq.jpg", 13, 0.6f);
  std::unique_ptr<VsLayoutLayer> scripts = Caption(mixed, 18, 1.0f);
  ASSERT_TRUE(plain && small && scripts);
  plain->SetPosition(TSPoint{4, 4});
  small->SetPosition(TSPoint{4, 34});
  scripts->SetPosition(TSPoint{4, 58});

  testing_support::DrawingLayer root([](Window* w) { w->Clear(0.0f, 0.0f, 0.0f, 1.0f); });
  testing_support::MakePixelRoot(&root, *window_);
  for (VsLayoutLayer* layer : {plain.get(), small.get(), scripts.get()}) root.AddChild(layer);
  const std::vector<uint8_t> actual = testing_support::DrawSceneFrame(window_.get(), &root);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/layout_caption_scripts.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
  for (VsLayoutLayer* layer : {plain.get(), small.get(), scripts.get()}) layer->RemoveFromParent();
}

}  // namespace
}  // namespace tesselo
