/*
 * Runs the bar at the bottom of the window, which has two faces: one for the wall, with login,
 * preferences, help, the scroller and the logo, and one for the detail view, with its controls and
 * the thumbstrip. One animated fraction, 0 for the wall and 1 for the detail view, sets the bar's
 * height and fades the two groups against each other. OnDisplayChanged chooses the face and where
 * the mode button leads, Update carries the fade on, and Layout places the children. The login
 * button follows the login manager's signals, and clicks are logged and passed on to the
 * controller, the panels or the wall.
 */
#include "core/ui/screen/lower_nav_layer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/render/draw_helpers.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/service/fargrove_config.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "core/ui/ad_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/screen/wall_layer.h"
#include "core/ui/screen/wall_scroller.h"

namespace tesselo {

namespace {

// Below this the HUD's opacity is handed to the background.
constexpr float kOpaque = 0.9999999f;
// Pixels the logo reaches past the bar's left edge; Layout uses it in the vertical placing too.
constexpr float kLogoOffset = 2.0f;
// Pixels between the login panel and both the bar's right end and its top.
constexpr float kPanelGap = 10.0f;

// How the login button behaves in one login state; `tooltip` is a key for Localize, not the text
// shown.
struct LoginStateRow {
  const char16* state;
  bool enabled;
  const char* tooltip;
};

// Matched by exact text; a state missing here leaves the button as it was. "Authorizing" alone
// disables it, so a click cannot interfere with a login under way.
constexpr LoginStateRow kLoginStates[] = {
    {u"Not Logged In", true, "tooltip.login-to-vistrama"},
    {u"Creating Anonymous Account", true, "tooltip.creating-anonymous-account"},
    {u"Authorizing", false, "tooltip.attempting-login"},
    {u"Logged In", true, "tooltip.logout"},
    {u"Login Failed", true, "tooltip.login-to-vistrama"},
};

void SetParts(Button& button, const char* up, const std::string& down) {
  button.SetImages(UIPart(std::string(up)), UIPart(down));
}

// The pressed picture is named after the normal one: "ln.help" goes with "ln.help.dn".
void SetParts(Button& button, const char* up) { SetParts(button, up, std::string(up) + ".dn"); }

void LogButton(UIController* controller, StatsLog::ButtonId id) {
  if (StatsLog* log = controller->GetStatsLog()) log->LogButtonClick(id);
}

void SetSystemProperty(const char16* name, const char16* value) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, value, PropertyGroup::kChangeInternal);
  }
}

// A name fit for a one-line tooltip: control units become spaces and it is
// cut at `limit` units, never inside a surrogate pair.
string16 DisplayableName(const string16& name, size_t limit) {
  string16 text = name.substr(0, limit);
  // A cut can separate the two units of one character. With a limit of 4, three letters and an
  // emoji (five units) are cut to the letters and a lone high surrogate, which is dropped, leaving
  // three units.
  if (text.size() < name.size() && !text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) {
    text.pop_back();
  }
  for (char16& unit : text) {
    if (unit < 0x20 || unit == 0x7F) unit = u' ';
  }
  return text;
}

// The service's page, only when it lies on the vendor's sites.
string16 TrustedServiceUrl(VistramaService service) {
  string16 url = FargroveConfig::Instance()->GetServiceUrl(service);
  // Both callers take the empty string as a refusal and open nothing.
  return IsTrustedUrl(url, false) ? url : string16();
}

}  // namespace

LowerNavLayer::LowerNavLayer(UIController* controller)
    : uiController_(controller),
      backgroundPart_(std::string("ln.bg")),
      detailControls_(controller),
      thumbstrip_(controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The width starts at 0 and is given from outside; the height is that of the wall's face, where
  // the bar begins.
  SetBounds(TSRect{{0, 0}, {0, kWallHeight}});
  // These heights are published as literal text and not derived from kWallHeight and
  // kDetailHeight, so a change to those constants does not reach the properties.
  SetSystemProperty(u"sys.fullscreen-lower-toolbar-height", u"101");
  SetSystemProperty(u"sys.wall-lower-toolbar-height", u"43");

  SetParts(logoButton_, "ln.logo");
  logoButton_.SetTooltip(Localize("tooltip.contact-vistrama"));
  logoButton_.set_on_click([this] { OnLogoClicked(); });
  SetParts(loginButton_, "ln.login");
  loginButton_.SetTooltip(Localize("tooltip.login-to-vistrama"));
  loginButton_.set_on_click([this] { OnLoginClicked(); });
  SetParts(prefsButton_, "ln.prefs");
  prefsButton_.SetTooltip(Localize("tooltip.goto-preferences"));
  prefsButton_.set_on_click([this] { OnPrefsClicked(); });
  SetParts(helpButton_, "ln.help");
  helpButton_.SetTooltip(Localize("tooltip.help"));
  helpButton_.set_on_click([this] { OnHelpClicked(); });
  SetParts(modeButton_, "ln.slideshow");
  modeButton_.SetTooltip(Localize("tooltip.goto-full-screen-mode"));
  modeButton_.set_on_click([this] { OnModeClicked(); });
  SetParts(fullScreenButton_, "ln.wall.fs");
  fullScreenButton_.SetTooltip(Localize("tooltip.restore"));
  fullScreenButton_.set_on_click([this] { OnFullScreenClicked(); });

  // Made before the children are added: AddChild below, Layout and ApplyDetailFraction all use the
  // scroller without a null test.
  wallScroller_ = std::make_unique<WallScroller>(controller);

  AddChild(&loginButton_);
  AddChild(&prefsButton_);
  AddChild(&helpButton_);
  AddChild(&modeButton_);
  AddChild(&fullScreenButton_);
  AddChild(&detailControls_);
  AddChild(&thumbstrip_);
  AddChild(wallScroller_.get());
  AddChild(&logoButton_);

  // Put off because the content layer, whose signal is needed, is made after the HUD. The weak
  // pointer keeps the call from reaching a bar that is already gone.
  PostToMain(weakFactory_.GetWeakPtr(), [](LowerNavLayer& self) { self.SetupSignals(); });
}

LowerNavLayer::~LowerNavLayer() {
  // Children the bar owns leave the tree before they go.
  for (auto& button : layoutButtons_) button->RemoveFromParent();
  layoutButtons_.clear();
  if (wallScroller_) wallScroller_->RemoveFromParent();
}

void LowerNavLayer::SetupSignals() {
  MainLayer* main = uiController_->GetMainLayer();
  if (main != nullptr)
    main->content().displayChanged.connect(this, &LowerNavLayer::OnDisplayChanged);
  LoginManager::StateChanged.connect(this, &LowerNavLayer::OnLoginStateChanged);
  // The signal reports changes alone, so the present state is applied once by hand; the same is
  // done for the display at the end.
  OnLoginStateChanged(LoginManager::Instance()->state());
  ContactManager::Changed().connect(this, &LowerNavLayer::OnContactsChanged);
  if (main != nullptr) OnDisplayChanged(main->content().GetCurrentDisplay());
}

void LowerNavLayer::OnDisplayChanged(const ContentDisplayLayer* display) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MainLayer* main = uiController_->GetMainLayer();
  if (main == nullptr) return;
  const ContentDisplayLayer* wall = main->content().GetWallLayer();
  const ContentDisplayLayer* detail = main->content().GetDetailLayer();
  if (display != nullptr && display == wall) {
    SetParts(modeButton_, "ln.slideshow");
    modeButton_.SetTooltip(Localize("tooltip.goto-full-screen-mode"));
    // The target is the display a click leads to, the opposite of the one now shown.
    modeTarget_ = detail;
    detailFraction_.SetTarget(0.0f, true, kSwitchSeconds);
    backgroundPart_ = UIPart(std::string("ln.bg"));
  } else if (display != nullptr && display == detail) {
    SetParts(modeButton_, "ln.mode.wall");
    modeButton_.SetTooltip(Localize("tooltip.goto-wall-mode"));
    modeTarget_ = wall;
    detailFraction_.SetTarget(1.0f, true, kSwitchSeconds);
    backgroundPart_ = UIPart(std::string("ln.detail.bg"));
  } else {
    // For a display that is neither wall nor detail view, or for null, the mode button goes blank
    // and loses its target. The early return leaves the height, fade and background of the last
    // face in place.
    modeButton_.SetImages(UIPart(), UIPart());
    modeButton_.SetTooltip(string16());
    modeTarget_ = nullptr;
    return;
  }
  // The value is unchanged, but the full screen button's picture also depends on the face, so it
  // is chosen again.
  SetFullScreen(fullScreen_);
  ApplyDetailFraction();
  modeButton_.Click(false);
}

// At a fraction of 0.5 the bar stands halfway between its two heights and both groups are half
// opaque. The mode and full screen buttons belong to neither group and stay visible on both faces.
void LowerNavLayer::ApplyDetailFraction() {
  const float f = detailFraction_.GetCurrent();
  TSRect bounds = GetBounds();
  bounds.size.h = kWallHeight + (kDetailHeight - kWallHeight) * f;
  SetBounds(bounds);
  const float wall_opacity = 1.0f - f;
  for (Layer* layer : {static_cast<Layer*>(&loginButton_), static_cast<Layer*>(&prefsButton_),
                       static_cast<Layer*>(&helpButton_), static_cast<Layer*>(wallScroller_.get()),
                       static_cast<Layer*>(&logoButton_)}) {
    layer->SetOpacity(wall_opacity);
  }
  // Buttons defined by a layout belong to the wall's face and fade with it.
  for (auto& button : layoutButtons_) button->SetOpacity(wall_opacity);
  detailControls_.SetOpacity(f);
  thumbstrip_.SetOpacity(f);
  // Remembered for GetButton, which gives a new button the opacity its neighbours have now.
  appliedFraction_ = f;
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void LowerNavLayer::Update(Window*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A duration of 0 is taken to mean that nothing is moving. Without this test a resting bar would
  // ask for a redraw at each update.
  if (detailFraction_.duration != 0.0f) ApplyDetailFraction();
}

void LowerNavLayer::SetFullScreen(bool full_screen) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  fullScreen_ = full_screen;
  // The main layer is tested first, as this may be called before there is one; the wall's pictures
  // are then used.
  const bool detail = uiController_->GetMainLayer() != nullptr && uiController_->IsDetailShown();
  if (full_screen) {
    SetParts(fullScreenButton_, detail ? "ln.detail.tab" : "ln.wall.tab");
    fullScreenButton_.SetTooltip(Localize("tooltip.restore"));
  } else {
    SetParts(fullScreenButton_, detail ? "ln.detail.fs" : "ln.wall.fs");
    fullScreenButton_.SetTooltip(Localize("tooltip.maximize"));
  }
}

// An index one past the end makes a new button, so the row has no gaps: with two buttons, 0 and 1
// return them, 2 adds a third and 3 gives null. The bar owns the buttons; a returned pointer stays
// good as more are added, until ClearButtons.
Button* LowerNavLayer::GetButton(int index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index < 0) return nullptr;
  const size_t at = static_cast<size_t>(index);
  if (at < layoutButtons_.size()) return layoutButtons_[at].get();
  if (at > layoutButtons_.size()) return nullptr;
  layoutButtons_.push_back(std::make_unique<Button>());
  Button* button = layoutButtons_.back().get();
  AddChild(button);
  // A button made while the detail view is shown must start out faded like the others.
  button->SetOpacity(1.0f - appliedFraction_);
  SetNeedsLayout();
  return button;
}

void LowerNavLayer::ClearButtons() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The buttons leave the tree before they are destroyed, or it would keep pointers to dead
  // children. Pointers handed out by GetButton end here too.
  for (auto& button : layoutButtons_) button->RemoveFromParent();
  layoutButtons_.clear();
  SetNeedsLayout();
}

void LowerNavLayer::DrawBackground(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window == nullptr || !backgroundPart_.bitmap) return;
  const float opacity = GetOpacity();
  window->SetAlpha(opacity < kOpaque ? opacity : 1.0f);
  window->DrawBitmap(Quad::FromRect(GetFrame()), backgroundPart_.bitmap.get(), backgroundPart_.tex);
}

void LowerNavLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const float width = bounds.size.w;
  const float height = bounds.size.h;
  // The middle line is rounded so that children land on whole pixels: a height of 43 gives 21.5,
  // hence 22, and a button 26 high then sits at 22 - 13 = 9.
  const float m = std::round(height / 2.0f);

  const float logo_height = logoButton_.GetBounds().size.h;
  // The offset is taken off inside the rounding and added back after it: with m = 22, an offset of
  // 2 and a logo 30 high, y is round(5) + 2 = 7.
  logoButton_.SetPosition(
      TSPoint{-kLogoOffset, std::round(m - kLogoOffset - logo_height / 2.0f) + kLogoOffset});

  float x = 0.0f;
  // Packed from the left edge without gaps: widths of 40 and 60 put the buttons at 0 and 40, with
  // the next one at 100.
  for (auto& button : layoutButtons_) {
    const TSSize size = button->GetBounds().size;
    button->SetPosition(TSPoint{x, std::round(m - size.h / 2.0f)});
    x += size.w;
  }

  detailControls_.SetPosition(TSPoint{0.0f, m - DetailControlsLayer::kHeight / 2.0f});

  const TSSize scroller = wallScroller_->GetBounds().size;
  wallScroller_->SetFrame(
      RoundRect(TSRect{{(width - scroller.w) / 2.0f, (height - scroller.h) / 2.0f}, scroller}));

  // Read after the controls were placed above, since the thumbstrip starts at their right edge.
  const TSRect controls = detailControls_.GetFrame();
  const float controls_right = controls.origin.x + controls.size.w;
  thumbstrip_.SetPosition(TSPoint{controls_right, 0.0f});

  const float y = std::round(m - modeButton_.GetBounds().size.h / 2.0f);
  float right = width - kRightMargin;
  // Placed from right to left, so the list begins with the outermost button. If width -
  // kRightMargin is 990 and each button is 30 wide, full screen stands at 960, mode at 930 and
  // login at 840.
  for (Button* button :
       {&fullScreenButton_, &modeButton_, &helpButton_, &prefsButton_, &loginButton_}) {
    right -= button->GetBounds().size.w;
    button->SetPosition(TSPoint{right, y});
  }

  // The thumbstrip ends at the mode button, so its width is known only now. It covers the places
  // of help, preferences and login, which are faded out when it is shown.
  const float mode_x = modeButton_.GetFrame().origin.x;
  // In a window too narrow for both, the strip gets a width of 0 and not a negative one.
  thumbstrip_.SetBounds(TSRect{{0, 0}, {std::max(mode_x - controls_right, 0.0f), height}});

  // Whatever bounds the bar was given, the fraction has the last word on its height.
  ApplyDetailFraction();
}

void LowerNavLayer::OnModeClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogButton(uiController_, StatsLog::kButtonLowerNavSwitchViewMode);
  if (StatsLog* log = uiController_->GetStatsLog()) {
    // Set before the switch, so that the view change that follows is put down to this button.
    log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeViewModeButton);
  }
  MainLayer* main = uiController_->GetMainLayer();
  // The null test matters: a null target must not match a null detail layer. Without a target the
  // click falls through to the wall.
  if (main != nullptr && modeTarget_ != nullptr &&
      modeTarget_ == main->content().GetDetailLayer()) {
    WallLayer* wall = main->content().GetWallLayer();
    wall->MoveSelection(0);
    wall->OpenSelected();
  } else {
    uiController_->ShowWall();
  }
}

// Asks the login manager and not the button's picture. While a login is running neither branch
// applies and the click does nothing.
void LowerNavLayer::OnLoginClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LoginManager* login = LoginManager::Instance();
  if (login->IsLoggedIn(false)) {
    LogButton(uiController_, StatsLog::kButtonUpperNavLogout);
    login->Logout();
  } else if (login->IsLoggedOut(false)) {
    LogButton(uiController_, StatsLog::kButtonUpperNavLogin);
    PanelContainer* panels = uiController_->GetPanelContainer();
    if (panels == nullptr) return;
    const TSPoint origin = RoundPoint(GetFrame().origin);
    const TSSize size = panels->GetAccountPanelSize();
    // The panel stands above the right end of the bar. For a bar 1000 wide at y = 700 and a panel
    // of 300 by 200, the corner is at (1000 - 300 - 10, 700 - 10 - 200) = (690, 490).
    panels->ShowLoginPanel(
        TSPoint{GetBounds().size.w - size.w - kPanelGap, origin.y - kPanelGap - size.h});
  }
}

void LowerNavLayer::OnLoginStateChanged(const string16& state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const LoginStateRow* row = nullptr;
  for (const LoginStateRow& candidate : kLoginStates) {
    if (state == candidate.state) row = &candidate;
  }
  if (row == nullptr) return;
  loginButton_.set_enabled(row->enabled);
  loginButton_.SetTooltip(Localize(row->tooltip));
  // The picture follows the login manager's answer, not the state's text: an anonymous account is
  // not a real login and keeps the login picture. It is replaced only when the answer changes.
  const bool logged_in = LoginManager::Instance()->IsLoggedIn(false);
  if (logged_in != loggedIn_) {
    loggedIn_ = logged_in;
    SetParts(loginButton_, logged_in ? "ln.logout" : "ln.login");
  }
}

void LowerNavLayer::OnContactsChanged(const DsObjectManager::Notifications&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LoginManager* login = LoginManager::Instance();
  if (!login->IsLoggedIn(false)) return;
  // Names the user in place of the plain logout tooltip, until the next state found in the table
  // sets its own. The name is free text, so it is cleaned and cut first.
  loginButton_.SetTooltip(Localize("tooltip.logout-specific",
                                   DisplayableName(login->GetUserDisplayName(), kMaxDisplayName)));
}

void LowerNavLayer::OnLogoClicked() {
  LogButton(uiController_, StatsLog::kButtonLowerNavWallVistramaLogo);
  if (AdPanel* about = uiController_->GetAdPanel()) about->SetShown(true);
}

void LowerNavLayer::OnPrefsClicked() {
  LogButton(uiController_, StatsLog::kButtonUpperNavPrefs);
  // Both modes are set before the page opens, so a feed end or close that follows is logged as
  // coming from this button.
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kClosePrefsButton);
  }
  const string16 url = TrustedServiceUrl(kServicePreferences);
  if (!url.empty()) uiController_->OpenInBrowser(url, false, true, 0);
}

void LowerNavLayer::OnHelpClicked() {
  LogButton(uiController_, StatsLog::kButtonLowerNavHelp);
  // Done before the help URL is looked up, so the layout is cleared even when no page opens.
  if (LayoutManager* layouts = uiController_->GetLayoutManager()) layouts->ClearLayout();
  const string16 url = TrustedServiceUrl(kServiceHelp);
  if (!url.empty()) uiController_->OpenUrl(url, string16(), false, 0);
}

void LowerNavLayer::OnFullScreenClicked() {
  LogButton(uiController_, StatsLog::kButtonUpperNavRestore);
  // The button's own picture is not touched here; it changes when SetFullScreen is called.
  uiController_->ToggleFullScreen();
}

}  // namespace tesselo
