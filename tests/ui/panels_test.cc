// The status, notification and failure panels: their sizes and timing on a
// stepped main-loop clock, and what they ask of the window's controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ui/fail_panel.h"
#include "core/ui/notification_panel.h"
#include "core/ui/status_panel.h"
#include "render/test_fonts.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::FakeToolkitOwner;
using testing_support::PixelWindowDriver;

// The owner also notes whether the failure panel was still shown when it
// was asked to move the feed.
class OrderedOwner : public FakeToolkitOwner {
 public:
  void GoBack() override {
    shownAtCall.push_back(panel != nullptr && panel->IsShown());
    FakeToolkitOwner::GoBack();
  }
  void ReloadFeed() override {
    shownAtCall.push_back(panel != nullptr && panel->IsShown());
    FakeToolkitOwner::ReloadFeed();
  }
  PanelLayer* panel = nullptr;
  std::vector<bool> shownAtCall;
};

class PanelsTest : public ::testing::Test, protected PixelWindowDriver {
 protected:
  PanelsTest() {
    test_fonts::InstallWidgetFonts();
    for (const char* name : {"icon.notfound", "icon.loading", "icon.search", "icon.servererr",
                             "icon.sentmail", "icon.loggedin", "icon.close", "icon.close.dn"}) {
      atlas_.Add(name, {24, 20});
    }
    atlas_.Add("status.panel.bg", {40, 40});
    atlas_.Add("button.up", {20, 24});
    atlas_.Add("button.down", {20, 24});
  }

  // Steps the loop's clock and runs what became due.
  void Pass(double seconds) {
    clock_ += seconds;
    loop_.RunOnce(0);
  }
  // A frame `seconds` later: fades, updates and layout.
  void Frame(double seconds) { Advance(seconds); }

  double clock_ = 0.0;
  MainLoopLinux loop_{[this] { return clock_; }};
  FakeAtlas atlas_;
  OrderedOwner owner_;
};

TEST_F(PanelsTest, StatusQueryIsCutAfter24Characters) {
  struct Case {
    size_t length;
    string16 expected;
  };
  const std::vector<Case> cases = {
      {0, u""},
      {24, string16(24, u'q')},
      {25, string16(21, u'q') + u"..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(StatusPanel::ShortenQuery(string16(c.length, u'q')), c.expected);
  }
}

TEST_F(PanelsTest, StatusBusyBarGrowsTheStrip) {
  StatusPanel panel(&owner_);
  root_.AddChild(&panel);
  EXPECT_EQ(panel.GetAnchorPoint(), (TSPoint{0.5f, 0.0f}));
  // Hidden: the bar shows at full height at once.
  panel.ShowLoading();
  EXPECT_EQ(panel.display(), StatusPanel::kDisplayLoading);
  Frame(0.0);
  EXPECT_EQ(panel.GetBounds(), (TSRect{{0, 0}, {686, 76}}));

  // Shown and quiet, then loading: 58 growing to 76 over 0.5 s.
  StatusPanel quiet(&owner_);
  root_.AddChild(&quiet);
  quiet.ShowNoItemsInFeed();
  Frame(0.0);
  EXPECT_EQ(quiet.GetBounds().size.h, 58.0f);
  quiet.ShowLoading();
  Frame(0.0);
  EXPECT_EQ(quiet.GetBounds().size.h, 58.0f);
  Frame(0.25);
  EXPECT_GT(quiet.GetBounds().size.h, 58.0f);
  EXPECT_LT(quiet.GetBounds().size.h, 76.0f);
  Frame(0.3);
  EXPECT_EQ(quiet.GetBounds().size.h, 76.0f);
  // The icon 23 from the left, the cancel button 31 from the right edge.
  EXPECT_EQ(quiet.icon()->GetPosition().x, 23.0f);
  EXPECT_EQ(quiet.cancel_button()->GetFrame(), (TSRect{{655, 4}, {24, 24}}));
  // The strip itself is never hit.
  EXPECT_FALSE(quiet.ContainsPoint({10, 10}));
}

TEST_F(PanelsTest, StatusCancelHidesAndGoesBack) {
  StatusPanel panel(&owner_);
  owner_.panel = &panel;
  root_.AddChild(&panel);
  panel.ShowNoSearchResults();
  panel.cancel_button()->Click(true);
  EXPECT_FALSE(panel.IsShown());
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"back"}));
  EXPECT_EQ(owner_.shownAtCall, (std::vector<bool>{false}));
  // Out of a window there is nothing to go back in.
  StatusPanel alone(&owner_);
  alone.ShowLoading();
  alone.OnCancelClicked();
  EXPECT_EQ(owner_.calls.size(), 1u);
}

TEST_F(PanelsTest, NotificationHidesAfterItsInterval) {
  struct Case {
    const char* name;
    double seconds;
    std::function<void(NotificationPanel*)> show;
  };
  const std::vector<Case> cases = {
      {"message", 5.0, [](NotificationPanel* p) { p->ShowMessage(u"Server error", UIPart()); }},
      {"sent", 3.0,
       [](NotificationPanel* p) {
         p->ShowMessageSent({30, 40});
       }},
      {"logged in", 3.0, [](NotificationPanel* p) { p->ShowLoggedIn(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationPanel panel(&owner_);
    root_.AddChild(&panel);
    c.show(&panel);
    EXPECT_TRUE(panel.IsShown());
    Pass(c.seconds - 0.1);
    EXPECT_TRUE(panel.IsShown());
    Pass(0.1);
    EXPECT_FALSE(panel.IsShown());
    // The fade-out takes 0.25 s, then the panel is hidden.
    Frame(0.3);
    EXPECT_TRUE(panel.IsHidden());
  }
}

TEST_F(PanelsTest, NotificationCentresUnlessPlaced) {
  NotificationPanel panel(&owner_);
  root_.AddChild(&panel);
  panel.ShowMessageSent({30, 40});
  panel.Layout();
  EXPECT_EQ(panel.GetPosition(), (TSPoint{30, 40}));
  panel.ShowMessage(u"Could not load the layout", UIPart(std::string("icon.servererr")));
  panel.Layout();
  const TSSize size = panel.GetBounds().size;
  EXPECT_EQ(panel.GetPosition(), (TSPoint{std::round((kWidth - size.w) / 2), 60}));
  // Icon, gaps and the one text piece make the width.
  ASSERT_EQ(panel.pieces().size(), 1u);
  EXPECT_EQ(size.w, 10 + 24 + panel.pieces()[0]->GetBounds().size.w + 5 + 36);
  // An empty message still has its (empty) piece.
  panel.ShowMessage(u"", UIPart(std::string("icon.servererr")));
  panel.Layout();
  EXPECT_EQ(panel.GetBounds().size.w, 10 + 24 + 5 + 36);

  // The logged-in notice stands where the login panel does.
  Layer2D login;
  login.SetPosition({8, 56});
  panel.set_login_panel(&login);
  panel.ShowLoggedIn();
  panel.Layout();
  EXPECT_EQ(panel.GetPosition(), (TSPoint{8, 56}));
}

TEST_F(PanelsTest, NotificationDeleteLaterStopsAtOnceAndDeletesNextTurn) {
  auto* panel = new NotificationPanel(&owner_);
  root_.AddChild(panel);
  panel->ShowMessage(u"Bye", UIPart());
  panel->DeleteLater();
  EXPECT_EQ(panel->hide_timer(), nullptr);
  ASSERT_EQ(root_.GetChildren().size(), 1u);
  Pass(0.0);
  EXPECT_TRUE(root_.GetChildren().empty());
}

TEST_F(PanelsTest, FailPanelFollowsFeedEventsAndHidesFirst) {
  FailPanel panel(&owner_, nullptr);
  owner_.panel = &panel;
  root_.AddChild(&panel);
  EXPECT_EQ(panel.style(), PanelLayer::kPanelStylePopup);
  // Hidden: a feed change changes nothing.
  owner_.feedChanged.emit();
  EXPECT_TRUE(panel.IsHidden());
  EXPECT_EQ(panel.GetOpacity(), 0.0f);
  panel.Show();
  Frame(0.3);
  EXPECT_EQ(panel.GetOpacity(), 1.0f);
  owner_.feedChanged.emit();
  EXPECT_FALSE(panel.IsShown());

  panel.Show();
  panel.retry_button()->Click(true);
  panel.Show();
  panel.cancel_button()->Click(true);
  EXPECT_EQ(owner_.calls, (std::vector<std::string>{"reload", "back"}));
  EXPECT_EQ(owner_.shownAtCall, (std::vector<bool>{false, false}));

  // Labels as the text table gives them (no table is loaded here).
  panel.retry_button()->SetText(u"Retry");
  panel.cancel_button()->SetText(u"Cancel");
  // A wide, tall message: the buttons under it, the cancel button's right
  // edge at icon + message + 22, retry 7 to its left.
  panel.message_layer()->SetImage(FakeAtlas::MakePart({300, 40}));
  panel.Layout();
  TSRect cancel = panel.cancel_button()->GetFrame();
  TSRect retry = panel.retry_button()->GetFrame();
  EXPECT_EQ(cancel.origin.y, 40 + 24.0f);
  EXPECT_EQ(cancel.origin.x + cancel.size.w, 24 + 300 + 22.0f);
  EXPECT_EQ(retry.origin.x + retry.size.w, cancel.origin.x - 7);
  EXPECT_EQ(panel.GetBounds().size, (TSSize{24 + 300 + 34.0f, 40 + 24 + cancel.size.h + 12}));
  // The empty message it always has: the buttons stay below the icon and
  // inside the panel.
  panel.message_layer()->SetImage(UIPart());
  panel.Layout();
  cancel = panel.cancel_button()->GetFrame();
  retry = panel.retry_button()->GetFrame();
  EXPECT_EQ(cancel.origin.y, 20 + 24.0f);
  EXPECT_EQ(retry.origin.x, 12.0f);
  EXPECT_EQ(cancel.origin.x + cancel.size.w, panel.GetBounds().size.w - 12);
}

}  // namespace
}  // namespace tesselo
