// A settled wall drawn offscreen and compared with a reviewed reference
// picture: the controller's own window on EGL, a feed whose thumbnails and
// layout sheet come from a loopback server, a stepped clock run until the
// cells, the camera and the fades have come to rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/foundation/utf.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/builtin_effects.h"
#include "core/render/gpu_effect.h"
#include "core/render/system_info.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/wall_backdrop.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"
#include "screen/served_content_fixture.h"
#include "screen/wall_test_support.h"
#include "support/loopback_http_server.h"
#include "support/reference_image.h"
#include "support/test_images.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::WallTestFeed;

// Frames drawn once everything is at rest, so that fades and camera moves
// that ask for no redraw have ended too.
constexpr int kRestFrames = 60;
constexpr int kWallItems = 18;
// Row 2, column 2: a cell with neighbours on every side.
constexpr int kSelected = 4;

// The items' own sheet: the thumbnail at a size given by the cell's state,
// the selected one larger than a grid cell (the engine's default sheet shows
// a thumbnail no larger than it was loaded).
constexpr char kWallItemSheet[] =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
    " xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'"
    " xmlns:vs='http://schemas.vistrama.com/layout/2008'"
    " xmlns:media='http://search.yahoo.com/mrss/' exclude-result-prefixes='media'>"
    "<xsl:template match='/*'><xul:window><xul:vbox style='padding:4px'>"
    "<xsl:choose><xsl:when test=\"@vs:state = 'selected'\">"
    "<xul:image src='{media:thumbnail/@url}' style='-vs-image-width:700px;-vs-image-height:525px'/>"
    "</xsl:when><xsl:otherwise>"
    "<xul:image src='{media:thumbnail/@url}' style='-vs-image-width:160px;-vs-image-height:120px'/>"
    "</xsl:otherwise></xsl:choose>"
    "</xul:vbox></xul:window></xsl:template></xsl:stylesheet>";

// A landscape thumbnail of two colours, left and right, that differ by item;
// large enough that the selected cell's layout shrinks it too.
std::string Thumbnail(int index) {
  static const uint32_t kColours[] = {0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFE0C040,
                                      0xFF9040C0, 0xFF40C0C0, 0xFFE08030, 0xFFC0C0C0};
  const uint32_t a = kColours[index % 8];
  const uint32_t b = kColours[(index + 3) % 8];
  const test_images::Bytes png =
      test_images::EncodePngArgb(test_images::Quadrants(640, 480, a, b, a, b), 640, 480);
  return std::string(png.begin(), png.end());
}

class WallPixelTest : public testing_support::ServedPixelTest {
 protected:
  // 800 pixels high: the wall's three rows.
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 800;

  static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
    return testing_support::FramePixel(frame, kWidth, x, y);
  }

  WallPixelTest() : ServedPixelTest(kWidth, kHeight) {}
  void SetUp() override {
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    std::ifstream in(VISTRAMA_SOURCE_RESOURCE_DIR "/default.xslt", std::ios::binary);
    sheet_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sheet_.empty());
    for (int i = 0; i < kWallItems; ++i) thumbnails_.push_back(Thumbnail(i));
    ASSERT_NO_FATAL_FAILURE(
        StartServing([this](const LoopbackHttpServer::Request& r) { return Serve(r); }));
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(
        Utf8ToUtf16(server_->Url("/layout/default.xslt")));
    ASSERT_NO_FATAL_FAILURE(OpenOffscreen());
    ASSERT_EQ(window_->width(), kWidth);
    testing_support::ShowDisplayAtOnce(controller_, true);
    wall_ = controller_->GetMainLayer()->content().GetWallLayer();
  }
  void TearDown() override {
    ServedPixelTest::TearDown();
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(string16());
  }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/layout/default.xslt") return LoopbackHttpServer::Response::Text(200, sheet_);
    if (r.target == "/layout/items.xslt")
      return LoopbackHttpServer::Response::Text(200, kWallItemSheet);
    if (r.target.rfind("/img/", 0) == 0) {
      const int index = std::stoi(r.target.substr(5));
      if (index >= 0 && index < kWallItems) {
        return LoopbackHttpServer::Response::Text(200, thumbnails_[index]);
      }
    }
    return LoopbackHttpServer::Response::NotFound();
  }

  // Every visible cell shows its thumbnail on a finished layout, and the
  // window asks for no redraw.
  bool AtRest() const {
    if (window_->NeedsRedraw() || wall_->end_visible() <= wall_->first_visible()) return false;
    for (int i = wall_->first_visible(); i < wall_->end_visible(); ++i) {
      const WallCell& cell = *wall_->cells()[i];
      const VsLayoutLayer* layer = cell.layout_layer();
      if (cell.thumbnail() == nullptr || layer == nullptr ||
          layer->phase() != VsLayoutLayer::kPhaseIdle) {
        return false;
      }
    }
    return true;
  }
  bool Settle() {
    if (!FramesUntil([this] { return AtRest(); })) return false;
    for (int i = 0; i < kRestFrames; ++i) Frame();
    return AtRest();
  }

  // A complete feed of the served items (guids `guid_prefix` and the index),
  // shown on the wall.
  std::shared_ptr<WallTestFeed> ShowItems(const string16& url, const string16& guid_prefix) {
    auto feed = std::make_shared<WallTestFeed>(url);
    feed->Initialize();
    for (int i = 0; i < kWallItems; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = guid_prefix + Utf8ToUtf16(std::to_string(i));
      MediaResource thumbnail;
      thumbnail.url = Utf8ToUtf16(server_->Url("/img/" + std::to_string(i)));
      item->thumbnails_.push_back(thumbnail);
      item->stylesheetUrl_ = Utf8ToUtf16(server_->Url("/layout/items.xslt"));
      feed->AddItem(item, feed->GetUrl(), true);
    }
    feed->SetFirstIndex(0);
    feed->SetCompleteRange();
    controller_->GetFeedController()->SetFeed(feed);
    return feed;
  }

  std::string sheet_;
  std::vector<std::string> thumbnails_;
  WallLayer* wall_ = nullptr;
};

// The right picture, on the wall's dark grey ground: three rows of
// thumbnails (two colours each, left and right halves) with soft shadows
// below and right of them; the fifth item, in the middle of the second
// column, raised and enlarged with its pale glow round it and a small
// progress bar under it, half lit; under the bottom row, fading reflections
// of its thumbnails upside down.
TEST_F(WallPixelTest, SettledWallMatchesReference) {
  std::shared_ptr<WallTestFeed> feed = ShowItems(u"http://wall.example.test/pixels", u"p");
  ASSERT_TRUE(Settle()) << "the wall did not come to rest";
  ASSERT_EQ(wall_->rows(), 3);

  const TSPoint grid_scroll = wall_->camera().scroll();
  const float grid_zoom = wall_->camera().zoom();
  controller_->GetFeedController()->SetSelectedItem(feed->items()[kSelected]);
  WallCell* selected = wall_->selected_cell();
  ASSERT_NE(selected, nullptr);
  ASSERT_EQ(selected->item(), feed->items()[kSelected]);
  ASSERT_TRUE(FramesUntil([&] { return selected->state() == WallCell::kStateSelected; }));
  ASSERT_TRUE(Settle()) << "the selection did not come to rest";
  // The camera flies to the selected cell; brought back (as the wheel would)
  // so that the grid shows round it.
  wall_->camera().set_zoom(grid_zoom);
  wall_->set_scroll_target(grid_scroll);
  ASSERT_TRUE(Settle()) << "the camera did not come back";
  // The selected item's media half loaded: the small bar under the cell.
  selected->layout_layer()->SetProgressForTesting(0.5f);
  ASSERT_TRUE(Settle()) << "the progress bar did not come to rest";
  ASSERT_LT(wall_->camera().zoom(), 2.0f) << "shadows are drawn only below zoom 2";

  const std::vector<uint8_t> actual = window_->ReadFrame();
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  // Spot checks that name the fault before the whole-picture comparison.
  const uint8_t* left_half = Pixel(actual, 300, 380);
  EXPECT_TRUE(left_half[0] > 110 && left_half[1] < 100 && left_half[2] > 150)
      << "the selected cell's purple half, enlarged over where its neighbours end";
  const uint8_t* bar = Pixel(actual, 290, 468);
  EXPECT_GT(bar[2], bar[0] + 60) << "the lit part of the small progress bar";
  // The cells come to rest within a fraction of a pixel of their places, and
  // where exactly depends on the frame each thumbnail arrived at: a cell's
  // edge rows may differ (205 pixels seen under load). A missing or misplaced
  // cell differs by thousands.
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/wall_settled.png", kWidth, kHeight, actual,
      {.channel = 6, .pixels = 600}));
}

// The older build's wall: every effect on, the built-in table filled.
class WallBuiltInEffectsPixelTest : public WallPixelTest {
 protected:
  void SetUp() override {
    testing_support::SetPreference(u"com.vistrama.gfx.effects", u"all");
    RegisterBuiltInEffects(&GetGpuEffectTable());
    WallPixelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SystemInfo::Instance()->DetectShaderProfiles();
  }
  void TearDown() override {
    WallPixelTest::TearDown();
    GetGpuEffectTable().clear();
    SystemInfo::Instance()->ClearShaderProfiles();
    testing_support::RemovePreference(u"com.vistrama.gfx.effects");
  }

  void AddItems() { feed_ = ShowItems(u"http://wall.example.test/effects", u"e"); }

  std::shared_ptr<WallTestFeed> feed_;
};

// The reference: the settled grid of two-colour thumbnails with their
// shadows and reflections, the search box and the bottom bar, over the
// built-in background instead of the plain dark grey: a navy field, darker
// towards the top, crossed by faint broad vertical bands.
TEST_F(WallBuiltInEffectsPixelTest, SettledWallOverTheBuiltInBackgroundMatchesItsReference) {
  ASSERT_EQ(window_->GetEffectsLevel(), 3);
  AddItems();
  ASSERT_TRUE(Settle()) << "the wall did not come to rest";
  const std::vector<uint8_t> actual = window_->ReadFrame();
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  // Between the cells the background's blue, not the plain ground's grey.
  const uint8_t* between = Pixel(actual, 230, 280);
  EXPECT_GT(between[2], between[0] + 8) << "the background's navy between the cells";
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/wall_builtin_background.png", kWidth, kHeight, actual,
      {.channel = 6, .pixels = 200}));
}

// The wall held and travelling fast: its cells smeared sideways over the
// background, not the background alone. The camera stays put between two
// renders (no tick), once with the target where the camera is (no blur) and
// once far ahead (the strongest blur, 8 pixels a step); the blurred picture
// must be the still one with the blur's nine weights applied along each row.
TEST_F(WallBuiltInEffectsPixelTest, HeldFastWallShowsItsCellsBlurredSideways) {
  AddItems();
  ASSERT_TRUE(Settle()) << "the wall did not come to rest";
  const WallBackdrop& backdrop = wall_->backdrop();
  ASSERT_TRUE(backdrop.has_motion_blur());
  const TSPoint scroll = wall_->camera().scroll();
  // Held in place until the blur's strength is whole; one-second frames
  // raise it by a quarter of the gap each.
  window_->GetState().mouseButton[0] = true;
  wall_->set_scroll_target(scroll);
  for (int i = 0; i < 400 && backdrop.blur_strength() < 1.0f; ++i) {
    window_->StepClock(1.0);
    window_->Tick();
    window_->Render();
  }
  ASSERT_EQ(backdrop.blur_strength(), 1.0f);
  wall_->set_scroll_target(wall_->camera().scroll());
  window_->Render();
  ASSERT_EQ(backdrop.wall_speed(), 0.0f);
  const std::vector<uint8_t> still = window_->ReadFrame();
  wall_->set_scroll_target({wall_->camera().scroll().x + 100000.0f, wall_->camera().scroll().y});
  window_->Render();
  ASSERT_EQ(backdrop.wall_speed(), 8.0f);
  const std::vector<uint8_t> blurred = window_->ReadFrame();
  window_->GetState().mouseButton[0] = false;
  ASSERT_EQ(still.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  ASSERT_EQ(blurred.size(), still.size());

  // The still picture shows its cells: warm colours over the navy.
  const auto warm = [](const uint8_t* p) { return p[0] > 150 && p[2] < 100; };
  int warm_still = 0;
  int warm_blurred = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      warm_still += warm(Pixel(still, x, y));
      warm_blurred += warm(Pixel(blurred, x, y));
    }
  }
  ASSERT_GT(warm_still, 20000) << "no cells in the still picture";
  EXPECT_GT(warm_blurred, warm_still / 2) << "the blurred wall lost its cells";

  // Away from the search box and the bottom bar: each pixel the weighted
  // sum of the still row 8 pixels a step either side (clamped at the edges).
  // The cells are drawn unsmoothed into the blur's buffer and the background
  // is not smeared, so edges and faint bands may differ a little.
  constexpr int kStep = 8;
  int differing = 0;
  int compared = 0;
  int changed = 0;
  for (int y = 60; y < 740; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        double expected = kMotionBlurCentreWeight * Pixel(still, x, y)[channel];
        for (int k = 1; k <= 4; ++k) {
          const int left = std::max(0, x - k * kStep);
          const int right = std::min(kWidth - 1, x + k * kStep);
          expected += kMotionBlurWeights[4 - k] *
                      (Pixel(still, left, y)[channel] + Pixel(still, right, y)[channel]);
        }
        const int actual = Pixel(blurred, x, y)[channel];
        ++compared;
        if (std::abs(actual - expected) > 6) ++differing;
        if (std::abs(actual - Pixel(still, x, y)[channel]) > 20) ++changed;
      }
    }
  }
  EXPECT_GT(changed, compared / 50) << "the blur changed almost nothing";
  EXPECT_LT(differing, compared / 1000) << differing << " of " << compared << " channels";
}

}  // namespace
}  // namespace tesselo
