/*
 * Checks the cells that show a picture from a URL, against a loopback HTTP server. A cell asks for
 * its bitmap when it is made, the main loop brings the answer, and the listener, the stats log and
 * the server's request count show what happened. Cells of one URL share a bitmap unless they are
 * trackers, which load anew and draw nothing. Further tests cover stereo pairs, byte counts,
 * failures and the cutting of a picture into nine parts, with a recording window catching the draw
 * calls.
 */
#include "core/ui/media_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/recording_stats_log.h"
#include "core/render/window.h"
#include "core/ui/toolkit_owner.h"
#include "render/fake_window.h"
#include "render/image_server_fixture.h"
#include "support/test_preferences.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;

using FakeOwner = testing_support::FakeToolkitOwner;

// Keeps the cells in the order they were reported, so a test can check both how often and in which
// order the callbacks came.
class CountingListener : public MediaCell::Listener {
 public:
  void OnMediaCellLoaded(MediaCell* cell) override { loaded.push_back(cell); }
  void OnMediaCellProgress(MediaCell* cell) override { ++progress; }
  std::vector<MediaCell*> loaded;
  int progress = 0;
};

// The image server, plus "/stereo": a 1600 by 600 side-by-side pair.
class MediaCellTest : public ImageServerTest {
 protected:
  void SetUp() override {
    ImageServerTest::SetUp();
    // The base has already started its own server. It is stopped and replaced by one that adds a
    // single target and hands the others to the base's Serve.
    server_->Stop();
    server_ = std::make_unique<LoopbackHttpServer>([this](const Request& request) {
      if (request.target != "/stereo") return Serve(request);
      // Static, so the picture is encoded on the first request only and reused afterwards.
      static const test_images::Bytes jpeg = test_images::EncodeJpeg(
          test_images::Quadrants(1600, 600, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 1600,
          600);
      Response response;
      response.headers = {{"Content-Type", "image/x-jps"}};
      response.parts = {std::string(jpeg.begin(), jpeg.end())};
      return response;
    });
    ASSERT_TRUE(server_->Start());
  }

  std::unique_ptr<ImageUrlMediaCell> Cell(const std::string& path, bool tracker = false) {
    return std::make_unique<ImageUrlMediaCell>(Url(path), u"", TSSize{2048, 2048}, tracker,
                                               kRoleContent, &owner_);
  }
  // Stops at the first state other than loading, so a failed cell also ends the wait; callers
  // check which state it was.
  bool WaitCell(MediaCell* cell) {
    return RunUntil([cell] { return cell->GetLoadState() != MediaCell::kLoading; });
  }
  std::vector<std::string> LogOps() const { return owner_.log->Ops(); }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  FakeOwner owner_;
  CountingListener listener_;
};

TEST_F(MediaCellTest, CellsOfOneUrlShareTheBitmapAndRecordItOnce) {
  auto first = Cell("/jpeg/64");
  auto second = Cell("/jpeg/64");
  // The bitmap is there, and shared, before any byte has arrived.
  EXPECT_EQ(first->GetBitmap(), second->GetBitmap());
  EXPECT_EQ(first->GetLoadState(), MediaCell::kLoading);
  first->set_listener(&listener_);
  second->set_listener(&listener_);
  ASSERT_TRUE(WaitCell(first.get()));
  EXPECT_EQ(first->GetLoadState(), MediaCell::kLoaded);
  // Only the first cell was waited for, yet both are reported, in the order they were made: the
  // one load settles both.
  EXPECT_EQ(listener_.loaded, (std::vector<MediaCell*>{first.get(), second.get()}));
  EXPECT_EQ(LogOps(), (std::vector<std::string>{"RecordHostSuccess"}));
  // Under the picture's scheme and authority.
  EXPECT_EQ(Utf16ToUtf8(owner_.log->entries()[0].host) + "/jpeg/64", server_->Url("/jpeg/64"));
  EXPECT_EQ(first->GetUrl(), Url("/jpeg/64"));
  EXPECT_EQ(first->GetMediaSize(), (TSSize{64, 64}));
  EXPECT_EQ(first->GetMediaType(), MediaCell::kMediaPicture);
  EXPECT_TRUE(first->HasProgress());
  EXPECT_FALSE(first->IsInteractive());
  EXPECT_EQ(first->GetFadeLevel(), 1.0f);
  // Finished: loaded equals total.
  EXPECT_EQ(first->GetBytesTotal(), static_cast<int>(Jpeg(64).size()));
  EXPECT_EQ(first->GetBytesLoaded(), first->GetBytesTotal());

  // A cached picture is loaded at once; nothing is recorded again and no
  // listener hears of it: its creator reads the state.
  auto cached = Cell("/jpeg/64");
  EXPECT_EQ(cached->GetLoadState(), MediaCell::kLoaded);
  cached->set_listener(&listener_);
  // One turn of the loop gives a late callback the chance to arrive before the count is checked.
  loop_.RunOnce(0.0);
  EXPECT_EQ(listener_.loaded.size(), 2u);
  EXPECT_EQ(LogOps().size(), 1u);
  EXPECT_EQ(CountTarget("/jpeg/64"), 1);
}

TEST_F(MediaCellTest, TrackerLoadsPastTheCacheAndNeverDraws) {
  auto tracker = Cell("/jpeg/16", true);
  auto again = Cell("/jpeg/16", true);
  // The same URL gives two bitmaps here, so there are two loads, two log records and two requests.
  EXPECT_NE(tracker->GetBitmap(), again->GetBitmap());
  EXPECT_NE(tracker->GetUrl(), Url("/jpeg/16"));  // a cache-busting suffix
  tracker->set_listener(&listener_);
  ASSERT_TRUE(WaitCell(tracker.get()));
  ASSERT_TRUE(WaitCell(again.get()));
  EXPECT_EQ(tracker->GetLoadState(), MediaCell::kLoaded);
  EXPECT_EQ(listener_.loaded.size(), 1u);
  EXPECT_EQ(LogOps(), (std::vector<std::string>{"RecordHostSuccess", "RecordHostSuccess"}));
  EXPECT_EQ(CountTarget("/jpeg/16"), 2);

  RecordingWindow window;
  // The tracker is loaded and has a size, so neither a missing picture nor empty bounds can
  // explain why nothing is drawn.
  tracker->SetBounds(TSRect{{0, 0}, {16, 16}});
  window.SetRootLayer(tracker.get());
  window.Render();
  EXPECT_TRUE(window.calls.empty());
  window.SetRootLayer(nullptr);

  // A picture cell draws its bitmap over its bounds.
  auto picture = Cell("/jpeg/16");
  ASSERT_TRUE(WaitCell(picture.get()));
  picture->SetBounds(TSRect{{0, 0}, {30, 20}});
  window.SetRootLayer(picture.get());
  window.Render();
  ASSERT_EQ(window.calls.size(), 1u);
  // The quad follows the bounds of 30 by 20, not the picture's own 16 by 16.
  EXPECT_EQ(QuadRect(window.calls[0].quad), (TSRect{{0, 0}, {30, 20}}));
  window.SetRootLayer(nullptr);
}

TEST_F(MediaCellTest, StereoPairShowsHalfItsWidth) {
  auto cell = Cell("/stereo");
  ASSERT_TRUE(WaitCell(cell.get()));
  ASSERT_EQ(cell->GetLoadState(), MediaCell::kLoaded);
  EXPECT_TRUE(cell->GetBitmap()->stereo());
  // The two views lie side by side in 1600 pixels, so one view is 800 wide; the height is
  // unchanged.
  EXPECT_EQ(cell->GetMediaSize(), (TSSize{800, 600}));
}

TEST_F(MediaCellTest, TotalIsUnknownUntilTheResponseAnnouncesIt) {
  auto cell = Cell("/slow/a");
  cell->set_listener(&listener_);
  // Waits until the request is held at the server's gate. No response has been sent by then, so
  // the total must still read -1, and the loaded count may be zero or below.
  ASSERT_TRUE(RunUntil([this] { return SlowWaiting() == 1; }));
  EXPECT_EQ(cell->GetBytesTotal(), -1);
  EXPECT_LE(cell->GetBytesLoaded(), 0);
  OpenGate();
  ASSERT_TRUE(WaitCell(cell.get()));
  EXPECT_EQ(cell->GetBytesTotal(), static_cast<int>(SmallPng().size()));
  EXPECT_EQ(cell->GetBytesLoaded(), cell->GetBytesTotal());
  EXPECT_GE(listener_.progress, 1);

  // A picture never requested over HTTP: -1 total and, finished, -1 loaded.
  ImageUrlMediaCell empty(u"", u"", TSSize{}, false, kRoleAd, &owner_);
  // An empty URL fails during construction, so the state can be read without running the loop.
  EXPECT_EQ(empty.GetLoadState(), MediaCell::kFailed);
  EXPECT_EQ(empty.GetBytesTotal(), -1);
  EXPECT_EQ(empty.GetBytesLoaded(), -1);
}

TEST_F(MediaCellTest, FailedPictureIsReportedCountedAndDrawsNothing) {
  NinePartImageUrlMediaCell cell(Url("/status/404"), u"", TSSize{}, kRoleContent, &owner_);
  // Set after construction but before the loop runs, so the listener still hears of the failure.
  cell.set_listener(&listener_);
  ASSERT_TRUE(WaitCell(&cell));
  EXPECT_EQ(cell.GetLoadState(), MediaCell::kFailed);
  EXPECT_EQ(listener_.loaded, (std::vector<MediaCell*>{&cell}));
  EXPECT_EQ(LogOps(), (std::vector<std::string>{"RecordHostError"}));

  RecordingWindow window;
  // The bounds are not empty, so the lack of draw calls comes from the failed picture.
  cell.SetBounds(TSRect{{0, 0}, {50, 50}});
  window.SetRootLayer(&cell);
  window.Render();
  EXPECT_TRUE(window.calls.empty());
  window.SetRootLayer(nullptr);
}

TEST_F(MediaCellTest, NinePartCellIsCutAgainAfterItsInsetsChange) {
  NinePartImageUrlMediaCell cell(Url("/jpeg/64"), u"", TSSize{64, 64}, kRoleContent, &owner_);
  cell.SetInsets(10, 20, 30, 40);  // top, right, bottom, left
  ASSERT_TRUE(WaitCell(&cell));
  cell.SetBounds(TSRect{{0, 0}, {200, 100}});
  RecordingWindow window;
  window.SetRootLayer(&cell);
  window.Render();
  // One call for each part. With insets of 40 left and 10 top the first corner is 40 by 10; the
  // bottom right one is 20 by 30 and starts at 200 - 20 = 180 and 100 - 30 = 70.
  ASSERT_EQ(window.calls.size(), 9u);
  EXPECT_EQ(cell.image().bitmap, cell.GetBitmap());
  EXPECT_EQ(QuadRect(window.calls[0].quad), (TSRect{{0, 0}, {40, 10}}));     // top-left
  EXPECT_EQ(QuadRect(window.calls[2].quad), (TSRect{{180, 70}, {20, 30}}));  // bottom-right

  cell.SetInsets(5, 6, 7, 8);
  // New insets drop the old cut at once, and the next render cuts the bitmap again. Without that
  // the old corners would still be drawn.
  EXPECT_FALSE(cell.image().bitmap);
  window.calls.clear();
  window.Render();
  ASSERT_EQ(window.calls.size(), 9u);
  EXPECT_EQ(QuadRect(window.calls[0].quad), (TSRect{{0, 0}, {8, 5}}));
  // Again measured from the far edges: 200 - 6 = 194 and 100 - 7 = 93.
  EXPECT_EQ(QuadRect(window.calls[2].quad), (TSRect{{194, 93}, {6, 7}}));
  window.SetRootLayer(nullptr);
}

}  // namespace
}  // namespace tesselo
