/*
 * Runs the login popup: it takes an e-mail address and a password, starts a login through
 * LoginManager and learns the outcome from the session's state signal, not from a return value.
 * ready_ keeps OnLoginClicked from starting a second login until the first fails or the panel has
 * hidden. Leaving takes two steps: a handler calls Hide, and OnDidHide later clears the fields
 * and, if asked, opens the registration panel. Layout derives the panel's size from the natural
 * sizes of its children.
 */
#include "core/ui/login_panel.h"

#include <algorithm>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/localized_strings.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/store/login_manager.h"
#include "core/store/login_store.h"
#include "core/ui/panel_container.h"
#include "core/ui/panel_text.h"
#include "core/ui/text_layer.h"
#include "core/ui/toolkit_owner.h"
#include "core/ui/vendor_sites.h"

namespace tesselo {

namespace {

constexpr int kTeaserFontSize = 13;
constexpr float kTeaserWidth = 280.0f;
constexpr int kLinkFontSize = 11;
// The spinner's place, from the bounds' origin.
constexpr TSPoint kSpinnerOffset{45.0f, 155.0f};

}  // namespace

LoginPanel::LoginPanel(ToolkitOwner* owner, FocusMgr* focus_mgr, PanelContainer* container)
    : owner_(owner),
      focusMgr_(focus_mgr),
      container_(container),
      logo_(UIPart(std::string("login.logo"))),
      teaser_(RenderWrappedTextPart(Localize("login-panel.login-teaser"), kTeaserFontSize,
                                    kTeaserWidth, kPanelTextColor)),
      emailField_(false, Localize("hint.email-address")),
      passwordField_(true, Localize("hint.password")),
      focus_(focus_mgr, this) {
  SetStyle(kPanelStylePopup);
  focus_.SetWrapAround(true);
  AddButton(UIPart(std::string("icon.close")), UIPart(std::string("icon.close.dn")),
            Localize("core.close-this"), [this] { OnCloseClicked(); });
  forgotLink_.SetFontSize(kLinkFontSize);
  SetAccountLinkColors(&forgotLink_);
  forgotLink_.SetText(Localize("login-panel.forgot-password"));
  createAccountButton_.SetText(Localize("login-panel.create-account-button"));
  loginButton_.SetText(Localize("login-panel.login-button"));
  AddChild(&logo_);
  AddChild(&teaser_);
  AddChild(&emailField_);
  AddChild(&passwordField_);
  AddChild(&forgotLink_);
  AddChild(&createAccountButton_);
  AddChild(&loginButton_);
  forgotLink_.set_on_click([this] { OnForgotPasswordClicked(); });
  createAccountButton_.set_on_click([this] { OnCreateAccountClicked(); });
  loginButton_.set_on_click([this] { OnLoginClicked(); });
  // The signal belongs to the class, not to one login, so the panel also follows logins started
  // elsewhere. The has_slots base drops the connection when the panel is destroyed.
  LoginManager::StateChanged.connect(this, &LoginPanel::OnLoginStateChanged);
  SetNeedsLayout();
}

LoginPanel::~LoginPanel() = default;

void LoginPanel::LogButton(int button) { LogButtonPress(owner_, button); }

void LoginPanel::OnCloseClicked() {
  LogButton(StatsLog::kButtonLoginPopupCancel);
  Hide();
}

void LoginPanel::OnCreateAccountClicked() {
  LogButton(StatsLog::kButtonLoginPopupRegister);
  // Only a mark: OnDidHide acts on it, so the registration panel does not open while this one is
  // still fading out.
  switchToRegistration_ = true;
  Hide();
}

void LoginPanel::OnForgotPasswordClicked() {
  LogButton(StatsLog::kButtonLoginPopupForgotPassword);
  LogLeavingForPage(owner_, UserActivityLog_VistramaCloseEvent_CloseMode_kCloseGotoForgotPassword);
  const string16 url = GetVendorSiteUrl(VendorSite::kRegistration, u"/forgotPassword");
  if (owner_ != nullptr && !url.empty()) owner_->OpenUrl(url, string16(), false, 0);
}

void LoginPanel::OnLoginClicked() {
  LogButton(StatsLog::kButtonLoginPopupLogin);
  const string16 email = emailField_.text_layer()->GetText();
  // Not const, because WipeText takes this copy at the end on every path, whether or not a login
  // was started.
  string16 password = passwordField_.text_layer()->GetText();
  if (!email.empty() && !password.empty() && ready_) {
    // With the zero origin that Layout sets, the spinner goes to (45, 155).
    const TSRect bounds = GetBounds();
    ShowWorkingIndicator(
        TSPoint{bounds.origin.x + kSpinnerOffset.x, bounds.origin.y + kSpinnerOffset.y});
    // Before the call: a session that fails at once reports "Login Failed"
    // from inside it, which makes the panel ready again.
    ready_ = false;
    LoginManager::Instance()->Login(email, password, false);
  }
  WipeText(password);
}

bool LoginPanel::HasFocus(Layer* layer) const {
  // A panel that is not attached to a window has no focused layer, so the answer is false.
  Window* window = GetWindow();
  return window != nullptr && window->GetState().focus == layer;
}

bool LoginPanel::OnKeyDown(const WindowEvent& event) {
  // The base goes first; a key it handles never gets to the Return logic below.
  if (PanelLayer::OnKeyDown(event)) return true;
  if (event.character != kKeyReturn) return false;
  TextLayer* email = emailField_.text_layer();
  TextLayer* password = passwordField_.text_layer();
  // Return with the focus elsewhere, on a button for instance, is left unhandled here.
  if (!HasFocus(email) && !HasFocus(password)) return false;
  const bool has_email = !email->GetText().empty();
  const bool has_password = !password->GetText().empty();
  if (has_email && has_password) {
    // Goes through the button, whose click handler is OnLoginClicked, so keyboard and mouse logins
    // share one path.
    loginButton_.Click(true);
  } else if (has_email) {
    password->SetFocused(true);
  } else if (has_password) {
    email->SetFocused(true);
  }
  // With both fields empty, Return is still consumed but does nothing.
  return true;
}

// Works in two passes: the first sets the buttons for the state, the second acts on an outcome. A
// state named in neither only causes a redraw.
void LoginPanel::OnLoginStateChanged(const string16& state) {
  if (state == kLoginStateNotLoggedIn || state == kLoginStateLoggedIn ||
      state == kLoginStateLoginFailed) {
    loginButton_.set_enabled(true);
    createAccountButton_.set_enabled(true);
  } else if (state == kLoginStateAuthorizing) {
    loginButton_.set_enabled(false);
    createAccountButton_.set_enabled(false);
  }
  // ready_ is left alone here: after a login started from this panel it stays false through the
  // fade-out, and OnDidHide sets it again.
  if (state == kLoginStateLoggedIn) {
    Hide();
    HideWorkingIndicator();
  } else if (state == kLoginStateLoginFailed) {
    TextLayer* email = emailField_.text_layer();
    const int length = static_cast<int>(email->GetText().size());
    if (length > 0) email->SetSelection(0, length);
    passwordField_.text_layer()->SetText(string16());
    email->SetFocused(true);
    HideWorkingIndicator();
    ready_ = true;
  }
  RequestRedraw();
}

void LoginPanel::OnWillShow() { emailField_.text_layer()->SetFocused(true); }

void LoginPanel::OnDidHide(float opacity) {
  emailField_.text_layer()->SetText(string16());
  passwordField_.text_layer()->SetText(string16());
  // Also covers a panel closed while its login is pending: it can start a new one when next shown.
  ready_ = true;
  if (focusMgr_ != nullptr) {
    focusMgr_->ClearFocusIf(emailField_.text_layer());
    focusMgr_->ClearFocusIf(passwordField_.text_layer());
  }
  HideWorkingIndicator();
  if (!switchToRegistration_) return;
  // Cleared before the container is called, so a later plain close does not open the registration
  // panel again.
  switchToRegistration_ = false;
  if (container_ != nullptr) container_->ShowRegistrationPanelAlignedWith(*this);
}

void LoginPanel::Layout() {
  const TSSize logo = logo_.GetBounds().size;
  const TSSize teaser = teaser_.GetBounds().size;
  const TSSize login = loginButton_.GetBounds().size;
  const TSSize create = createAccountButton_.GetBounds().size;
  const TSSize link = forgotLink_.GetBounds().size;
  logo_.SetPosition(TSPoint{20.0f, 17.0f});
  // A left margin of 20, the logo and a gap of 20: a logo 60 wide puts the text column at x0 =
  // 100.
  const float x0 = 40.0f + logo.w;
  teaser_.SetPosition(TSPoint{x0, 17.0f});
  // The teaser's top at 17 plus a gap of 12: a teaser 48 high puts the first field at y = 77.
  float y = 29.0f + teaser.h;
  // 27 is the gap of 7 between the buttons plus the 20 before the link, so the fields end where
  // the link ends; change the three together. With widths of 50, 90 and 100 the fields are 267
  // wide and, from x0 = 100, both right edges are at 367.
  const float field_width = login.w + create.w + 27.0f + link.w;
  const float field_height = emailField_.GetSize().h;
  emailField_.SetFrame(TSRect{{x0, y}, {field_width, field_height}});
  y += field_height + 16.0f;
  passwordField_.SetFrame(TSRect{{x0, y}, {field_width, field_height}});
  y += field_height + 15.0f;
  loginButton_.SetPosition(TSPoint{x0, y});
  const float create_x = x0 + login.w + 7.0f;
  createAccountButton_.SetPosition(TSPoint{create_x, y});
  const float link_x = create_x + create.w + 20.0f;
  forgotLink_.SetPosition(TSPoint{link_x, y + 7.0f});
  // The wider of the link row and the teaser decides: right edges of 367 and 380 give a width of
  // 400.
  const float width = 20.0f + std::max(link_x + link.w, x0 + teaser.w);
  const float height = y + 7.0f + login.h + 10.0f;
  SetBounds(TSRect{{0.0f, 0.0f}, {width, height}});
  // Runs last, once the bounds are final.
  PanelLayer::Layout();
}

}  // namespace tesselo
