// The detail view over real layouts: item sheets and pictures come from a
// loopback server (pictures under /slow/ wait until the test opens their
// gate), the clock is stepped frame by frame. It shows: the old item stays
// until the newest selection is displayed, the progress box after 0.25 s,
// a failing item ends the loading and shows the failure, leaving waits for
// the display to start, the keys and clicks, and the layout layer carried
// between the wall and the detail view.
#include "core/ui/screen/detail_layer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/utf.h"
#include "core/render/window_event.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/slideshow_controller.h"
#include "screen/detail_test_support.h"
#include "screen/served_content_fixture.h"
#include "support/loopback_http_server.h"
#include "support/test_images.h"

namespace tesselo {
namespace {

using testing_support::DetailBarsTest;
using testing_support::Narrow;

constexpr char kSheetHead[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
    " xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
    "<xsl:template match='/'>";
constexpr char kSheetTail[] = "</xsl:template></xsl:stylesheet>";

// A 300 x 200 box with the item's picture; the measurement waits for it.
std::string ItemSheet(bool interactive) {
  const std::string style = interactive ? "-vs-enable-interactive-mode:true;" : "";
  return std::string(kSheetHead) + "<xul:window style='" + style + "'><xul:vbox id='cell' style='" +
         style + "width:300px;height:200px'><xul:image id='picture' src='{/*/pic}'/>" +
         "</xul:vbox></xul:window>" + kSheetTail;
}

class DetailTest : public DetailBarsTest, protected testing_support::ServedContent {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        StartServing([this](const LoopbackHttpServer::Request& r) { return Serve(r); }));
    atlas_.Add("icon.notfound", {32, 32});
    for (const char* name :
         {"progress.glow", "progress.left", "progress.mid", "pb.mini.l", "pb.mini.m", "pb.mini.r",
          "pb.mini.l.on", "pb.mini.m.on", "pb.mini.r.on"}) {
      atlas_.Add(name, {6, 8});
    }
    DetailBarsTest::SetUp();
    detail_ = main_->content().GetDetailLayer();
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://detail.example.test/f");
    feed_->Initialize();
  }
  void TearDown() override {
    OpenAllGates();
    if (controller_->GetWindow() != nullptr) feeds_->ClearFeed();
    DetailBarsTest::TearDown();
    StopServing(pump_);
  }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/layout/item.xslt")
      return LoopbackHttpServer::Response::Text(200, ItemSheet(false));
    if (r.target == "/layout/interactive.xslt")
      return LoopbackHttpServer::Response::Text(200, ItemSheet(true));
    if (r.target.rfind("/slow/", 0) == 0) {
      const std::string gate = r.target.substr(6);
      std::unique_lock<std::mutex> lock(gateMutex_);
      gateOpened_.wait(lock, [&] { return allOpen_ || openGates_.count(gate) > 0; });
    } else if (r.target.rfind("/img/", 0) != 0) {
      return LoopbackHttpServer::Response::NotFound();
    }
    static const test_images::Bytes png = test_images::EncodePngArgb(
        test_images::Quadrants(40, 30, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF), 40, 30);
    return LoopbackHttpServer::Response::Text(200, std::string(png.begin(), png.end()));
  }
  void OpenGate(const std::string& name) {
    std::lock_guard<std::mutex> lock(gateMutex_);
    openGates_.insert(name);
    gateOpened_.notify_all();
  }
  void OpenAllGates() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    allOpen_ = true;
    gateOpened_.notify_all();
  }

  // An item whose picture is /img/<guid> (at once) or /slow/<guid> (behind
  // its gate); `sheet` "failing" names a sheet of a host that is not
  // trusted, so its layout fails.
  ContentItemPtr AddItem(const std::string& guid, bool slow = false,
                         const std::string& sheet = "item") {
    auto item = std::make_shared<ContentItem>(feed_);
    item->guid_ = Utf8ToUtf16(guid);
    item->mediaRssXml_ = Utf8ToUtf16(
        "<item><pic>" + server_->Url((slow ? "/slow/" : "/img/") + guid) + "</pic></item>");
    item->stylesheetUrl_ = sheet == "failing"
                               ? u"http://untrusted.example.test/layout/item.xslt"
                               : Utf8ToUtf16(server_->Url("/layout/" + sheet + ".xslt"));
    feed_->AddItem(item, feed_->GetUrl(), true);
    return item;
  }
  // The feed in the detail view.
  void ShowFeed() {
    feed_->SetCompleteRange();
    feeds_->SetFeed(feed_);
    testing_support::ShowDisplayAtOnce(controller_, false);
    Step(0.0);
  }

  // Frames of `dt` seconds with the main queue run between them until
  // `done`.
  bool FramesUntil(const std::function<bool()>& done, double dt = 0.0) {
    return pump_.StepUntil([this, dt] { Step(dt); }, done);
  }
  bool CurrentIs(const ContentItemPtr& item) {
    VsLayoutLayer* layer = detail_->current_layer();
    return layer != nullptr && layer->item() == item;
  }
  bool ShownAndSettled(const ContentItemPtr& item) {
    return FramesUntil(
        [&] {
          return CurrentIs(item) && detail_->pending_layer() == nullptr &&
                 detail_->current_layer()->phase() == VsLayoutLayer::kPhaseIdle &&
                 !detail_->cross_fade().IsRunning();
        },
        0.1);
  }
  // What the view holds, for failure messages.
  std::string State() {
    auto describe = [](VsLayoutLayer* layer) {
      if (layer == nullptr) return std::string("none");
      return Narrow(layer->item() != nullptr ? layer->item()->guid_ : u"?") + "@" +
             std::to_string(layer->phase());
    };
    return "current " + describe(detail_->current_layer()) + ", pending " +
           describe(detail_->pending_layer()) + ", fading " +
           std::to_string(detail_->cross_fade().IsRunning()) + ", selected " + Selected();
  }
  static WindowEvent Key(uint16_t key, unsigned mods = 0) {
    WindowEvent event;
    event.type = WindowEvent::kKey;
    event.down = true;
    event.character = key;
    event.modFlags = mods;
    return event;
  }
  static WindowEvent Click(unsigned count) {
    WindowEvent event;
    event.type = WindowEvent::kMouseButton;
    event.down = true;
    event.clickCount = count;
    return event;
  }
  bool LeavingForTheWall() {
    ContentLayer& content = main_->content();
    return content.GetTransitionState() != ContentLayer::kTransitionIdle &&
           content.entering_display() == content.GetWallLayer();
  }

  std::mutex gateMutex_;
  std::condition_variable gateOpened_;
  std::set<std::string> openGates_;
  bool allOpen_ = false;
  DetailLayer* detail_ = nullptr;
  std::shared_ptr<ContentFeed> feed_;
};

TEST_F(DetailTest, SelectingFasterThanItemsLoadNeverShowsAHalfBuiltLayout) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b", true);
  ContentItemPtr c = AddItem("c", true);
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  VsLayoutLayer* shown = detail_->current_layer();
  EXPECT_EQ(shown->GetParent(), detail_);
  EXPECT_EQ(shown->display_state(), DetailLayer::kFullScreenState);
  // A showing layout is centred.
  EXPECT_EQ(shown->GetFrame(), detail_->CenteredFrame(shown));

  log_->Clear();
  feeds_->SetSelectedItem(b);
  EXPECT_EQ(log_->OpsWithValues()[0], "LogSlideChange 0");
  EXPECT_EQ(log_->OpsWithValues()[1], "LogItemEvent 7");
  VsLayoutLayer* pending_b = detail_->pending_layer();
  ASSERT_NE(pending_b, nullptr);
  EXPECT_EQ(pending_b->GetParent(), nullptr) << "a pending layer is not drawn";
  for (int i = 0; i < 20; ++i) Step(0.05);
  feeds_->SetSelectedItem(c);
  EXPECT_EQ(detail_->pending_item(), c);
  OpenGate("b");
  for (int i = 0; i < 20; ++i) {
    pump_.Drain();
    Step(0.05);
    EXPECT_EQ(detail_->current_layer(), shown) << "only the newest selection may show";
  }
  OpenGate("c");
  ASSERT_TRUE(ShownAndSettled(c)) << State();
  EXPECT_EQ(detail_->previous_layer(), nullptr) << "the old one went after the cross-fade";
  EXPECT_FLOAT_EQ(detail_->current_layer()->GetOpacity(), 1.0f);
}

// Switched to at once while the wall has an item selected, the view loads
// that item then, not at the next selection.
TEST_F(DetailTest, ShownWithAnItemSelectedLoadsThatItemAtOnce) {
  AddItem("a");
  ContentItemPtr b = AddItem("b");
  feed_->SetCompleteRange();
  feeds_->SetFeed(feed_);
  feeds_->SetSelectedItem(b);
  testing_support::ShowDisplayAtOnce(controller_, false);
  EXPECT_EQ(detail_->pending_item(), b);
  ASSERT_TRUE(ShownAndSettled(b)) << State();
}

TEST_F(DetailTest, TheProgressBoxComesAfterAQuarterSecondWithTheBusyBar) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b", true);
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  feeds_->SetSelectedItem(b);
  Step(0.2);
  EXPECT_EQ(detail_->box_opacity().to, 0.0f) << "not yet after 0.2 s";
  Step(0.1);
  EXPECT_EQ(detail_->box_opacity().to, 1.0f);
  Step(1.0);
  EXPECT_EQ(detail_->box_opacity().GetCurrent(), 1.0f);
  // No measurable progress: the busy bar turns, and the window keeps
  // drawing.
  detail_->pending_layer()->SetProgressForTesting(-1.0f);
  Step(0.0);
  EXPECT_EQ(detail_->box_progress(), -1.0f);
  window_->Render();
  Step(0.1);
  EXPECT_TRUE(window_->NeedsRedraw());
  // The box over the dimmed view, left above the lower bar.
  window_->calls.clear();
  window_->Render();
  const TSRect box = detail_->GetBoxRect();
  EXPECT_EQ(box.origin.x, 12.0f);
  EXPECT_EQ(box.size, (TSSize{300, 25}));
  bool dimmed = false;
  bool boxed = false;
  for (const auto& call : window_->calls) {
    const TSRect rect = testing_support::QuadRect(call.quad);
    if (call.op == "fill" && rect.size == detail_->GetBounds().size) dimmed = true;
    if (call.op == "fill" && rect == box) boxed = true;
  }
  EXPECT_TRUE(dimmed);
  EXPECT_TRUE(boxed);
  // Shown at last: the box fades out.
  OpenGate("b");
  ASSERT_TRUE(ShownAndSettled(b)) << State();
  EXPECT_EQ(detail_->box_opacity().to, 0.0f);
  EXPECT_EQ(detail_->load_start_time(), 0.0);
}

// The busy bar's glow of each load starts at the left end, wherever the
// previous load's glow had got to.
TEST_F(DetailTest, EachLoadsBusyBarSweepsFromTheLeft) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b", true);
  ContentItemPtr c = AddItem("c", true);
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  // The glow: the one 60-wide picture inside the box.
  auto glow_x = [&]() -> std::optional<float> {
    window_->calls.clear();
    window_->Render();
    const TSRect box = detail_->GetBoxRect();
    for (const auto& call : window_->calls) {
      const TSRect rect = testing_support::QuadRect(call.quad);
      if (call.op != "fill" && rect.size.w == 60.0f && rect.origin.y >= box.origin.y &&
          rect.origin.y < box.origin.y + box.size.h) {
        return rect.origin.x;
      }
    }
    return std::nullopt;
  };
  feeds_->SetSelectedItem(b);
  Step(0.3);
  Step(1.0);
  ASSERT_EQ(detail_->box_opacity().GetCurrent(), 1.0f);
  detail_->pending_layer()->SetProgressForTesting(-1.0f);
  Step(0.0);
  const std::optional<float> start = glow_x();
  ASSERT_TRUE(start.has_value());
  Step(0.7);
  const std::optional<float> later = glow_x();
  ASSERT_TRUE(later.has_value());
  EXPECT_GT(*later, *start) << "the glow moves";

  feeds_->SetSelectedItem(c);
  Step(0.0);
  ASSERT_NE(detail_->pending_layer(), nullptr);
  detail_->pending_layer()->SetProgressForTesting(-1.0f);
  Step(0.0);
  ASSERT_EQ(detail_->box_opacity().GetCurrent(), 1.0f);
  EXPECT_EQ(glow_x(), start);
  OpenGate("b");
  OpenGate("c");
  ASSERT_TRUE(ShownAndSettled(c)) << State();
}

TEST_F(DetailTest, AFailingPendingItemEndsTheLoadingAndShowsTheFailure) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr bad = AddItem("bad", false, "failing");
  ContentItemPtr c = AddItem("c");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  feeds_->SetSelectedItem(bad);
  ASSERT_TRUE(FramesUntil([&] { return CurrentIs(bad); }, 0.1));
  EXPECT_EQ(detail_->current_layer()->phase(), VsLayoutLayer::kPhaseFailed);
  EXPECT_EQ(detail_->pending_layer(), nullptr);
  EXPECT_EQ(detail_->box_opacity().to, 0.0f);
  ASSERT_TRUE(FramesUntil([&] { return !detail_->cross_fade().IsRunning(); }, 0.1));
  // The not-found icon in the middle of the view.
  window_->calls.clear();
  window_->Render();
  const TSSize size = detail_->GetBounds().size;
  const TSRect icon{{std::round((size.w - 32) / 2), std::round((size.h - 32) / 2)}, {32, 32}};
  bool drawn = false;
  for (const auto& call : window_->calls) drawn |= testing_support::QuadRect(call.quad) == icon;
  EXPECT_TRUE(drawn);
  // Leaving a failed item goes at once.
  controller_->ShowWall();
  EXPECT_EQ(main_->content().GetTransitionState(), ContentLayer::kTransitionAnimating);
  Step(2.0);
  testing_support::ShowDisplayAtOnce(controller_, false);
  // A running slideshow skips it at once instead.
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  controller_->GetSlideshowController()->SetRunning(true);
  feeds_->SetSelectedItem(bad);
  ASSERT_TRUE(FramesUntil([&] { return Selected() == "c"; }, 0.05));
  EXPECT_TRUE(CurrentIs(a) || CurrentIs(c));
  controller_->GetSlideshowController()->SetRunning(false);
}

TEST_F(DetailTest, LeavingWaitsForTheDisplayToStartOrGoesAtOnce) {
  ContentItemPtr a = AddItem("a");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  // Displayed: at once.
  controller_->ShowWall();
  EXPECT_TRUE(LeavingForTheWall());
  EXPECT_EQ(main_->content().GetTransitionState(), ContentLayer::kTransitionAnimating);
  Step(2.0);
  controller_->ShowDetail();
  ASSERT_TRUE(FramesUntil([&] { return controller_->IsDetailShown() && CurrentIs(a); }, 0.5));
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  // Laid out again (not yet displayed): the departure waits for the show.
  detail_->current_layer()->SetActive(false);
  ASSERT_LE(detail_->current_layer()->phase(), VsLayoutLayer::kPhaseShowing);
  controller_->ShowWall();
  EXPECT_TRUE(detail_->continue_when_shown());
  EXPECT_EQ(main_->content().GetTransitionState(), ContentLayer::kTransitionLeaving);
  ASSERT_TRUE(FramesUntil(
      [&] { return main_->content().GetTransitionState() == ContentLayer::kTransitionAnimating; }));
  EXPECT_FALSE(detail_->continue_when_shown());
}

TEST_F(DetailTest, KeysStepTheSelectionToggleTheLockAndLeave) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  log_->Clear();
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyRight)));
  EXPECT_EQ(Selected(), "b");
  EXPECT_EQ(log_->OpsWithValues()[0], "SetSlideChangeMode 0");
  EXPECT_TRUE(controls_->next_button()->IsFading()) << "the next button flashes";
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyDown)));
  EXPECT_EQ(Selected(), "b") << "no wrap-around";
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyUp)));
  EXPECT_EQ(Selected(), "a");
  EXPECT_FALSE(detail_->OnKeyDown(Key(u'x')));

  // Option-Esc hides and locks the toolbars, and again shows them; the view
  // stays.
  HudLayer& hud = main_->hud();
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyEscape, kModOption)));
  EXPECT_TRUE(hud.AreToolbarsLocked());
  EXPECT_TRUE(hud.AreToolbarsHidden());
  EXPECT_TRUE(controller_->IsDetailShown());
  EXPECT_FALSE(LeavingForTheWall());
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyEscape, kModOption)));
  EXPECT_FALSE(hud.AreToolbarsLocked());
  EXPECT_FALSE(hud.AreToolbarsHidden());

  // Space plays and pauses.
  SlideshowController* slideshow = controller_->GetSlideshowController();
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeySpace)));
  EXPECT_TRUE(slideshow->IsRunning());
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeySpace)));
  EXPECT_FALSE(slideshow->IsRunning());

  // Esc leaves for the wall.
  log_->Clear();
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyEscape)));
  EXPECT_TRUE(LeavingForTheWall());
  EXPECT_EQ(log_->OpsWithValues()[0], "SetViewChangeMode 8");
}

TEST_F(DetailTest, ASingleClickDoesNothingADoubleClickReturnsToTheWall) {
  ContentItemPtr a = AddItem("a");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  log_->Clear();
  EXPECT_TRUE(detail_->OnMouseDown(Click(1)));
  EXPECT_FALSE(LeavingForTheWall());
  EXPECT_TRUE(log_->entries().empty());
  EXPECT_TRUE(detail_->OnMouseDown(Click(2)));
  EXPECT_TRUE(LeavingForTheWall());
  EXPECT_EQ(log_->OpsWithValues()[0], "SetViewChangeMode 0");
}

TEST_F(DetailTest, KeysReachInteractiveModeOnlyForAnInteractiveLayout) {
  ContentItemPtr plain = AddItem("plain");
  ContentItemPtr game = AddItem("game", false, "interactive");
  ShowFeed();
  InteractiveModeMgr* mode = controller_->GetInteractiveModeMgr();
  feeds_->SetSelectedItem(plain);
  ASSERT_TRUE(ShownAndSettled(plain)) << State();
  EXPECT_FALSE(detail_->OnKeyDown(Key(u'a')));
  EXPECT_FALSE(mode->IsInteractive());

  feeds_->SetSelectedItem(game);
  ASSERT_TRUE(ShownAndSettled(game)) << State();
  ASSERT_TRUE(detail_->current_layer()->IsLayoutInteractive());
  // The idle count runs for an interactive layout.
  EXPECT_NE(mode->idle_since(), 0.0);
  // A letter starts the mode; the view then hears the window's keys.
  EXPECT_FALSE(detail_->OnKeyDown(Key(u'a')));
  EXPECT_TRUE(mode->IsInteractive());
  EXPECT_TRUE(detail_->listening());
  // Now every key belongs to the media: an arrow does not step.
  EXPECT_TRUE(detail_->OnKeyDown(Key(kKeyRight)));
  EXPECT_EQ(Selected(), "game");
  // Keys the window dispatches reach the view once, not twice: Esc ends
  // the mode (a second delivery would start nothing, but is counted here).
  window_->DispatchKey(kKeyEscape, true, false, 0);
  EXPECT_FALSE(mode->IsInteractive());
  EXPECT_FALSE(detail_->listening());
  EXPECT_TRUE(controller_->IsDetailShown());
}

TEST_F(DetailTest, TheLayoutLayerIsCarriedBothWays) {
  ContentItemPtr a = AddItem("a");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  VsLayoutLayer* layer = detail_->current_layer();
  EXPECT_EQ(detail_->GetTransitionLayer(), layer);
  // Handed out: no longer the view's, no listener, fully opaque.
  VsLayoutLayer* carried = nullptr;
  TSRect frame;
  detail_->TakeTransitionLayer(carried, frame);
  EXPECT_EQ(carried, layer);
  EXPECT_EQ(detail_->current_layer(), nullptr);
  EXPECT_EQ(carried->listener(), nullptr);
  EXPECT_EQ(carried->GetOpacity(), 1.0f);
  EXPECT_EQ(frame, carried->GetFrame());
  // And taken back: the view's child and listener again.
  TSRect target;
  detail_->PlaceTransitionLayer(carried, target);
  EXPECT_EQ(target, detail_->CenteredFrame(carried));
  EXPECT_EQ(detail_->box_opacity().GetCurrent(), 0.0f);
  log_->Clear();
  detail_->AdoptTransitionLayer(carried);
  EXPECT_EQ(carried, nullptr);
  EXPECT_EQ(detail_->current_layer(), layer);
  EXPECT_EQ(layer->listener(), detail_);
  EXPECT_EQ(layer->GetParent(), detail_);
  EXPECT_EQ(
      log_->OpsWithValues(),
      (std::vector<std::string>{"SetSlideChangeMode 6", "LogSlideChange 0", "LogItemEvent 7"}));
}

TEST_F(DetailTest, ASidewaysDragTakesTheItemOutAndTheWheelSteps) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b");
  ShowFeed();
  feeds_->SetSelectedItem(a);
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  WindowEvent wheel;
  wheel.type = WindowEvent::kScrollWheel;
  wheel.delta = TSPoint{0, -5};
  EXPECT_TRUE(detail_->OnScrollWheel(wheel));
  EXPECT_EQ(Selected(), "b");
  WindowEvent drag;
  drag.type = WindowEvent::kMouseMove;
  drag.dragDelta = TSPoint{-10.0f / window_->GetState().devicePixelRatio, 0};
  detail_->OnMouseDrag(drag);
  EXPECT_EQ(window_->GetState().active, &main_->drag_pane());
}

TEST_F(DetailTest, TheSlideshowWaitsUntilTheItemOnScreenIsComplete) {
  ContentItemPtr a = AddItem("a");
  ContentItemPtr b = AddItem("b", true);
  ShowFeed();
  SlideshowController* slideshow = controller_->GetSlideshowController();
  feeds_->SetSelectedItem(a);
  EXPECT_FALSE(slideshow->can_advance());
  ASSERT_TRUE(ShownAndSettled(a)) << State();
  ASSERT_TRUE(FramesUntil([&] { return slideshow->can_advance(); }));
  feeds_->SetSelectedItem(b);
  EXPECT_FALSE(slideshow->can_advance());
  // A stalled item is skipped after 10 s, by a running slideshow only.
  detail_->pending_layer()->SetProgressForTesting(0.5f);
  Step(0.0);
  Step(11.0);
  EXPECT_EQ(Selected(), "b");
  slideshow->SetRunning(true);
  Step(0.0);
  Step(11.0);
  EXPECT_EQ(Selected(), "a") << "wrapped round to the first item";
  slideshow->SetRunning(false);
}

}  // namespace
}  // namespace tesselo
