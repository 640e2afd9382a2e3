// The wall controller on offscreen windows: its set-up order through the
// placeholders and seams, opening and closing, full screen, multisampling and
// the window-owner calls.
#include "core/ui/screen/ui_controller.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/render/engine_platform.h"
#include "core/render/recording_stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/tooltip_mgr.h"
#include "platform/linux/window_offscreen.h"
#include "screen/screen_test_support.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::Narrow;
using testing_support::NoWindows;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::ShowDisplayAtOnce;
using testing_support::SystemProperty;

using Ops = std::vector<std::string>;

// The cast is unchecked, so it holds only for a controller whose log really is the recording one.
// The log is reached through the controller, so the result is not for use once the controller is
// deleted.
RecordingStatsLog* LogOf(UIController* controller) {
  return static_cast<RecordingStatsLog*>(controller->GetStatsLog());
}

// Nothing is cleared first: the calls compared are the ones recorded while the fixture made its
// controller. The whole lists are compared, so an extra, missing or swapped step fails as well.
TEST_F(ControllerTest, InitRunsItsStepsInOrder) {
  EXPECT_EQ(host_.calls,
            (Ops{"CreateLayoutManager in order", "CreateSidebarMenuController in order",
                 "Refresh after tree", "CreateStatsLogUpdater in order"}));
  EXPECT_EQ(EngineGlobals::Instance()->controllers.count(controller_), 1u);
  // The process's configuration is made once, with the built-in record when
  // an earlier test had set the resource folder by then: its cookie, whichever.
  const std::string cookie = Utf16ToUtf8(FargroveConfig::Instance()->GetCookie());
  EXPECT_EQ(SystemProperty(u"sys.config-cookie"), cookie);
  // The configuration's change signal reaches the controller.
  EngineGlobals::Instance()->systemProperties->Remove(u"sys.config-cookie",
                                                      PropertyGroup::kChangeInternal);
  // The property was removed just before, so the cookie can be back afterwards only if a listener
  // wrote it again. Without the removal the check below would pass on the value left from the
  // set-up.
  FargroveConfig::Instance()->configChanged_.emit();
  EXPECT_EQ(SystemProperty(u"sys.config-cookie"), cookie);
  EXPECT_FALSE(controller_->IsWindowOpen());
  EXPECT_FALSE(controller_->IsFullScreenMode());
}

// Works on a controller of its own, since the fixture still needs its one. The recorded order
// shows something handed to DestroyLater before the log goes to DeleteWhenIdle.
TEST_F(ControllerTest, DestructionHandsTheLogToTheUploaderAndLeavesTheSet) {
  UIController* controller = UIController::Create();
  host_.calls.clear();
  delete controller;
  EXPECT_EQ(host_.calls, (Ops{"DestroyLater", "DeleteWhenIdle with log"}));
  // The old pointer serves as a key for the lookup and is not followed.
  EXPECT_EQ(EngineGlobals::Instance()->controllers.count(controller), 0u);
}

TEST_F(ControllerTest, DeleteOnMainThreadDeletesOnTheMainQueue) {
  UIController* controller = UIController::Create();
  host_.calls.clear();
  UIController::DeleteOnMainThread(controller);
  // The call returns before anything is destroyed. The controller goes when the queue is drained,
  // with the same two steps as a plain delete.
  EXPECT_TRUE(host_.calls.empty());
  pump_.Drain();
  EXPECT_EQ(host_.calls, (Ops{"DestroyLater", "DeleteWhenIdle with log"}));
}

TEST_F(ControllerTest, OpenTwiceMakesOneWindow) {
  // Skipping returns from the test body, so on a machine without an EGL device the tests that need
  // a real window count as skipped, not as failed.
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  // The count is static and shared by the controllers of the process, so it is compared with its
  // value before the opening and not with a fixed number.
  const int before = UIController::GetOpenWindowCount();
  host_.calls.clear();
  ASSERT_TRUE(controller_->Open(nullptr));
  Window* window = controller_->GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(dynamic_cast<WindowOffscreen*>(window), nullptr);
  EXPECT_EQ(window->GetWindowMode(), Window::kModeEmbedded);
  EXPECT_EQ(window->GetRootLayer(), controller_->GetMainLayer());
  EXPECT_TRUE(controller_->IsWindowOpen());
  EXPECT_TRUE(controller_->IsWallShown());
  EXPECT_EQ(UIController::GetOpenWindowCount(), before + 1);
  // The size used when no frame is passed to Open. FrameSizeOfTheOpening covers the other case.
  EXPECT_EQ(SystemProperty(u"sys.window-width"), "550");
  EXPECT_EQ(SystemProperty(u"sys.window-height"), "400");
  EXPECT_EQ(host_.calls, (Ops{"ClearLayout", "OnFirstOpen", "OpenedClosed"}));
  EXPECT_EQ(shared_.calls, (Ops{"MarkWallOpened"}));
  EXPECT_EQ(LogOf(controller_)->Ops(), (Ops{"SetStartFeedMode"}));
  EXPECT_EQ(LogOf(controller_)->entries()[0].value,
            UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);

  // A second Open reports false and keeps the window. The host's list stays at its three calls, so
  // an open window is noticed before the layout is cleared; a failing factory, in contrast, does
  // leave a ClearLayout behind.
  EXPECT_FALSE(controller_->Open(nullptr));
  EXPECT_EQ(controller_->GetWindow(), window);
  EXPECT_EQ(UIController::GetOpenWindowCount(), before + 1);
  EXPECT_EQ(host_.calls.size(), 3u);
  EXPECT_EQ(LogOf(controller_)->Ops().size(), 1u);
  controller_->Close();
}

TEST_F(ControllerTest, FrameSizeOfTheOpening) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  // Origin and size, not two corners: the properties must read 320 and 200, not the 310 and 180
  // that a pair of corners would give.
  const TSRect frame{{10, 20}, {320, 200}};
  ASSERT_TRUE(controller_->Open(nullptr, &frame));
  EXPECT_EQ(SystemProperty(u"sys.window-width"), "320");
  EXPECT_EQ(SystemProperty(u"sys.window-height"), "200");
  controller_->Close();
}

// Needs no GL, as no window is made. Asking for full screen without a window must not be
// remembered either, or the flag would already be set when a window opens later.
TEST_F(ControllerTest, CloseWithoutWindowDoesNothing) {
  host_.calls.clear();
  const int before = UIController::GetOpenWindowCount();
  controller_->Close();
  controller_->ToggleFullScreen();
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(shared_.calls.empty());
  EXPECT_TRUE(LogOf(controller_)->entries().empty());
  EXPECT_EQ(UIController::GetOpenWindowCount(), before);
  EXPECT_FALSE(controller_->full_screen_flag());
}

TEST_F(ControllerTest, CloseThenOpenMakesANewWindowAndEmitsAgain) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  const int before = UIController::GetOpenWindowCount();
  ASSERT_TRUE(controller_->Open(nullptr));
  HudLayer& hud = controller_->GetMainLayer()->hud();
  // From here to the toolbars, each part of the HUD is put in a state that differs from its
  // resting one. Otherwise the checks after Close would pass without anything having been reset.
  controller_->GetStatusPanel()->Show();
  controller_->GetAdPanel()->SetShown(true);
  controller_->GetNotificationPanel()->Show();
  controller_->GetSearchLayer()->SetSearchText(u"cats");
  hud.SetToolbarsHidden(true);
  Window* window = controller_->GetWindow();
  // A frame is drawn before closing so that there is something to measure: the fps sample taken by
  // Close is expected to be above zero.
  window->SetNeedsRedraw();
  window->Tick();
  // Only the host and shared records are cleared. The stats log keeps its entry from the opening,
  // which is why the list expected of it after Close still begins with SetStartFeedMode.
  host_.calls.clear();
  shared_.calls.clear();

  controller_->Close();
  EXPECT_EQ(controller_->GetWindow(), nullptr);
  EXPECT_FALSE(controller_->IsWindowOpen());
  EXPECT_EQ(UIController::GetOpenWindowCount(), before);
  EXPECT_EQ(host_.calls, (Ops{"Update forced", "SharedUpdate", "OpenedClosed"}));
  EXPECT_EQ(shared_.calls, (Ops{"RecordWindowPerformance", "SetFpsSample", "LogWallClose"}));
  EXPECT_GT(shared_.fps_, 0.0f);
  EXPECT_EQ(LogOf(controller_)->Ops(), (Ops{"SetStartFeedMode", "LogAllItemsHidden", "LogClose"}));
  // The HUD is ready for the next opening.
  EXPECT_FALSE(hud.AreToolbarsHidden());
  EXPECT_FALSE(controller_->GetStatusPanel()->IsShown());
  // The panel has two readings of whether it is shown, and Close has to bring both back to false.
  EXPECT_FALSE(controller_->GetAdPanel()->IsShown());
  EXPECT_FALSE(controller_->GetAdPanel()->shown());
  EXPECT_FALSE(controller_->GetNotificationPanel()->IsShown());
  EXPECT_TRUE(controller_->GetSearchLayer()->GetSearchText().empty());
  EXPECT_EQ(controller_->GetMainLayer()->content().GetCurrentDisplay(), nullptr);

  host_.calls.clear();
  ASSERT_TRUE(controller_->Open(nullptr));
  EXPECT_NE(controller_->GetWindow(), nullptr);
  // The login hook runs once per process.
  EXPECT_EQ(host_.calls, (Ops{"ClearLayout", "OpenedClosed"}));
  EXPECT_EQ(UIController::GetOpenWindowCount(), before + 1);
  controller_->Close();
}

// The counterpart of the reset in the test before: toolbars hidden with SetToolbarsHidden come
// back on Close, while those hidden through the lock must not.
TEST_F(ControllerTest, ToolbarsLockedHiddenStayHiddenAfterClose) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  HudLayer& hud = controller_->GetMainLayer()->hud();
  hud.SetToolbarsHiddenLocked(true);
  controller_->Close();
  EXPECT_TRUE(hud.AreToolbarsHidden());
}

TEST_F(ControllerTest, AFactoryThatFailsLeavesEverythingAsItWas) {
  NoWindows none;
  // The failing factory is installed for the rest of the test. The empty one further down is
  // declared later and so is destroyed first, which undoes the two in reverse order.
  WindowFactory::ScopedInstall install(&none);
  const int before = UIController::GetOpenWindowCount();
  host_.calls.clear();
  EXPECT_FALSE(controller_->Open(nullptr));
  // The factory is asked once; a refusal is not tried again.
  EXPECT_EQ(none.calls, 1);
  EXPECT_EQ(controller_->GetWindow(), nullptr);
  EXPECT_FALSE(controller_->IsWindowOpen());
  EXPECT_EQ(UIController::GetOpenWindowCount(), before);
  // The layout is cleared before the factory is asked, so this call remains even when the opening
  // fails. The calls that announce an open window must be absent.
  EXPECT_EQ(host_.calls, (Ops{"ClearLayout"}));
  EXPECT_TRUE(shared_.calls.empty());
  EXPECT_FALSE(controller_->IsWallShown());
  // Without any factory the same.
  WindowFactory::ScopedInstall nothing(nullptr);
  EXPECT_FALSE(controller_->Open(nullptr));
  EXPECT_EQ(UIController::GetOpenWindowCount(), before);
}

TEST_F(ControllerTest, FullScreenTwiceRestoresEverything) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  HudLayer& hud = controller_->GetMainLayer()->hud();
  // The embedded look, checked as the starting point so that the last checks of the test prove a
  // return to it.
  EXPECT_TRUE(hud.GetUpperNav()->AreNavButtonsHidden());

  controller_->ToggleFullScreen();
  EXPECT_TRUE(controller_->IsFullScreenMode());
  EXPECT_EQ(controller_->GetWindow()->GetWindowMode(), Window::kModeStandalone);
  EXPECT_EQ(SystemProperty(u"sys.full-screen"), "true");
  EXPECT_FALSE(hud.GetUpperNav()->AreNavButtonsHidden());
  EXPECT_TRUE(hud.GetLowerNav()->IsFullScreen());

  controller_->SetFullScreen(true);  // already: nothing
  EXPECT_TRUE(controller_->IsFullScreenMode());

  controller_->ToggleFullScreen();
  EXPECT_FALSE(controller_->IsFullScreenMode());
  EXPECT_EQ(controller_->GetWindow()->GetWindowMode(), Window::kModeEmbedded);
  EXPECT_EQ(SystemProperty(u"sys.full-screen"), "false");
  EXPECT_TRUE(hud.GetUpperNav()->AreNavButtonsHidden());
  EXPECT_FALSE(hud.GetLowerNav()->IsFullScreen());
  controller_->Close();
}

// The HUD's look for one mode of the window: in full screen the back and
// forward buttons show and the lower bar offers to restore.
void ExpectFullScreenLook(UIController* controller, bool full_screen, const char* when) {
  // The checks below report lines of this helper, which is called at many steps, so the trace
  // names the step that failed.
  SCOPED_TRACE(when);
  HudLayer& hud = controller->GetMainLayer()->hud();
  EXPECT_EQ(controller->IsFullScreenMode(), full_screen);
  // The flag kept by the controller and its answer about the mode are checked apart, because a
  // change made by the platform could leave one of them behind.
  EXPECT_EQ(controller->full_screen_flag(), full_screen);
  EXPECT_EQ(SystemProperty(u"sys.full-screen"), full_screen ? "true" : "false");
  EXPECT_EQ(hud.GetUpperNav()->AreNavButtonsHidden(), !full_screen);
  EXPECT_EQ(hud.GetLowerNav()->IsFullScreen(), full_screen);
}

// The platform takes the window out of full screen on its own (the system
// going to sleep, the window manager): the controller follows, and the next
// toggle enters full screen again rather than acting on a stale flag.
TEST_F(ControllerTest, ThePlatformLeavingFullScreenOnItsOwnIsFollowed) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas may not capture and get the window as an argument.
    // The sleep case ignores it and goes through the platform object instead.
    void (*leave)(Window* window);
  };
  const Case cases[] = {
      {"system sleep", [](Window*) { EnginePlatform::Get()->NotifySystemWillSleep(); }},
      {"the window on its own", [](Window* window) { window->ExitFullScreen(); }},
  };
  // Each case opens and closes a window of its own, so the second starts embedded again whatever
  // the first did.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(controller_->Open(nullptr));
    controller_->ToggleFullScreen();
    ExpectFullScreenLook(controller_, true, "entered");

    // Neither way out passes through the controller, so its flag and the HUD can be right
    // afterwards only if it hears of the window's change.
    c.leave(controller_->GetWindow());
    EXPECT_EQ(controller_->GetWindow()->GetWindowMode(), Window::kModeEmbedded);
    ExpectFullScreenLook(controller_, false, "left by the platform");

    // Had the flag stayed true, this toggle would ask to leave a mode already left, and the window
    // would stay embedded.
    controller_->ToggleFullScreen();
    EXPECT_EQ(controller_->GetWindow()->GetWindowMode(), Window::kModeStandalone);
    ExpectFullScreenLook(controller_, true, "toggled again");
    controller_->SetFullScreen(false);
    ExpectFullScreenLook(controller_, false, "asked to leave");
    controller_->Close();
  }
}

// The platform puts the window in full screen on its own: the HUD follows,
// and asking for the embedded mode leaves it.
TEST_F(ControllerTest, ThePlatformEnteringFullScreenOnItsOwnIsFollowed) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  // Called on the window itself, past the controller, which has to learn of the new mode from the
  // window.
  controller_->GetWindow()->EnterFullScreen();
  ExpectFullScreenLook(controller_, true, "entered by the platform");
  controller_->SetFullScreen(true);  // already: nothing
  ExpectFullScreenLook(controller_, true, "asked for again");
  // Asking for the mode the controller believes it is in does nothing, so this leaves full screen
  // only because the flag followed the platform. With a stale false the window would stay
  // standalone.
  controller_->SetFullScreen(false);
  EXPECT_EQ(controller_->GetWindow()->GetWindowMode(), Window::kModeEmbedded);
  ExpectFullScreenLook(controller_, false, "asked to leave");
  controller_->Close();
}

// A window closed in full screen: the next one opens embedded, with the
// HUD's embedded look, and one toggle enters full screen.
TEST_F(ControllerTest, AWindowClosedInFullScreenLeavesTheNextEmbedded) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  controller_->ToggleFullScreen();
  ExpectFullScreenLook(controller_, true, "entered");
  // Closed without leaving full screen first, so it falls to Close to reset the flag. If it stayed
  // set, the toggle after the next opening would try to leave instead of enter.
  controller_->Close();
  EXPECT_FALSE(controller_->full_screen_flag());

  ASSERT_TRUE(controller_->Open(nullptr));
  ExpectFullScreenLook(controller_, false, "opened again");
  controller_->ToggleFullScreen();
  ExpectFullScreenLook(controller_, true, "toggled");
  controller_->Close();
}

TEST_F(ControllerTest, StartFullScreenPreference) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  SetPreference(u"com.vistrama.launching.startfullscreen", u"yes");
  // The result is kept and checked only after the preference is removed. ASSERT_TRUE returns from
  // the test on failure, and a preference left behind would make later openings start in full
  // screen.
  const bool opened = controller_->Open(nullptr);
  RemovePreference(u"com.vistrama.launching.startfullscreen");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(controller_->IsFullScreenMode());
  EXPECT_EQ(SystemProperty(u"sys.full-screen"), "true");
  controller_->Close();
}

TEST_F(ControllerTest, MultisamplingPreference) {
  struct Case {
    const char16* preference;  // null: not set
    int expected;
  };
  // The configured level is the default configuration's, 0.
  const Case cases[] = {{nullptr, 0}, {u"auto", 0}, {u"x", 0},  {u"", 0},   {u"4", 4},
                        {u"-1", -1},  {u"99", 99},  {u" 4", 0}, {u"4x", 0}, {u"2147483648", 0}};
  // The text must be a whole number from its first character to its last: " 4" and "4x" give the
  // configured 0. So does 2147483648, one more than a 32-bit int holds. A number that parses is
  // passed on without limits, as -1 and 99 show; the range is dealt with when a window is made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preference == nullptr ? std::string("unset") : Narrow(c.preference));
    if (c.preference == nullptr) {
      RemovePreference(UIController::kMultisamplingKey);
    } else {
      SetPreference(UIController::kMultisamplingKey, c.preference);
    }
    // The function is static and sees the preference as it stands at each call, so no new
    // controller is needed between cases.
    EXPECT_EQ(UIController::GetMultisampling(), c.expected);
  }
}

TEST_F(ControllerTest, SampleCountsTheRendererLacksFallBackToItsLargest) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  for (const char16* preference : {u"99", u"3", u"-1", u"x"}) {
    SCOPED_TRACE(Narrow(preference));
    SetPreference(UIController::kMultisamplingKey, preference);
    ASSERT_TRUE(controller_->Open(nullptr));
    auto* window = static_cast<WindowOffscreen*>(controller_->GetWindow());
    GLint largest = 0;
    // GL answers only with a current context, so the limit is asked for after Open has made the
    // window.
    glGetIntegerv(GL_MAX_SAMPLES, &largest);
    const int exponent = UIController::GetMultisampling();
    int expected = 1;
    if (exponent > 0) {
      // The preference is an exponent: 3 asks for 8 samples. 99 is cut to 6 and asks for 64;
      // without the cut the shift would be undefined. Halving then brings the number within the
      // limit: with a largest count of 8, 64 goes to 32, 16 and 8.
      int asked = 1 << std::min(exponent, 6);
      while (asked > largest && asked >= 2) asked /= 2;
      // A count below two means no multisampling and is expected as 1. That covers -1 and "x",
      // which never enter this branch, and a renderer whose limit is 0 or 1.
      expected = asked >= 2 ? asked : 1;
    }
    // The driver may round a count it lacks up to one it has.
    EXPECT_GE(window->samples(), expected);
    // The larger of the two keeps the bound at 1 or more when the renderer reports a limit of 0.
    EXPECT_LE(window->samples(), std::max(expected, static_cast<int>(largest)));
    // A frame is drawn and read back whatever the samples.
    window->SetNeedsRedraw();
    window->Render();
    EXPECT_FALSE(window->ReadFrame().empty());
    controller_->Close();
  }
}

TEST_F(ControllerTest, TooltipCallsReachTheTooltipManager) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  Window* window = controller_->GetWindow();
  TooltipMgr* tooltips = controller_->GetTooltipMgr();
  HudLayer& hud = controller_->GetMainLayer()->hud();
  EXPECT_EQ(tooltips->bubble(), hud.GetTooltip());
  // The layer lives on the stack but is added to the HUD, which outlives this test body. It
  // therefore has to be taken out again at the end.
  Layer2D tipped;
  tipped.SetBounds({{0, 0}, {0.2f, 0.2f}});
  tipped.SetTooltip(u"tip");
  hud.AddChild(&tipped);
  window->Tick();
  window->SetHitLayer(&tipped);
  // A start time of 0.0 stands for a layer that is not hovered; becoming the hit layer sets it.
  EXPECT_NE(tipped.GetHoverStartTime(), 0.0);
  tooltips->Show(&tipped, false);
  EXPECT_FALSE(hud.GetTooltip()->IsHidden());
  // Forgetting a layer does two things: it resets the hover time and hides the bubble that was
  // showing for it.
  controller_->ForgetTooltipLayer(&tipped);
  EXPECT_EQ(tipped.GetHoverStartTime(), 0.0);
  EXPECT_TRUE(hud.GetTooltip()->IsHidden());
  // Shown once more so that Close has a tooltip to hide. The HUD belongs to the controller's main
  // layer, not to the window, so it can still be asked afterwards.
  tooltips->Show(&tipped, false);
  controller_->Close();
  EXPECT_TRUE(hud.GetTooltip()->IsHidden());
  EXPECT_FALSE(tooltips->showing());
  tipped.RemoveFromParent();
}

// The item refers to the feed but is not added to it. Its URL has no file extension, so the media
// type is the one thing that can mark it as Flash.
ContentItemPtr ItemOfType(const ContentFeedPtr& feed, const char16* type) {
  auto item = std::make_shared<ContentItem>(feed);
  MediaResource media;
  media.url = u"http://media.example/x";
  media.type = type;
  item->contents_.push_back(media);
  return item;
}

TEST_F(ControllerTest, SelectedFlashItemFeedsTheFlashHistogram) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  // Selections wait while the wall is switched in.
  ShowDisplayAtOnce(controller_, true);
  Window* window = controller_->GetWindow();
  FeedController* feeds = controller_->GetFeedController();
  auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://feeds.example/rss");
  feeds->SetFeed(feed);
  // With no item selected the answer is false, not an error; the same is checked after the
  // selection is cleared.
  EXPECT_FALSE(controller_->IsSelectedItemFlash());

  struct Case {
    const char16* type;
    bool flash;
  };
  // The type must match as a whole: the third case begins with the Flash type and still does not
  // count, nor does an empty type.
  const Case cases[] = {{u"application/x-shockwave-flash", true},
                        {u"image/jpeg", false},
                        {u"application/x-shockwave-flash2", false},
                        {u"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flash);
    feeds->SetSelectedItem(ItemOfType(feed, c.type));
    EXPECT_EQ(controller_->IsSelectedItemFlash(), c.flash);
    // The totals keep growing from case to case, so they are read afresh and the checks look at
    // the difference. One drawn frame must add one to a single histogram: the Flash one for a
    // Flash item, the normal one otherwise.
    const unsigned flash_before = window->GetFlashFrameHistogram().totalNum_;
    const unsigned normal_before = window->GetFrameHistogram().totalNum_;
    window->SetNeedsRedraw();
    window->Tick();
    EXPECT_EQ(window->GetFlashFrameHistogram().totalNum_, flash_before + (c.flash ? 1 : 0));
    EXPECT_EQ(window->GetFrameHistogram().totalNum_, normal_before + (c.flash ? 0 : 1));
  }
  feeds->ClearSelection();
  EXPECT_FALSE(controller_->IsSelectedItemFlash());
  controller_->Close();
}

TEST_F(ControllerTest, ItemDragCarriesTheItemAndTheImage) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://feeds.example/rss");
  ContentItemPtr item = ItemOfType(feed, u"image/jpeg");
  BitmapPtr image = Bitmap::CreateBlank(TSSize{8, 8}, 0);
  controller_->BeginItemDrag(item, image);

  DragPane& pane = controller_->GetMainLayer()->drag_pane();
  ASSERT_TRUE(pane.IsDragging());
  EXPECT_EQ(controller_->GetWindow()->GetState().active, &pane);
  auto* layer = dynamic_cast<DragImageLayer*>(pane.drag_image());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->image(), image);
  EXPECT_EQ(layer->GetAnchorPoint(), (TSPoint{0.5f, 0.5f}));
  // The layer is 120 by 120 although the image is only 8 by 8, so its size is not taken from the
  // bitmap. The anchor of one half puts the image's centre at the layer's position.
  EXPECT_EQ(layer->GetBounds(), (TSRect{{0, 0}, {120, 120}}));
  const auto& payloads = pane.drag_info().payloads;
  // The lookup throws if the key is missing, and the cast throws unless the payload was stored as
  // exactly this pointer type. Either way the test fails, so code that reads the payloads must
  // name the same types.
  EXPECT_EQ(std::any_cast<ContentItemPtr>(payloads.at("com.tesselo.contentitem")), item);
  EXPECT_EQ(std::any_cast<BitmapPtr>(payloads.at("com.tesselo.image")), image);
  // Read before Close, which adds entries of its own to the log, so the drag would no longer be
  // the last one.
  const RecordingStatsLog::Entry& logged = LogOf(controller_)->entries().back();
  EXPECT_EQ(logged.op, "LogItemEvent");
  EXPECT_EQ(logged.value, UserActivityLog_ItemEvent_ItemEventType_kItemDrag);
  EXPECT_EQ(logged.item, item);

  // Closing cancels the drag.
  controller_->Close();
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_EQ(pane.drag_image(), nullptr);
}

TEST_F(ControllerTest, DetailAndWall) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(controller_->Open(nullptr));
  // The slideshow and the interactive mode are both switched on first, so that ShowDetail has
  // something to end.
  controller_->GetSlideshowController()->SetRunning(true);
  controller_->GetInteractiveModeMgr()->SetInteractive(true);
  controller_->ShowDetail();
  EXPECT_TRUE(controller_->IsDetailShown());
  EXPECT_FALSE(controller_->IsWallShown());
  EXPECT_FALSE(controller_->GetInteractiveModeMgr()->IsInteractive());
  // Every switch between wall and detail view stops the slideshow.
  EXPECT_FALSE(controller_->GetSlideshowController()->IsRunning());
  // Started again because the switch to the detail view stopped it; otherwise the check after
  // ShowWall would pass without the second switch doing anything.
  controller_->GetSlideshowController()->SetRunning(true);
  controller_->ShowWall();
  EXPECT_TRUE(controller_->IsWallShown());
  EXPECT_FALSE(controller_->GetSlideshowController()->IsRunning());
  controller_->Close();
}

}  // namespace
}  // namespace tesselo
