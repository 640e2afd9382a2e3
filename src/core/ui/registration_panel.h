// The popup in which a new user signs up: full name, e-mail, password, a
// check box for news by e-mail, a line linking the terms and the privacy
// policy, a register button and a link for users who have an account. It
// posts the form to the vendor's sign-up service and opens the page the
// answer names.
#ifndef VISTRAMA_CORE_UI_REGISTRATION_PANEL_H_
#define VISTRAMA_CORE_UI_REGISTRATION_PANEL_H_

#include <array>
#include <vector>

#include "core/foundation/http_request.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/string16.h"
#include "core/render/focus_behavior.h"
#include "core/ui/button.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"
#include "core/ui/text_buttons.h"
#include "core/ui/text_entry_box.h"

namespace tesselo {

class PanelContainer;
class ToolkitOwner;

// States: idle -> register (or a terms or privacy link) -> submitting
// (spinner, one request) -> the answer, or no request at all -> idle. Only a
// good answer naming a trusted page hides the panel and opens the page;
// every other end keeps the fields as they were. The fade-out's end
// releases a pending request and clears the fields.
//
// The password stays in its masked field: it is read when the form is
// built and sent only by register, in the body of the sign-up request.
//
// Geometry in the panel container's units. The owner, the focus manager and
// the container (not owned, each may be null) outlive the panel. Main
// thread only.
class RegistrationPanel : public PanelLayer, public HttpRequest::Listener {
 public:
  static constexpr float kTermsWidth = 385.0f;
  // An answer longer than this is not a sign-up answer.
  static constexpr uint32_t kMaxAnswerBytes = 64 * 1024;

  RegistrationPanel(ToolkitOwner* owner, FocusMgr* focus_mgr, PanelContainer* container);
  ~RegistrationPanel() override;

  // The terms line from `segments`: exactly five, at most three plain runs
  // and two placeholders ("0" the terms link, "1" the privacy link), else
  // no line. Replaces the line built before.
  void BuildTermsLine(const std::vector<LocalizedSegment>& segments);

  void OnCloseClicked();
  void OnCheckBoxClicked();
  void OnRegisterClicked();
  void OnTermsClicked();
  void OnPrivacyClicked();
  void OnSignedUpClicked();
  // Posts the form, with `show` ("tos", "priv") for a page, empty to
  // register (then all three fields must be filled). Nothing while a form is
  // under way.
  void Submit(const string16& show);

  void OnHttpRequestDataReceived(HttpRequest* request) override;
  void OnHttpRequestStateChanged(HttpRequest* request) override;

  void Layout() override;
  // Esc dismisses; every other key re-enables register when all three
  // fields are filled; Return in a field registers or moves the focus to
  // the first empty one.
  bool OnKeyDown(const WindowEvent& event) override;
  void OnWillShow() override;
  void OnDidHide(float opacity) override;
  FocusBehavior* GetFocusBehavior() override { return &focus_; }

  TextEntryBox* full_name_field() { return &fullNameField_; }
  TextEntryBox* email_field() { return &emailField_; }
  TextEntryBox* password_field() { return &passwordField_; }
  Button* check_box() { return &optInCheckBox_; }
  ImageLayer* check_box_label() { return &optInLabel_; }
  TextButton* register_button() { return &registerButton_; }
  TextLinkButton* signed_up_link() { return &signedUpLink_; }
  ImageLayer* logo() { return &logo_; }
  bool opt_in() const { return optIn_; }
  bool submitting() const { return submitting_; }
  HttpRequest* request() const { return request_; }
  const std::vector<int>& terms_kinds() const { return termsKinds_; }
  // The pieces of the terms line in order (empty without a line).
  std::vector<Layer2D*> terms_pieces();

 private:
  void UpdateCheckBox();
  void LogButton(int button);
  bool AllFieldsFilled();
  // Reads a finished answer: the trusted page it names, or false.
  bool ReadAnswer(HttpRequest* request, string16* url);
  // Lets the request go (no answer reaches the panel), stops the spinner
  // and ends the submission; the fields stay.
  void EndSubmission();

  ToolkitOwner* owner_;
  FocusMgr* focusMgr_;
  PanelContainer* container_;
  TextEntryBox fullNameField_;
  TextEntryBox emailField_;
  TextEntryBox passwordField_;
  Button optInCheckBox_;
  ImageLayer optInLabel_;
  bool optIn_ = true;
  TextButton registerButton_;
  TextLinkButton signedUpLink_;
  ImageLayer logo_;
  ImageLayer teaser_;
  std::array<ImageLayer, 3> termsTexts_{
      {ImageLayer(UIPart()), ImageLayer(UIPart()), ImageLayer(UIPart())}};
  std::array<TextLinkButton, 2> termsLinks_;
  std::vector<int> termsKinds_;
  HttpRequest* request_ = nullptr;
  bool switchToLogin_ = false;
  bool submitting_ = false;
  ContainerFocusBehavior focus_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_REGISTRATION_PANEL_H_
