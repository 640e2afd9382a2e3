// The wall's thumbnail loads against a loopback image server that holds its
// answers until the test lets them go, with the layouts made on the default
// style sheet served from the same server and a stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/render/image_size.h"
#include "core/ui/screen/feed_controller.h"
#include "screen/served_content_fixture.h"
#include "screen/wall_test_support.h"
#include "support/loopback_http_server.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using testing_support::WallTest;
using testing_support::WallTestFeed;

// Adds a held image server to the wall fixture. Requests for pictures wait in Serve until Open is
// called, so a test can look at the loads in flight and at how many ran together. The test drives
// frames on its own thread while the server's threads sit in Serve, which is why the gate and its
// counters share a mutex.
class WallLoadingTest : public WallTest, protected testing_support::ServedContent {
 protected:
  // The order matters. The style sheet and pictures are filled in before serving starts, because
  // Serve reads them without the lock. The style sheet address needs the running server, and it is
  // set before the wall is made, so that layouts use the served sheet from the start.
  void SetUp() override {
    std::ifstream in(VISTRAMA_SOURCE_RESOURCE_DIR "/default.xslt", std::ios::binary);
    sheet_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sheet_.empty());
    const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(20, 20, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 20, 20);
    png_.assign(png.begin(), png.end());
    const test_images::Bytes wide = test_images::EncodePngArgb(
        test_images::Quadrants(640, 80, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 640, 80);
    widePng_.assign(wide.begin(), wide.end());
    ASSERT_NO_FATAL_FAILURE(
        StartServing([this](const LoopbackHttpServer::Request& r) { return Serve(r); }));
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_SOURCE_RESOURCE_DIR));
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(
        Utf8ToUtf16(server_->Url("/layout/default.xslt")));
    WallTest::SetUp();
  }
  // Opens the gate first, since a request still waiting in Serve would keep its server thread
  // blocked while the server is being stopped. The feed and the wall go before the server they
  // load from, and the global style sheet and folder settings are put back last.
  void TearDown() override {
    Open();
    feeds_->ClearFeed();
    WallTest::TearDown();
    StopServing(pump_);
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(string16());
    SetResourceFolder(string16());
  }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/layout/default.xslt") return LoopbackHttpServer::Response::Text(200, sheet_);
    if (r.target.rfind("/img/", 0) == 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++waiting_;
      maxWaiting_ = std::max(maxWaiting_, waiting_);
      // The wait gives up the lock, so other requests can enter and be counted while this one is
      // held. The peak in maxWaiting_ is therefore the number of picture requests open together.
      gate_.wait(lock, [this] { return open_; });
      --waiting_;
      return LoopbackHttpServer::Response::Text(200, r.target == "/img/wide" ? widePng_ : png_);
    }
    return LoopbackHttpServer::Response::NotFound();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate stays open for the rest of the test: later requests are still counted but no longer
    // held.
    open_ = true;
    gate_.notify_all();
  }
  int MaxWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxWaiting_;
  }

  // A feed of `count` items with one thumbnail each, shown by the wall.
  std::shared_ptr<WallTestFeed> Show(int count) {
    // The parentheses matter: this is a vector of `count` zeros, where braces would make a list of
    // the two numbers.
    auto feed = MakeTestFeed(std::vector<int>(count, 0));
    for (int i = 0; i < count; ++i) {
      MediaResource thumbnail;
      thumbnail.url = Utf8ToUtf16(server_->Url("/img/" + std::to_string(i)));
      feed->items()[i]->thumbnails_.push_back(thumbnail);
    }
    feed->SetCompleteRange();
    feeds_->SetFeed(feed);
    Step(0.0);
    return feed;
  }
  // Frames of `dt` with the main queue run between them until `done`.
  bool RunFramesUntil(const std::function<bool()>& done, double dt = 0.05) {
    // Alternating frames with the main queue lets finished loads reach the wall. The result is
    // false if `done` never came true, so callers assert on it.
    return pump_.StepUntil([this, dt] { Step(dt); }, done);
  }
  // A free loading slot is a null cell and shows as -1, so a list of indices also tells which
  // slots are empty.
  int Index(WallCell* cell) const { return cell != nullptr ? cell->index() : -1; }
  std::vector<int> LoadingIndices() const {
    std::vector<int> out;
    for (WallCell* cell : wall_->thumbnails().GetLoadingCells()) out.push_back(Index(cell));
    return out;
  }
  int Busy() const {
    int n = 0;
    for (WallCell* cell : wall_->thumbnails().GetLoadingCells()) n += cell != nullptr;
    return n;
  }
  void MoveCamera(float x) {
    // Clamped without overshoot, so a target past the end of the wall becomes the end itself. The
    // vertical target stays as it is.
    wall_->set_scroll_target(TSPoint{wall_->RubberBand(false, x), wall_->scroll_target().y});
  }

  std::string sheet_;
  std::string png_;
  std::string widePng_;
  // Guards open_, waiting_ and maxWaiting_, which the server's threads and the test both use.
  std::mutex mutex_;
  std::condition_variable gate_;
  bool open_ = false;
  int waiting_ = 0;
  int maxWaiting_ = 0;
};

TEST_F(WallLoadingTest, TwelveLoadsAtMostFromTheStartInOrder) {
  auto feed = Show(400);
  // The wall loads nine columns beyond the visible band on either side, counted in cells: with
  // three rows, 27.
  const int k = wall_->rows() * 9;
  for (int i = 0; i < 5; ++i) Step(0.05);
  ASSERT_EQ(wall_->first_visible(), 0);
  EXPECT_EQ(LoadingIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_FALSE(feed->requests.empty());
  // The range asked of the feed is not cut at the start: with nothing scrolled it begins at -k.
  // The wall's own load window is cut to cell 0, as the next check shows.
  EXPECT_EQ(feed->requests.back(),
            (IndexRange{wall_->first_visible() - k, wall_->end_visible() + k}));
  EXPECT_EQ(wall_->load_first(), 0);
  const int last = wall_->load_last();
  // end_visible() is one past the last visible cell, while load_last() is itself part of the
  // window, hence the -1.
  EXPECT_EQ(last, wall_->end_visible() - 1 + k);
  // Layouts do not wait for pictures: every cell in the window has one while the server still
  // holds all its answers.
  for (int i = 0; i <= last; ++i) EXPECT_NE(wall_->cells()[i]->layout_layer(), nullptr) << i;

  Open();
  ASSERT_TRUE(RunFramesUntil([&] {
    for (int i = 0; i <= last; ++i) {
      if (wall_->cells()[i]->thumbnail() == nullptr) return false;
    }
    return Busy() == 0;
  }));
  EXPECT_LE(MaxWaiting(), 12);
  // The first cell past the window must stay without a picture even after all loads have finished.
  EXPECT_EQ(wall_->cells()[last + 1]->thumbnail(), nullptr);
}

TEST_F(WallLoadingTest, FromTheCentreOutWhenAllSlotsAreFree) {
  auto feed = Show(400);
  Step(0.05);
  ASSERT_EQ(Busy(), 12);
  MoveCamera(20000.0f);
  // The first frame finds the slots busy and gives the far loads up; the
  // next starts from the centre of the new band.
  Step(0.05);
  Step(0.05);
  const int p = wall_->first_visible() - wall_->first_index();
  const int q = wall_->end_visible() - wall_->first_index() - 1;
  ASSERT_GT(p, 0);
  // The order alternates right and left of the middle. For a band from 30 to 44 the centre is 37,
  // then come 38, 36, 39, 35 and so on. Twelve slots hold the centre, five full pairs and one more
  // on the right, c + 6.
  const int c = (p + q) / 2;
  EXPECT_EQ(LoadingIndices(), (std::vector<int>{c, c + 1, c - 1, c + 2, c - 2, c + 3, c - 3, c + 4,
                                                c - 4, c + 5, c - 5, c + 6}));
  const int k = wall_->rows() * 9;
  EXPECT_EQ(feed->requests.back(),
            (IndexRange{wall_->first_visible() - k, wall_->end_visible() + k}));
  // load_first() and load_last() count from the wall's first cell, as p and q do, while the feed's
  // request above uses feed indices.
  EXPECT_EQ(wall_->load_first(), p - k);
  EXPECT_EQ(wall_->load_last(), q + k);
}

// Two distances are at work: leaving the load window stops new loads for a cell, but what it
// already has is kept until it is more than 15000 units away. The test stops between the two, then
// goes beyond both, then returns.
TEST_F(WallLoadingTest, FarCellsGiveUpTheirThumbnailsAndGetThemBack) {
  Open();
  Show(600);
  ASSERT_TRUE(RunFramesUntil([&] { return wall_->cells()[0]->thumbnail() != nullptr; }));
  WallCell* first = wall_->cells()[0].get();
  ASSERT_NE(first->layout_layer(), nullptr);
  // Out of the load window but within 15000 units: kept.
  MoveCamera(first->GetPosition().x + 12000.0f);
  ASSERT_TRUE(RunFramesUntil(
      [&] { return std::fabs(wall_->camera().scroll().x - wall_->scroll_target().x) < 1; }));
  // Shows that the first cell really is outside the load window, without which the next two checks
  // would prove nothing.
  EXPECT_GT(wall_->load_first(), 0);
  EXPECT_NE(first->thumbnail(), nullptr);
  EXPECT_NE(first->layout_layer(), nullptr);
  // Beyond: dropped, and the per-frame lists forget it.
  MoveCamera(first->GetPosition().x + 40000.0f);
  ASSERT_TRUE(RunFramesUntil([&] { return first->thumbnail() == nullptr; }));
  EXPECT_EQ(first->layout_layer(), nullptr);
  EXPECT_EQ(first->state(), 0);
  // One more frame, so that the list of active cells is rebuilt after the drop.
  Step(0.05);
  const auto& active = wall_->active_cells();
  EXPECT_EQ(std::find(active.begin(), active.end(), first), active.end());
  // Back: made and loaded again.
  MoveCamera(0.0f);
  ASSERT_TRUE(RunFramesUntil([&] { return first->thumbnail() != nullptr; }));
  EXPECT_NE(first->layout_layer(), nullptr);
}

// An item's wide picture, asked for by the wall's thumbnail and by the
// item's layout at once: both ask for it at the wall's thumbnail size, so
// the cell's layout shows the very picture the wall loaded, fetched once.
TEST_F(WallLoadingTest, AWidePictureIsOnePictureForTheWallAndTheCellsLayout) {
  auto feed = MakeTestFeed({0});
  const std::string url = server_->Url("/img/wide");
  MediaResource thumbnail;
  thumbnail.url = Utf8ToUtf16(url);
  feed->items()[0]->thumbnails_.push_back(thumbnail);
  std::string xml = "<item xmlns:media=\"http://search.yahoo.com/mrss/\"><title>Wide</title>";
  xml += "<media:thumbnail url=\"" + url + "\"/></item>";
  // The layout reads its picture from this item text and the wall reads it from thumbnails_. Both
  // must hold the same address, or there would be two pictures to fetch.
  feed->items()[0]->mediaRssXml_ = Utf8ToUtf16(xml);
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  Step(0.0);
  WallCell* cell = wall_->cells()[0].get();
  // The layout asks for the picture while the thumbnail's fetch is held.
  VsLayoutLayer* layer = nullptr;
  ASSERT_TRUE(RunFramesUntil([&] {
    // Waiting for both conditions makes the two requests overlap. If the layout asked after the
    // picture had arrived, sharing a load in flight would go untested.
    layer = cell->layout_layer();
    return MaxWaiting() >= 1 && layer != nullptr && layer->IsLoadingMedia();
  }));
  EXPECT_EQ(cell->thumbnail(), nullptr);
  Open();
  ASSERT_TRUE(RunFramesUntil([&] {
    // The layer must be the one that was already waiting. A layout made again after the load could
    // show the picture without having shared the fetch.
    return cell->thumbnail() != nullptr && cell->layout_layer() == layer &&
           layer->shown_display_state() == 2 && !layer->IsLoadingMedia();
  }));
  const std::vector<BitmapPtr> shown = layer->GetMediaBitmaps();
  ASSERT_EQ(shown.size(), 1u);
  // Compares pointers, not pixels: the layout holds the same bitmap object as the cell.
  EXPECT_EQ(shown[0], cell->thumbnail());
  const TSSize thumbnail_size = GetMaxThumbnailSize();
  EXPECT_EQ(cell->thumbnail()->size(), ScaleToFit(TSSize{640, 80}, thumbnail_size, false, 1.0f));
  const std::vector<std::string> targets = server_->targets();
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/img/wide"), 1);
  // Drawn filling the cell's width, its shape kept.
  auto* picture = static_cast<VsLayoutMediaCell*>(layer->FindElement("thumbnail"));
  ASSERT_NE(picture, nullptr);
  const TSSize frame = picture->GetBounds().size;
  // 640 / 80 = 8, with some room for a frame set to whole units.
  EXPECT_NEAR(frame.w / frame.h, 8.0f, 0.1f);
  EXPECT_GT(frame.w, 0.9f * layer->layout_size().w - 8.0f);
}

// The selected cell is drawn 1.4 times the size of the same cell unselected
// and raised: its selected layout on the engine's sheet is the same cell
// laid out larger, and the highlight scales it once.
TEST_F(WallLoadingTest, ASelectedCellIsDrawnAtOnePointFourTimesItsSize) {
  Open();
  auto feed = MakeTestFeed(std::vector<int>(12, 0));
  for (int i = 0; i < 12; ++i) {
    const std::string url = server_->Url("/img/" + std::to_string(i));
    MediaResource thumbnail;
    thumbnail.url = Utf8ToUtf16(url);
    ContentItem& item = *feed->items()[i];
    item.thumbnails_.push_back(thumbnail);
    item.title_ = Utf8ToUtf16("Picture " + std::to_string(i));
    // Written after the title and thumbnail are set, because the text is made from the item's
    // current contents.
    item.mediaRssXml_ = item.ToMediaRss(u"", u"");
  }
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  WallCell* cell = wall_->cells()[1].get();
  // At rest means the wanted layout is showing and no fade, load or resize is still running. Sizes
  // read earlier could be those of a change halfway through. State 2 is the unselected layout and
  // 4 the selected one.
  auto at_rest = [&](int state) {
    VsLayoutLayer* layer = cell->layout_layer();
    return layer != nullptr && layer->shown_display_state() == state &&
           layer->phase() == VsLayoutLayer::kPhaseIdle && !layer->IsLoadingMedia() &&
           !layer->IsResizing();
  };
  ASSERT_TRUE(RunFramesUntil([&] { return at_rest(2) && cell->highlight() == 0.0f; }));
  const TSSize unselected = cell->GetBounds().size;
  ASSERT_GT(unselected.w, 0.0f);
  ASSERT_GT(unselected.h, 0.0f);
  EXPECT_TRUE(cell->GetTransform() == Transform3D::Identity || !cell->HasTransform());

  feeds_->SetSelectedItem(feed->items()[1]);
  ASSERT_TRUE(RunFramesUntil([&] { return at_rest(4) && cell->highlight() == 1.0f; }));
  const TSSize bounds = cell->GetBounds().size;
  const Transform3D& m = cell->GetTransform();
  // The size on screen is the bounds times the highlight's scale. The bounds must stay close to
  // the unselected ones: if they grew by 1.4 as well, the ratio would be 1.4 x 1.4 = 1.96.
  const TSSize drawn{bounds.w * m.m11, bounds.h * m.m22};
  SCOPED_TRACE("unselected " + std::to_string(unselected.w) + " x " + std::to_string(unselected.h) +
               ", selected " + std::to_string(drawn.w) + " x " + std::to_string(drawn.h));
  EXPECT_FLOAT_EQ(m.m11, 1.4f);
  EXPECT_FLOAT_EQ(m.m22, 1.4f);
  // The layouts are made at different scales, so their bounds may differ slightly; 0.03 allows for
  // that.
  EXPECT_NEAR(drawn.w / unselected.w, 1.4f, 0.03f);
  EXPECT_NEAR(drawn.h / unselected.h, 1.4f, 0.03f);
  EXPECT_FLOAT_EQ(cell->GetPositionZ(), 0.05f);
}

TEST_F(WallLoadingTest, ASelectedCellSettlesOnceItsThumbnailLayoutShows) {
  Open();
  auto feed = Show(12);
  WallCell* cell = wall_->cells()[1].get();
  // Selection has to start from a thumbnail layout that is already showing, as this is what sets
  // the settle time at once.
  ASSERT_TRUE(RunFramesUntil([&] {
    return cell->layout_layer() != nullptr && cell->layout_layer()->shown_display_state() == 2;
  }));
  feeds_->SetSelectedItem(feed->items()[1]);
  ASSERT_EQ(wall_->selected_cell(), cell);
  const double settle = wall_->settle_time();
  EXPECT_GT(settle, 0.0);
  Step(0.05);
  // One frame after the selection the cell must not have reached its selected state yet.
  EXPECT_NE(cell->state(), 4);
  // Shorter frames of 0.02 follow the clock more closely up to the settle time. The next check
  // fails if the state changed before that moment.
  ASSERT_TRUE(RunFramesUntil([&] { return cell->state() == 4; }, 0.02));
  EXPECT_GT(window_->GetState().time, settle);
  // Back to zero, which means that no settling is pending.
  EXPECT_EQ(wall_->settle_time(), 0.0);
}

TEST_F(WallLoadingTest, ACellScrolledOutOfTheBandIsDeselected) {
  Open();
  auto feed = Show(400);
  WallCell* cell = wall_->cells()[0].get();
  // The cell has to be on view before it is selected, so that it can leave the band later.
  ASSERT_TRUE(RunFramesUntil([&] { return !cell->IsHidden(); }));
  feeds_->SetSelectedItem(feed->items()[0]);
  ASSERT_EQ(wall_->selected_cell(), cell);
  // The camera travels by itself, without a drag that would clear the
  // selection.
  MoveCamera(30000.0f);
  ASSERT_TRUE(RunFramesUntil([&] { return wall_->selected_cell() == nullptr; }));
  EXPECT_TRUE(cell->IsHidden());
}

}  // namespace
}  // namespace tesselo
