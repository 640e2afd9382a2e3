// The detail view drawn offscreen and compared with a reviewed reference:
// the controller's own window on EGL, items whose sheet, picture and
// thumbnails come from a loopback server, a stepped clock. The next item's
// picture never arrives, so the progress box turns over the shown item.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/ui/screen/detail_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/thumbstrip_layer.h"
#include "screen/nav_bar_test_support.h"
#include "screen/served_content_fixture.h"
#include "screen/wall_test_support.h"
#include "support/loopback_http_server.h"
#include "support/reference_image.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using testing_support::WallTestFeed;

constexpr int kItems = 8;

// The item's picture in a 480 x 360 box on a dark grey ground.
constexpr char kItemSheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
    " xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
    "<xsl:template match='/'><xul:window><xul:vbox id='cell' style='background-color:#303030'>"
    "<xul:image id='picture' src='{/*/pic}'"
    " style='-vs-image-width:480px;-vs-image-height:360px'/>"
    "</xul:vbox></xul:window></xsl:template></xsl:stylesheet>";

std::string Png(int index, int w, int h) {
  static const uint32_t kColours[] = {0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFE0C040,
                                      0xFF9040C0, 0xFF40C0C0, 0xFFE08030, 0xFFC0C0C0};
  const uint32_t a = kColours[index % 8];
  const uint32_t b = kColours[(index + 3) % 8];
  const test_images::Bytes png =
      test_images::EncodePngArgb(test_images::Quadrants(w, h, a, b, b, a), w, h);
  return std::string(png.begin(), png.end());
}

class DetailPixelTest : public testing_support::ServedPixelTest {
 protected:
  static constexpr int kWidth = 960;
  static constexpr int kHeight = 600;

  DetailPixelTest() : ServedPixelTest(kWidth, kHeight) {}
  void SetUp() override {
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    for (int i = 0; i < kItems; ++i) {
      pictures_.push_back(Png(i, 640, 480));
      thumbnails_.push_back(Png(i, 160, 120));
    }
    ASSERT_NO_FATAL_FAILURE(
        StartServing([this](const LoopbackHttpServer::Request& r) { return Serve(r); }));
    ASSERT_TRUE(testing_support::LoadEngineStrings());
    ASSERT_NO_FATAL_FAILURE(OpenOffscreen());
    main_ = controller_->GetMainLayer();
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(gateMutex_);
      open_ = true;
      gate_.notify_all();
    }
    ServedPixelTest::TearDown();
  }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/layout/item.xslt") return LoopbackHttpServer::Response::Text(200, kItemSheet);
    const bool slow = r.target.rfind("/slow/", 0) == 0;
    const bool picture = slow || r.target.rfind("/img/", 0) == 0;
    const bool thumbnail = r.target.rfind("/thumb/", 0) == 0;
    if (!picture && !thumbnail) return LoopbackHttpServer::Response::NotFound();
    if (slow) {
      std::unique_lock<std::mutex> lock(gateMutex_);
      gate_.wait(lock, [this] { return open_; });
    }
    const int index = std::stoi(r.target.substr(r.target.find('/', 1) + 1));
    if (index < 0 || index >= kItems) return LoopbackHttpServer::Response::NotFound();
    return LoopbackHttpServer::Response::Text(200, picture ? pictures_[index] : thumbnails_[index]);
  }

  std::vector<std::string> pictures_;
  std::vector<std::string> thumbnails_;
  std::mutex gateMutex_;
  std::condition_variable gate_;
  bool open_ = false;
  MainLayer* main_ = nullptr;
};

// The right picture: the first item's picture (quadrants of two colours)
// centred on the view, dimmed under the loading of the next item; above the
// lower bar on the left the black progress box with its shadow and the busy
// bar, its glow part way along; in the bar the arrows, the play button and
// the strip of thumbnails, the second one (the selected item) with the pale
// glow, the others with shadows, the page buttons at either end.
TEST_F(DetailPixelTest, LoadingItemUnderItsProgressBoxMatchesReference) {
  auto feed = std::make_shared<WallTestFeed>(u"http://detail.example.test/pixels");
  feed->Initialize();
  for (int i = 0; i < kItems; ++i) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = u"p" + Utf8ToUtf16(std::to_string(i));
    // The second item's picture never arrives.
    const std::string picture = (i == 1 ? "/slow/" : "/img/") + std::to_string(i);
    item->mediaRssXml_ = Utf8ToUtf16("<item><pic>" + server_->Url(picture) + "</pic></item>");
    item->stylesheetUrl_ = Utf8ToUtf16(server_->Url("/layout/item.xslt"));
    MediaResource thumbnail;
    thumbnail.url = Utf8ToUtf16(server_->Url("/thumb/" + std::to_string(i)));
    item->thumbnails_.push_back(thumbnail);
    feed->AddItem(item, feed->GetUrl(), true);
  }
  feed->SetFirstIndex(0);
  feed->SetCompleteRange();
  FeedController* feeds = controller_->GetFeedController();
  feeds->SetFeed(feed);
  testing_support::ShowDisplayAtOnce(controller_, false);
  feeds->SetSelectedItem(feed->items()[0]);
  DetailLayer* detail = main_->content().GetDetailLayer();
  LowerNavLayer* lower = main_->hud().GetLowerNav();
  ThumbstripLayer* strip = lower->thumbstrip();

  // Item 0 shown, the bar grown, every thumbnail in view of the strip in.
  ASSERT_TRUE(FramesUntil([&] {
    VsLayoutLayer* current = detail->current_layer();
    if (current == nullptr || current->item() != feed->items()[0] ||
        current->phase() != VsLayoutLayer::kPhaseIdle || current->IsLoadingMedia() ||
        detail->cross_fade().IsRunning() || lower->GetBounds().size.h != 101.0f) {
      return false;
    }
    const IndexRange shown = strip->visible_range();
    if (shown.IsEmpty()) return false;
    for (const auto& cell : strip->cells()) {
      if (cell->feed_index() < shown.begin || cell->feed_index() >= shown.end) continue;
      if (cell->loader().state() != ImageLoaderBase::kLoaderLoaded || cell->opacity().IsRunning() ||
          cell->displayed_size().IsRunning()) {
        return false;
      }
    }
    return !detail->box_opacity().IsRunning();
  })) << "the first item did not come to rest: "
      << [&] {
           std::string why;
           VsLayoutLayer* current = detail->current_layer();
           why += current == nullptr ? "no current"
                                     : "phase " + std::to_string(current->phase()) +
                                           (current->IsLoadingMedia() ? " loading" : "");
           why += " fade " + std::to_string(detail->cross_fade().IsRunning());
           why += " bar " + std::to_string(lower->GetBounds().size.h);
           why += " range " + std::to_string(strip->visible_range().begin) + "-" +
                  std::to_string(strip->visible_range().end) + " cells";
           for (const auto& cell : strip->cells())
             why += " " + std::to_string(cell->loader().state());
           why += " box " + std::to_string(detail->box_opacity().IsRunning());
           return why;
         }();

  // The next item waits for its picture: its layout stays loading, with no
  // measurable progress.
  feeds->SetSelectedItem(feed->items()[1]);
  ASSERT_TRUE(pump_.RunUntil([&] {
    VsLayoutLayer* pending = detail->pending_layer();
    return pending != nullptr && pending->phase() == VsLayoutLayer::kPhaseLoadingMedia;
  }));
  detail->pending_layer()->SetProgressForTesting(-1.0f);
  main_->hud().ShowToolbars();
  for (int i = 0; i < 90; ++i) Frame();
  ASSERT_EQ(detail->box_opacity().GetCurrent(), 1.0f);
  ASSERT_EQ(detail->box_progress(), -1.0f);
  ASSERT_EQ(strip->current_cell(), strip->cells()[1].get());

  const std::vector<uint8_t> actual = window_->ReadFrame();
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/detail_loading.png", kWidth, kHeight, actual,
      {.channel = 6, .pixels = 200}));
}

}  // namespace
}  // namespace tesselo
