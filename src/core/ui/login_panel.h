// The popup in which a user with an account logs in with an e-mail address
// and a password; it links to the forgot-password page and switches to the
// registration panel. It follows the login session's state.
#ifndef VISTRAMA_CORE_UI_LOGIN_PANEL_H_
#define VISTRAMA_CORE_UI_LOGIN_PANEL_H_

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/focus_behavior.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"
#include "core/ui/text_buttons.h"
#include "core/ui/text_entry_box.h"

namespace tesselo {

class PanelContainer;
class ToolkitOwner;

// States: idle (ready, buttons enabled) -> a login started here -> waiting
// (spinner, not ready; buttons disabled while "Authorizing") -> "Logged In"
// hides the panel, "Login Failed" returns to idle with the e-mail selected
// and the password cleared. The fade-out's end clears both fields.
//
// The password stays in its masked field: it is read when a login starts,
// handed only to the login session, never logged or shown.
//
// Geometry in the panel container's units. The owner, the focus manager and
// the container (not owned, each may be null) outlive the panel. Main
// thread only.
class LoginPanel : public PanelLayer, public sigslot::has_slots<> {
 public:
  LoginPanel(ToolkitOwner* owner, FocusMgr* focus_mgr, PanelContainer* container);
  ~LoginPanel() override;

  void OnCloseClicked();
  void OnCreateAccountClicked();
  // Starts a login with both fields filled unless one from this panel is
  // pending; the click is logged in every case.
  void OnLoginClicked();
  void OnForgotPasswordClicked();
  // Slot of the login session's state signal.
  void OnLoginStateChanged(const string16& state);

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  void Layout() override;
  // Esc dismisses; Return in either field logs in or moves the focus to the
  // empty field.
  bool OnKeyDown(const WindowEvent& event) override;
  void OnWillShow() override;
  // Clears both fields and the pending mark; then switches to the
  // registration panel when asked to.
  void OnDidHide(float opacity) override;

  TextEntryBox* email_field() { return &emailField_; }
  TextEntryBox* password_field() { return &passwordField_; }
  TextButton* login_button() { return &loginButton_; }
  TextButton* create_account_button() { return &createAccountButton_; }
  TextLinkButton* forgot_link() { return &forgotLink_; }
  ImageLayer* logo() { return &logo_; }
  ImageLayer* teaser() { return &teaser_; }
  bool ready() const { return ready_; }

 private:
  void LogButton(int button);
  bool HasFocus(Layer* layer) const;

  ToolkitOwner* owner_;
  FocusMgr* focusMgr_;
  PanelContainer* container_;
  ImageLayer logo_;
  ImageLayer teaser_;
  TextEntryBox emailField_;
  TextEntryBox passwordField_;
  TextLinkButton forgotLink_;
  TextButton createAccountButton_;
  TextButton loginButton_;
  bool ready_ = true;
  bool switchToRegistration_ = false;
  ContainerFocusBehavior focus_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_LOGIN_PANEL_H_
