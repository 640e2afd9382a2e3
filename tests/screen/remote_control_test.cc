// The remote's buttons over a real controller: the wall with and without a
// selection, the detail view, the held menu button, and what changes
// nothing.
#include "core/ui/screen/remote_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/screen/controller_lookup.h"
#include "core/ui/screen/slideshow_controller.h"
#include "screen/detail_test_support.h"

namespace tesselo {
namespace {

using testing_support::DetailBarsTest;
using testing_support::ScreenRecordingWindow;

// A window whose frames run, as a full-screen X11 window's do, so that its
// controller can be the key controller.
class RemoteKeyWindow : public ScreenRecordingWindow {
 public:
  using ScreenRecordingWindow::ScreenRecordingWindow;
  bool IsRenderTimerRunning() override { return true; }
};

class RemoteKeyWindowFactory : public WindowFactory {
 public:
  std::unique_ptr<Window> Create(WindowOwner* owner, const WindowSpec& spec) override {
    auto window = std::make_unique<RemoteKeyWindow>(owner);
    window->SetWindowMode(spec.displayMode);
    window->now = 1000.0;
    window->SetViewportSize(TSSize{1200, 600});
    return window;
  }
};

// The controller is in full screen, the key controller, showing twelve
// items on the wall.
class RemoteControlTest : public DetailBarsTest {
 protected:
  void SetUp() override {
    DetailBarsTest::SetUp();
    controller_->SetFullScreen(true);
    ASSERT_EQ(FindKeyController(), controller_);
    feed_ = FeedOfCount(12);
    feed_->SetCompleteRange();
    feeds_->SetFeed(feed_);
    wall_->SetFeed(feed_);
    wall_->LayoutIfNeeded();
    wall_->LayoutCells();
    // A frame finds the visible cells, which a move without a selection
    // starts from.
    Step(0.0);
    ASSERT_EQ(wall_->cells().size(), 12u);
  }
  void TearDown() override {
    if (controller_->GetWindow() != nullptr) controller_->SetFullScreen(false);
    DetailBarsTest::TearDown();
  }
  void Press(int button) { OnRemoteButton(button, true); }
  void SelectIndex(int index) { feeds_->SetSelectedItem(feed_->items()[index]); }
  std::string State() {
    return Selected() + (controller_->IsWallShown() ? " wall" : "") +
           (controller_->IsDetailShown() ? " detail" : "");
  }

  std::shared_ptr<testing_support::WallTestFeed> feed_;
  RemoteKeyWindowFactory keyWindows_;
  WindowFactory::ScopedInstall installKeyWindows_{&keyWindows_};
};

TEST_F(RemoteControlTest, WallWithASelectionMovesItByCells) {
  const struct Case {
    int button;
    const char* selected;
  } cases[] = {
      {kRemotePlus, "i3"}, {kRemoteMinus, "i5"}, {kRemoteRight, "i7"},
      {kRemoteLeft, "i1"}, {kRemotePlay, "i4"},  {kRemoteMenu, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    SelectIndex(4);
    Press(c.button);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_TRUE(controller_->IsWallShown());
  }
  // At the ends the selection stays.
  SelectIndex(0);
  Press(kRemotePlus);
  EXPECT_EQ(Selected(), "i0");
  SelectIndex(11);
  Press(kRemoteRight);
  EXPECT_EQ(Selected(), "i11");
}

TEST_F(RemoteControlTest, WallWithoutASelection) {
  ASSERT_EQ(Selected(), "none");
  ASSERT_NE(wall_->GetCenterItem(), nullptr);
  const std::string centre = testing_support::Narrow(wall_->GetCenterItem()->guid_);
  // Play (and any move) starts from the centre cell.
  Press(kRemotePlay);
  EXPECT_EQ(Selected(), centre);
  feeds_->ClearSelection();
  Press(kRemoteMinus);
  EXPECT_EQ(Selected(), centre);
  // Menu without a selection goes back; with no history, to the sidebar's
  // current item.
  feeds_->ClearSelection();
  host_.sidebar.clear();
  Press(kRemoteMenu);
  EXPECT_EQ(std::count(host_.sidebar.begin(), host_.sidebar.end(), "ReactivateCurrentItem"), 1);
  EXPECT_EQ(Selected(), "none");
}

TEST_F(RemoteControlTest, DetailViewStepsWithoutWrapping) {
  testing_support::ShowDisplayAtOnce(controller_, false);
  ASSERT_TRUE(controller_->IsDetailShown());
  const struct Case {
    int from;
    int button;
    const char* selected;
  } cases[] = {
      {4, kRemotePlus, "i5"},    {4, kRemoteRight, "i5"},  {4, kRemoteMinus, "i3"},
      {4, kRemoteLeft, "i3"},    {11, kRemotePlus, "i11"}, {0, kRemoteMinus, "i0"},
      {11, kRemoteRight, "i11"}, {0, kRemoteLeft, "i0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.button));
    SelectIndex(c.from);
    Press(c.button);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_TRUE(controller_->IsDetailShown());
  }
  // Play clicks the play button (the slideshow starts) and shows the bars.
  main_->hud().SetToolbarsHidden(true, false);
  ASSERT_TRUE(main_->hud().AreToolbarsHidden());
  ASSERT_FALSE(controller_->GetSlideshowController()->IsRunning());
  Press(kRemotePlay);
  EXPECT_TRUE(controller_->GetSlideshowController()->IsRunning());
  EXPECT_FALSE(main_->hud().AreToolbarsHidden());
  controller_->GetSlideshowController()->SetRunning(false);
  // Menu goes back to the wall.
  Press(kRemoteMenu);
  Step(2.0);
  EXPECT_TRUE(controller_->IsWallShown());
}

TEST_F(RemoteControlTest, HeldMenuClosesTheWindowFirst) {
  SelectIndex(4);
  Press(kRemoteMenuHeld);
  EXPECT_EQ(controller_->GetWindow(), nullptr);
  EXPECT_EQ(FindKeyController(), nullptr);
  // With the window gone there is no key controller: later presses do
  // nothing.
  Press(kRemotePlus);
  EXPECT_EQ(controller_->GetWindow(), nullptr);
}

TEST_F(RemoteControlTest, ReleasesUnknownCodesAndNoKeyControllerChangeNothing) {
  SelectIndex(4);
  for (int button : {kRemotePlus, kRemoteMinus, kRemoteMenu, kRemotePlay, kRemoteRight, kRemoteLeft,
                     kRemoteMenuHeld}) {
    SCOPED_TRACE(button);
    OnRemoteButton(button, false);
    EXPECT_EQ(State(), "i4 wall");
    EXPECT_NE(controller_->GetWindow(), nullptr);
  }
  for (int button : {0, 1, 3, 128, 256, 1024, -1, 1 << 30}) {
    SCOPED_TRACE(button);
    Press(button);
    EXPECT_EQ(State(), "i4 wall");
  }
  // Out of full screen the controller is no key controller.
  controller_->SetFullScreen(false);
  ASSERT_EQ(FindKeyController(), nullptr);
  for (int button : {kRemotePlus, kRemoteMenu, kRemoteMenuHeld}) {
    SCOPED_TRACE(button);
    Press(button);
    EXPECT_EQ(State(), "i4 wall");
    EXPECT_NE(controller_->GetWindow(), nullptr);
  }
  // Applied to a controller directly, a release does nothing either.
  ApplyRemoteButton(controller_, kRemoteMenuHeld, false);
  EXPECT_NE(controller_->GetWindow(), nullptr);
}

}  // namespace
}  // namespace tesselo
