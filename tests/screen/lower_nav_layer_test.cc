// The lower toolbar: its height and cross-fade through the switch to the
// detail view, the right-hand buttons, the mode button, the login button's
// states and tooltips, the login panel's place, the layout buttons and the
// service pages it opens.
#include "core/ui/screen/lower_nav_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/trusted_url.h"
#include "core/store/contact.h"
#include "core/store/login_store.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/wall_scroller.h"
#include "screen/nav_bar_test_support.h"

namespace tesselo {
namespace {

using testing_support::NavBarTest;
using testing_support::SetPreference;
using testing_support::ShowDisplayAtOnce;
using testing_support::SystemProperty;

// Tests the bar in the window that NavBarTest sets up, driving time by hand with Step. What the
// tests here change in process-wide objects, such as settings, trusted hosts and the contact id,
// is undone in TearDown.
class LowerNavLayerTest : public NavBarTest {
 protected:
  // Runs after every test, also those that set none of these values. The base class is torn down
  // last, after the shared values have been put back.
  void TearDown() override {
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServicePreferences");
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceHelp");
    ResetTrustedHostsForTesting();
    LoginManager::Instance()->set_self_contact_id(0);
    NavBarTest::TearDown();
  }
  // The content layer switches to the detail view (or the wall) at once;
  // the bar starts its own animation from the frame time now.
  void SwitchTo(bool wall) {
    ShowDisplayAtOnce(controller_, wall);
    // A step of no length runs one frame without moving time on, so the animation starts at
    // fraction 0 and later steps count from there.
    Step(0.0);
  }
  // The layers that fade out on the way to the detail view. The mode and full-screen buttons are
  // left out because both views use them.
  std::vector<Layer*> WallGroup() {
    return {lower_->login_button(), lower_->prefs_button(), lower_->help_button(),
            lower_->wall_scroller(), lower_->logo_button()};
  }
  // Logged in as a user of a real account (not anonymous).
  void LogInAsUser() {
    // The login goes in before the state is set, because SetState alone already updates the
    // button. The bar then finds the user's login and not an earlier one.
    LoginStore login;
    login.anonymous_ = false;
    LoginManager::Instance()->set_login_for_testing(login);
    LoginManager::Instance()->SetState(u"Logged In");
  }
};

TEST_F(LowerNavLayerTest, SetsItsSystemPropertiesAndStartsOnTheWall) {
  EXPECT_EQ(SystemProperty(u"sys.fullscreen-lower-toolbar-height"), "101");
  EXPECT_EQ(SystemProperty(u"sys.wall-lower-toolbar-height"), "43");
  // The argument picks the view: true gives the height for the detail view, false the one for the
  // wall.
  EXPECT_EQ(LowerNavLayer::GetHeight(true), 101.0f);
  EXPECT_EQ(LowerNavLayer::GetHeight(false), 43.0f);
  // The window is 1200 by 600, so a bar 43 high has its top at 557.
  EXPECT_EQ(lower_->GetFrame(), (TSRect{{0, 600 - 43}, {1200, 43}}));
  // The target is the view the button leads to, not the one on show. On the wall it is therefore
  // the detail layer.
  EXPECT_EQ(lower_->mode_target(), main_->content().GetDetailLayer());
  EXPECT_EQ(lower_->mode_button()->up_part(), UIPart(std::string("ln.slideshow")));
  EXPECT_EQ(lower_->mode_button()->GetTooltip(), Localize("tooltip.goto-full-screen-mode"));
  EXPECT_EQ(lower_->background_part(), UIPart(std::string("ln.bg")));
  EXPECT_EQ(lower_->full_screen_button()->GetTooltip(), Localize("tooltip.maximize"));
  EXPECT_EQ(lower_->login_button()->GetTooltip(), Localize("tooltip.login-to-vistrama"));
}

TEST_F(LowerNavLayerTest, TheRightButtonsRunLeftwardsFromEightPixelsInsideTheEdge) {
  // The order matters: each button is placed against the one before it in this list.
  const std::vector<Button*> right_to_left = {lower_->full_screen_button(), lower_->mode_button(),
                                              lower_->help_button(), lower_->prefs_button(),
                                              lower_->login_button()};
  float right = 1200 - 8;
  for (Button* button : right_to_left) {
    const TSRect frame = button->GetFrame();
    EXPECT_EQ(frame.origin.x + frame.size.w, right);
    // m = round(43 / 2) = 22; 22 - 28 / 2.
    EXPECT_EQ(frame.origin.y, 8.0f);
    // The next button must end exactly where this one begins, so the row has no gaps. Starting
    // from 1192, an error in one width would shift all buttons to its left.
    right = frame.origin.x;
  }
  // The scroller sits in the middle, the logo at the left edge.
  const TSRect scroller = lower_->wall_scroller()->GetFrame();
  // Centred both ways: (1200 - 192) / 2 = 504 across, and 22 - 24 / 2 = 10 down, with the same
  // rounded middle of 22 as the buttons.
  EXPECT_EQ(scroller, (TSRect{{504, 10}, {192, 24}}));
  // The logo starts two pixels beyond the window's left edge.
  EXPECT_EQ(lower_->logo_button()->GetPosition(), (TSPoint{-2, 8}));
  // The thumb strip spans from the detail controls to the mode button.
  const TSRect controls = lower_->detail_controls()->GetFrame();
  const float controls_right = controls.origin.x + controls.size.w;
  EXPECT_EQ(lower_->thumbstrip()->GetFrame().origin.x, controls_right);
  // The strip takes whatever width is left between its neighbours, so it depends on both of them
  // being placed first.
  EXPECT_EQ(lower_->thumbstrip()->GetFrame().size.w,
            lower_->mode_button()->GetFrame().origin.x - controls_right);
}

// Pictures, tooltip and target change at once when the switch starts, and are checked before any
// time passes. Height and opacity follow over half a second.
TEST_F(LowerNavLayerTest, TheSwitchGrowsTheBarAndCrossFadesTheGroups) {
  SwitchTo(false);
  EXPECT_EQ(lower_->mode_target(), main_->content().GetWallLayer());
  EXPECT_EQ(lower_->mode_button()->up_part(), UIPart(std::string("ln.mode.wall")));
  EXPECT_EQ(lower_->mode_button()->GetTooltip(), Localize("tooltip.goto-wall-mode"));
  EXPECT_EQ(lower_->background_part(), UIPart(std::string("ln.detail.bg")));
  EXPECT_EQ(lower_->full_screen_button()->up_part(), UIPart(std::string("ln.detail.fs")));

  struct Sample {
    double seconds;  // After the start of the switch.
    float fraction;  // 0.5 - 0.5 cos(pi t / 0.5)
  };
  // The start, middle and end of the curve. At 0.25 s the cosine of pi / 2 is 0, which gives 0.5
  // and a height of 43 + 58 * 0.5 = 72; the 58 is 101 - 43.
  const Sample samples[] = {{0.0, 0.0f}, {0.25, 0.5f}, {0.5, 1.0f}};
  double at = 0.0;
  std::vector<float> heights;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.seconds);
    // Step takes the time since the last frame while the samples count from the start, so the
    // difference is passed: 0, 0.25 and 0.25.
    Step(s.seconds - at);
    at = s.seconds;
    EXPECT_NEAR(lower_->applied_fraction(), s.fraction, 2e-3f);
    EXPECT_NEAR(lower_->GetBounds().size.h, 43 + 58 * s.fraction, 0.2f);
    // The HUD keeps the bar on the window's bottom edge.
    const TSRect frame = lower_->GetFrame();
    // As the bar grows its top must rise by the same amount. At half way it is 72 high and its top
    // is at 528.
    EXPECT_NEAR(frame.origin.y + frame.size.h, 600.0f, 1e-3f);
    for (Layer* layer : WallGroup()) EXPECT_NEAR(layer->GetOpacity(), 1 - s.fraction, 2e-3f);
    EXPECT_NEAR(lower_->detail_controls()->GetOpacity(), s.fraction, 2e-3f);
    EXPECT_NEAR(lower_->thumbstrip()->GetOpacity(), s.fraction, 2e-3f);
  }
  // Compared exactly, unlike the samples: the finished animation must land on the full height and
  // not just near it.
  EXPECT_EQ(lower_->GetBounds().size.h, 101.0f);

  // And back to the wall.
  SwitchTo(true);
  Step(0.5);
  EXPECT_EQ(lower_->GetBounds().size.h, 43.0f);
  EXPECT_EQ(lower_->background_part(), UIPart(std::string("ln.bg")));
}

// Without a display there is nothing to switch to, so the button loses its target, picture, size
// and tooltip together. An empty size also leaves no area to press.
TEST_F(LowerNavLayerTest, NoDisplayEmptiesTheModeButton) {
  lower_->OnDisplayChanged(nullptr);
  EXPECT_EQ(lower_->mode_target(), nullptr);
  EXPECT_EQ(lower_->mode_button()->up_part().bitmap, nullptr);
  EXPECT_EQ(lower_->mode_button()->GetBounds().size, (TSSize{0, 0}));
  EXPECT_TRUE(lower_->mode_button()->GetTooltip().empty());
}

// The picture depends on two things, the view and whether the window is full screen, which makes
// four combinations. Changing either one must update it, so the test switches views while in full
// screen and then leaves full screen in the detail view.
TEST_F(LowerNavLayerTest, FullScreenSwapsTheButtonByTheView) {
  controller_->ToggleFullScreen();
  EXPECT_TRUE(lower_->IsFullScreen());
  EXPECT_EQ(lower_->full_screen_button()->up_part(), UIPart(std::string("ln.wall.tab")));
  EXPECT_EQ(lower_->full_screen_button()->GetTooltip(), Localize("tooltip.restore"));
  SwitchTo(false);
  EXPECT_EQ(lower_->full_screen_button()->up_part(), UIPart(std::string("ln.detail.tab")));
  // The button itself toggles back, and logs its press.
  log_->Clear();
  lower_->full_screen_button()->Click(true);
  EXPECT_FALSE(controller_->full_screen_flag());
  EXPECT_EQ(lower_->full_screen_button()->up_part(), UIPart(std::string("ln.detail.fs")));
  // Leaving full screen is logged as a restore, under a constant named for the upper bar although
  // the button sits in the lower one.
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavRestore), 1);
}

TEST_F(LowerNavLayerTest, TheModeButtonSelectsTheCentreCellAndOpensIt) {
  SetPreference(WallLayer::kRowsKey, u"3");
  auto feed = MakeTestFeed(std::vector<int>(300, 0));
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  Settle();
  // Scrolls far from the start so that the centre cell is not simply the feed's first item. The
  // wanted position goes through RubberBand first, and the height is kept.
  wall_->set_scroll_target(TSPoint{wall_->RubberBand(false, 9000.0f), wall_->scroll_target().y});
  Settle();
  // Read before the click, because the click changes the selection and may start the change of
  // view.
  const ContentItemPtr centre = wall_->GetCenterItem();
  ASSERT_NE(centre, nullptr);
  // Nothing may be selected yet, otherwise the test could not show that the button itself picks
  // the centre item.
  ASSERT_EQ(feeds_->GetSelectedItem(), nullptr);
  log_->Clear();
  lower_->mode_button()->Click(true);
  EXPECT_EQ(feeds_->GetSelectedItem(), centre);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonLowerNavSwitchViewMode), 1);
  EXPECT_EQ(CountLogged("SetViewChangeMode",
                        UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeViewModeButton),
            1);
  // The wall starts leaving for the detail view; it waits for the selected
  // layout, which this window's layouts never give.
  EXPECT_TRUE(controller_->IsDetailShown() || wall_->interactive());
}

// With an ad selected, the button opens the ad's link through the host and leaves the wall on
// show, where another item would lead to the detail view.
TEST_F(LowerNavLayerTest, TheModeButtonOnAnAdFollowsItsLink) {
  auto feed = MakeTestFeed({0, 1, 0});
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  Settle();
  const ContentItemPtr ad = feed->items()[1];
  ad->link_ = u"https://ads.example/landing";
  feeds_->SetSelectedItem(ad);
  // Makes sure that the wall has taken over the selection before the click. Without it a failure
  // below could come from the setup.
  ASSERT_EQ(wall_->selected_cell()->item(), ad);
  host_.opened.clear();
  lower_->mode_button()->Click(true);
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_EQ(host_.opened[0].url, ad->link_);
  EXPECT_FALSE(controller_->IsDetailShown());
}

TEST_F(LowerNavLayerTest, TheModeButtonInTheDetailViewShowsTheWall) {
  SwitchTo(false);
  lower_->mode_button()->Click(true);
  // Either result will do: the wall is fully shown, or the content has at least left the detail
  // layer.
  EXPECT_TRUE(controller_->IsWallShown() ||
              main_->content().GetCurrentDisplay() != main_->content().GetDetailLayer());
}

// Only "Authorizing" disables the button. All four states keep the login picture, so the tooltip
// and the enabled flag tell them apart.
TEST_F(LowerNavLayerTest, LoginStatesSetTheButtonByTheTable) {
  struct Case {
    const char16* state;
    bool enabled;
    const char* tooltip;
  };
  const Case cases[] = {
      {u"Authorizing", false, "tooltip.attempting-login"},
      {u"Creating Anonymous Account", true, "tooltip.creating-anonymous-account"},
      {u"Login Failed", true, "tooltip.login-to-vistrama"},
      {u"Not Logged In", true, "tooltip.login-to-vistrama"},
  };
  Button* login = lower_->login_button();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.state));
    LoginManager::Instance()->SetState(c.state);
    EXPECT_EQ(login->enabled(), c.enabled);
    EXPECT_EQ(login->GetTooltip(), Localize(c.tooltip));
    EXPECT_EQ(login->up_part(), UIPart(std::string("ln.login")));
  }
  // A state outside the table leaves the button as it was.
  LoginManager::Instance()->SetState(u"Authorizing");
  // The state before this one disabled the button, while the loop's last row had left it enabled.
  // A fallback to the "Not Logged In" look would therefore show up.
  LoginManager::Instance()->SetState(u"Somewhere Else");
  EXPECT_FALSE(login->enabled());
  EXPECT_EQ(login->GetTooltip(), Localize("tooltip.attempting-login"));
}

// Tries two ways in. Click called directly must find nothing to do while a login is under way, and
// a real mouse press must be stopped by the disabled button. Neither login nor logout may be
// logged, and the panel stays hidden.
TEST_F(LowerNavLayerTest, WhileAuthorizingAClickDoesNothing) {
  LoginManager::Instance()->SetState(u"Authorizing");
  log_->Clear();
  lower_->login_button()->Click(true);
  // Pressed by the mouse: a disabled button does not click.
  const TSRect frame = lower_->login_button()->GetWindowRect();
  const TSPoint at = Camera(frame.origin.x + 5, frame.origin.y + 5);
  // Press and release happen at the same point inside the button, which would make a full click if
  // it were enabled.
  window_->DispatchMouseButton(0, true, 1, at, 0);
  window_->DispatchMouseButton(0, false, 1, at, 0);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavLogin), 0);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavLogout), 0);
  EXPECT_TRUE(controller_->GetPanelContainer()->GetLoginPanel()->IsHidden());
}

TEST_F(LowerNavLayerTest, LoggedInShowsLogoutWithTheUsersName) {
  LogInAsUser();
  Button* login = lower_->login_button();
  EXPECT_TRUE(lower_->logged_in());
  EXPECT_EQ(login->up_part(), UIPart(std::string("ln.logout")));
  EXPECT_EQ(login->GetTooltip(), Localize("tooltip.logout"));
  // Names reach the tooltip one line long and bounded.
  struct Case {
    string16 name;
    string16 shown;
  };
  // Each control character becomes one space, so the newline, 0x7F and the final 0x01 give "Ada
  // Love lace " with its trailing space kept. The name of 10000 units is cut to kMaxDisplayName.
  const Case cases[] = {
      {u"Ada Lovelace", u"Ada Lovelace"},
      {u"Ada\nLove\x7F"
       u"lace\x01",
       u"Ada Love lace "},
      {string16(10000, u'x'), string16(LowerNavLayer::kMaxDisplayName, u'x')},
  };
  ContactManager* contacts = ContactManager::Instance();
  contacts->AddSelfContact(40);
  const uint64_t self = contacts->GetLocalId(40);
  ASSERT_NE(contacts->Get(self), nullptr);
  // Takes the local id that GetLocalId returned, not the 40 the contact was added with.
  LoginManager::Instance()->set_self_contact_id(self);
  for (const Case& c : cases) {
    contacts->Get(self)->firstname_ = c.name;
    // The name is changed directly in the contact, so the bar has to be told by hand. An empty
    // list of changes must still refresh the tooltip.
    lower_->OnContactsChanged({});
    EXPECT_EQ(login->GetTooltip(), Localize("tooltip.logout-specific", c.shown));
  }
}

TEST_F(LowerNavLayerTest, ALoggedOutClickOpensTheLoginPanelAboveTheBarsRightEnd) {
  LoginManager::Instance()->SetState(u"Not Logged In");
  log_->Clear();
  lower_->login_button()->Click(true);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavLogin), 1);
  PanelContainer* panels = controller_->GetPanelContainer();
  const TSSize size = panels->GetAccountPanelSize();
  PanelLayer* shown = panels->GetLoginPanel();
  ASSERT_FALSE(shown->IsHidden());
  // The panel's right edge is 10 pixels inside the window's, and its bottom is 10 above the bar,
  // whose top is at 557. Both follow from the panel's size, so they hold if that size changes.
  EXPECT_EQ(shown->GetPosition(), (TSPoint{1200 - size.w - 10, 557 - 10 - size.h}));
}

TEST_F(LowerNavLayerTest, ALoggedInClickLogsOut) {
  LogInAsUser();
  log_->Clear();
  lower_->login_button()->Click(true);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavLogout), 1);
  // The logout must be complete when Click returns, since no frame is stepped before these checks.
  EXPECT_FALSE(LoginManager::Instance()->IsLoggedIn(true));
  EXPECT_FALSE(lower_->logged_in());
  EXPECT_EQ(lower_->login_button()->up_part(), UIPart(std::string("ln.login")));
}

// Buttons are made strictly in order. An index below the count returns the existing button, an
// index equal to the count makes one, and a larger or negative index gives null and makes nothing.
TEST_F(LowerNavLayerTest, GetButtonMakesOnlyTheNextButton) {
  EXPECT_EQ(lower_->GetButton(1), nullptr);
  EXPECT_EQ(lower_->layout_button_count(), 0u);
  Button* first = lower_->GetButton(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParent(), lower_);
  EXPECT_EQ(lower_->layout_button_count(), 1u);
  EXPECT_EQ(lower_->GetButton(0), first);
  EXPECT_EQ(lower_->layout_button_count(), 1u);
  EXPECT_EQ(lower_->GetButton(5), nullptr);
  EXPECT_EQ(lower_->GetButton(-1), nullptr);
  EXPECT_NE(lower_->GetButton(1), nullptr);
  EXPECT_EQ(lower_->layout_button_count(), 2u);
  lower_->ClearButtons();
  EXPECT_EQ(lower_->layout_button_count(), 0u);
}

// The same bar serves all rows while the settings change under it, so the addresses must be read
// at the click. Each click is logged even when its page is refused.
TEST_F(LowerNavLayerTest, ServicePagesOpenOnlyFromTheVendorsSites) {
  SetTrustedHostsForTesting({u"vendor.example"}, {});
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"https://www.vendor.example/prefs", true},
      {"", false},
      {"https://evil.example/prefs", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServicePreferences", Utf8ToUtf16(c.url));
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceHelp", Utf8ToUtf16(c.url));
    // Emptied for each row, because the counts below are exact and pages opened for an earlier row
    // would be added to them.
    host_.opened.clear();
    revealer_.revealed.clear();
    log_->Clear();
    lower_->prefs_button()->Click(true);
    lower_->help_button()->Click(true);
    EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavPrefs), 1);
    EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonLowerNavHelp), 1);
    // A file address must not reach the file manager either, so being refused by the browser is
    // not enough.
    EXPECT_TRUE(revealer_.revealed.empty());
    // Two pages, one for each button, or none at all. The expectation is the same for both because
    // each row gives them the same address.
    ASSERT_EQ(host_.opened.size(), c.opens ? 2u : 0u);
    for (const auto& opened : host_.opened) EXPECT_EQ(opened.url, Utf8ToUtf16(c.url));
  }
}

TEST_F(LowerNavLayerTest, TheLogoShowsTheAboutPanel) {
  log_->Clear();
  lower_->logo_button()->Click(true);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonLowerNavWallVistramaLogo), 1);
  // The about panel is the one that GetAdPanel returns.
  EXPECT_TRUE(controller_->GetAdPanel()->shown());
}

}  // namespace
}  // namespace tesselo
