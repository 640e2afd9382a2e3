/*
 * Collects a name, an e-mail address and a password, posts them to the registration site and opens
 * the page that the answer names. The register button and the terms and privacy links all go
 * through Submit, which allows one request at a time. A failed start, an oversized answer or a
 * finished request leads to EndSubmission, which lets go of the request and permits another try.
 * Once the panel is hidden, OnDidHide drops a pending request, empties the form and, if asked for,
 * hands over to the login panel.
 */
#include "core/ui/registration_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_escape.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/store/login_store.h"
#include "core/ui/panel_container.h"
#include "core/ui/panel_text.h"
#include "core/ui/text_layer.h"
#include "core/ui/toolkit_owner.h"
#include "core/ui/vendor_sites.h"

namespace tesselo {

namespace {

constexpr int kTextFontSize = 13;
// Limits the panel's width as well: Layout makes the panel 40 wider than the rendered teaser.
constexpr float kTeaserWidth = 480.0f;
constexpr int kTermsFontSize = 10;
constexpr float kTermsGap = 2.0f;
constexpr size_t kTermsSegments = 5;
constexpr int kKindText = 0;
constexpr int kKindLink = 1;

// Key and value are both escaped, so an ampersand or equals sign in typed text cannot split the
// form.
string16 Pair(const char16* key, const string16& value) {
  return UrlEscape(key) + u"=" + UrlEscape(value);
}

}  // namespace

RegistrationPanel::RegistrationPanel(ToolkitOwner* owner, FocusMgr* focus_mgr,
                                     PanelContainer* container)
    : owner_(owner),
      focusMgr_(focus_mgr),
      container_(container),
      fullNameField_(false, string16()),
      emailField_(false, string16()),
      passwordField_(true, string16()),
      optInLabel_(RenderLineTextPart(Localize("registration-panel.keep-me-in-the-loop"),
                                     kTextFontSize, static_cast<int>(kTermsWidth), kPanelTextColor,
                                     0)),
      logo_(UIPart(std::string("login.vistramalogo"))),
      teaser_(RenderWrappedTextPart(Localize("registration-panel.setup-teaser"), kTextFontSize,
                                    kTeaserWidth, kPanelTextColor)),
      focus_(focus_mgr, this) {
  SetStyle(kPanelStylePopup);
  focus_.SetWrapAround(true);
  AddButton(UIPart(std::string("icon.close")), UIPart(std::string("icon.close.dn")),
            Localize("core.close-this"), [this] { OnCloseClicked(); });
  AddChild(&logo_);
  AddChild(&teaser_);
  // Set before UpdateCheckBox, which chooses the image from it.
  optIn_ = true;
  UpdateCheckBox();
  optInCheckBox_.set_on_click([this] { OnCheckBoxClicked(); });
  AddChild(&optInCheckBox_);
  AddChild(&optInLabel_);
  BuildTermsLine(LocalizeSegments("registration-panel.tos"));
  AddChild(&fullNameField_);
  AddChild(&emailField_);
  AddChild(&passwordField_);
  registerButton_.SetText(Localize("registration-panel.register-now-button"));
  registerButton_.set_on_click([this] { OnRegisterClicked(); });
  // OnKeyDown enables the button once the three fields have text; OnDidHide disables it again.
  registerButton_.set_enabled(false);
  AddChild(&registerButton_);
  SetAccountLinkColors(&signedUpLink_);
  signedUpLink_.SetText(Localize("registration-panel.already-signed-up"));
  signedUpLink_.set_on_click([this] { OnSignedUpClicked(); });
  AddChild(&signedUpLink_);
  SetNeedsLayout();
}

RegistrationPanel::~RegistrationPanel() {
  if (request_ != nullptr) {
    // The listener is cleared first: a request that outlives this Release would otherwise call a
    // destroyed panel.
    request_->SetListener(nullptr);
    request_->Release();
    request_ = nullptr;
  }
}

// Counts the segments before placing them, because texts and links go into arrays of fixed size.
// An unexpected count leaves the line empty. The layers are reused, so a new build first takes the
// old ones out of the panel.
void RegistrationPanel::BuildTermsLine(const std::vector<LocalizedSegment>& segments) {
  for (ImageLayer& text : termsTexts_) text.RemoveFromParent();
  for (TextLinkButton& link : termsLinks_) link.RemoveFromParent();
  termsKinds_.clear();
  size_t texts = 0;
  size_t links = 0;
  for (const LocalizedSegment& segment : segments) {
    (segment.kind == LocalizedSegment::kPlaceholder ? links : texts) += 1;
  }
  // Requested before the check, so that a rejected line is laid out anew too, now without pieces.
  SetNeedsLayout();
  if (segments.size() != kTermsSegments || texts > termsTexts_.size() ||
      links > termsLinks_.size()) {
    return;
  }
  texts = 0;
  links = 0;
  for (const LocalizedSegment& segment : segments) {
    if (segment.kind != LocalizedSegment::kPlaceholder) {
      termsKinds_.push_back(kKindText);
      ImageLayer& text = termsTexts_[texts++];
      text.SetImage(RenderLineTextPart(segment.text, kTermsFontSize, static_cast<int>(kTermsWidth),
                                       kPanelTextColor, 1));
      AddChild(&text);
      continue;
    }
    termsKinds_.push_back(kKindLink);
    TextLinkButton& link = termsLinks_[links++];
    link.SetFontSize(kTermsFontSize);
    SetAccountLinkColors(&link);
    link.SetText(segment.text);
    // The placeholder's name decides the target, not its position, so a translation may put the
    // two links in either order.
    if (segment.name == u"0") {
      link.set_on_click([this] { OnTermsClicked(); });
    } else if (segment.name == u"1") {
      link.set_on_click([this] { OnPrivacyClicked(); });
    } else {
      // The link may still have the callback of an earlier build.
      link.set_on_click(nullptr);
    }
    AddChild(&link);
  }
}

// Restores the reading order from termsKinds_, as texts and links are stored apart: text, link,
// text gives text 0, link 0, text 1.
std::vector<Layer2D*> RegistrationPanel::terms_pieces() {
  std::vector<Layer2D*> pieces;
  size_t texts = 0;
  size_t links = 0;
  for (int kind : termsKinds_) {
    if (kind == kKindText) {
      pieces.push_back(&termsTexts_[texts++]);
    } else {
      pieces.push_back(&termsLinks_[links++]);
    }
  }
  return pieces;
}

void RegistrationPanel::UpdateCheckBox() {
  const UIPart part(std::string(optIn_ ? "checkbox.checked" : "checkbox"));
  optInCheckBox_.SetImages(part, part);
}

void RegistrationPanel::LogButton(int button) { LogButtonPress(owner_, button); }

void RegistrationPanel::OnCloseClicked() {
  LogButton(StatsLog::kButtonRegistrationPopupCancel);
  // Goes straight to Hide, without the OnDismiss that Esc calls first.
  Hide();
}

void RegistrationPanel::OnCheckBoxClicked() {
  LogButton(StatsLog::kButtonRegistrationOptInOutButton);
  optIn_ = !optIn_;
  UpdateCheckBox();
}

void RegistrationPanel::OnRegisterClicked() {
  LogButton(StatsLog::kButtonRegistrationPopupRegister);
  Submit(string16());
}

void RegistrationPanel::OnTermsClicked() {
  LogButton(StatsLog::kButtonRegistrationPopupTOS);
  // The page's address comes from the server's answer, so this link posts the form as well and, on
  // success, also closes the panel.
  Submit(u"tos");
}

void RegistrationPanel::OnPrivacyClicked() {
  LogButton(StatsLog::kButtonRegistrationPopupPrivacy);
  Submit(u"priv");
}

void RegistrationPanel::OnSignedUpClicked() {
  LogButton(StatsLog::kButtonRegistrationPopupLogin);
  // Must be set before Hide, since OnDidHide reads it when the fade ends.
  switchToLogin_ = true;
  Hide();
}

bool RegistrationPanel::AllFieldsFilled() {
  return !fullNameField_.text_layer()->GetText().empty() &&
         !emailField_.text_layer()->GetText().empty() &&
         !passwordField_.text_layer()->GetText().empty();
}

void RegistrationPanel::Submit(const string16& show) {
  if (submitting_) return;
  // An empty show means registering, which needs all three fields; a page can be asked for with an
  // unfinished form.
  if (show.empty() && !AllFieldsFilled()) return;
  submitting_ = true;
  const TSRect bounds = GetBounds();
  const TSRect logo = logo_.GetFrame();
  ShowWorkingIndicator(
      TSPoint{bounds.origin.x + 45.0f, bounds.origin.y + logo.origin.y + logo.size.h + 10.0f});
  // A page of the site gets the form without the password: only register
  // sends it.
  string16 password;
  if (show.empty()) password = passwordField_.text_layer()->GetText();
  // There is one password field, so its text is sent as the confirmation too. For a page request
  // both values are empty.
  string16 body = Pair(u"userFullName", fullNameField_.text_layer()->GetText()) + u"&" +
                  Pair(u"userEmail", emailField_.text_layer()->GetText()) + u"&" +
                  Pair(u"userPassword", password) + u"&" + Pair(u"userPasswordConfirm", password) +
                  u"&" + Pair(u"agreeToTOS", u"on") + u"&" +
                  Pair(u"emailOK", optIn_ ? u"on" : u"off");
  if (!show.empty()) body += u"&" + Pair(u"show", show);
  // The password is part of body by now, which is wiped in turn after StartWithBody has returned.
  WipeText(password);
  const string16 url = GetVendorSiteUrl(VendorSite::kRegistration, u"/clientSignup/");
  request_ = url.empty() ? nullptr : HttpRequest::Create(u"POST", url);
  bool started = false;
  if (request_ != nullptr) {
    // Set before the start, so that no state change goes unheard.
    request_->SetListener(this);
    started = request_->StartWithBody(body);
  }
  WipeText(body);
  // No request is a failed answer: the panel must not wait for one.
  if (!started) EndSubmission();
}

// May be called with no request pending, as OnDidHide does after a finished one. Clearing request_
// also makes the callbacks ignore anything that still arrives from the old request.
void RegistrationPanel::EndSubmission() {
  if (request_ != nullptr) {
    request_->SetListener(nullptr);
    request_->Release();
    request_ = nullptr;
  }
  submitting_ = false;
  HideWorkingIndicator();
}

void RegistrationPanel::OnHttpRequestDataReceived(HttpRequest* request) {
  // Gives up as soon as the limit is passed instead of waiting for the end of the answer.
  if (request == request_ && request->GetReceivedLength() > kMaxAnswerBytes) EndSubmission();
}

// Accepts a status from 1 to 399 and an XML body whose root is ClientSignupResponse with a Url
// child. The size is checked before parsing.
bool RegistrationPanel::ReadAnswer(HttpRequest* request, string16* url) {
  uint32_t status = 0;
  if (!request->GetStatusCode(&status) || status == 0 || status > 399) return false;
  const std::vector<char>* body = request->GetResponseBuffer();
  if (body == nullptr || body->empty() || body->size() > kMaxAnswerBytes) return false;
  const DomDocumentPtr document = DomDocument::ParseXml(
      reinterpret_cast<const uint8_t*>(body->data()), body->size(), string16(), 0);
  const DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (root == nullptr || root->GetNodeName() != u"ClientSignupResponse") return false;
  const DomNodePtr page = FindChildElementByName(root, u"Url");
  if (page == nullptr) return false;
  *url = Trim(page->GetTextContent());
  // The address comes from the network and is later opened, so it has to pass this check. On
  // false, url already holds the refused text: callers must go by the result.
  return IsTrustedUrl(*url, false);
}

void RegistrationPanel::OnHttpRequestStateChanged(HttpRequest* request) {
  if (request != request_ || request->GetState() != HttpRequest::kStateDone) return;
  string16 url;
  // Read before EndSubmission, which releases the request and with it the panel's hold on the
  // response buffer.
  const bool good = ReadAnswer(request, &url);
  EndSubmission();
  // After a bad answer the panel stays open with its fields as they were, ready for another try.
  if (!good) return;
  LogLeavingForPage(owner_, UserActivityLog_VistramaCloseEvent_CloseMode_kCloseGotoRegister);
  Hide();
  if (owner_ != nullptr) owner_->OpenUrl(url, string16(), false, 0);
}

bool RegistrationPanel::OnKeyDown(const WindowEvent& event) {
  if (PanelLayer::OnKeyDown(event)) return true;
  // Reached by keys the base did not take, so the button follows the fields as the user types.
  registerButton_.set_enabled(AllFieldsFilled());
  if (event.character != kKeyReturn) return false;
  TextLayer* fields[] = {fullNameField_.text_layer(), emailField_.text_layer(),
                         passwordField_.text_layer()};
  Window* window = GetWindow();
  Layer* focus = window != nullptr ? window->GetState().focus : nullptr;
  // Return counts only while one of the three fields has the focus; elsewhere it is reported as
  // not handled.
  if (focus == nullptr || (focus != fields[0] && focus != fields[1] && focus != fields[2])) {
    return false;
  }
  if (AllFieldsFilled()) {
    // Goes through the button, so that Return takes the same path as a click.
    registerButton_.Click(true);
    return true;
  }
  // Searches from the top, not from the focused field: with only the name filled in, the focus
  // goes to the e-mail address.
  for (TextLayer* field : fields) {
    if (field->GetText().empty()) {
      field->SetFocused(true);
      break;
    }
  }
  return true;
}

void RegistrationPanel::OnWillShow() { fullNameField_.text_layer()->SetFocused(true); }

void RegistrationPanel::OnDidHide(float opacity) {
  // Closing the panel while a request is pending drops it, so a late answer cannot open a page.
  EndSubmission();
  for (TextEntryBox* field : {&fullNameField_, &emailField_, &passwordField_}) {
    field->text_layer()->SetText(string16());
    if (focusMgr_ != nullptr) focusMgr_->ClearFocusIf(field->text_layer());
  }
  registerButton_.set_enabled(false);
  if (!switchToLogin_) return;
  // Reset before the handover, so that the next ordinary close does not lead to the login panel.
  switchToLogin_ = false;
  if (container_ != nullptr) container_->ShowLoginPanelAlignedWith(*this);
}

// Works from the contents outwards: the teaser sets the width, the logo sets the left edge of the
// form, and the rows below add up to the height. A teaser 460 wide and a logo 100 wide give a
// panel of 500, a form starting at 150 and fields of 330.
void RegistrationPanel::Layout() {
  const TSSize teaser = teaser_.GetBounds().size;
  const TSSize logo = logo_.GetBounds().size;
  const float width = std::trunc(40.0f + teaser.w);
  const float x0 = 50.0f + logo.w;
  teaser_.SetPosition(TSPoint{20.0f, 24.0f});
  const float field_width = width - x0 - 20.0f;
  const float field_height = fullNameField_.GetSize().h;
  float y = 46.0f + teaser.h;
  const std::pair<TextEntryBox*, const char*> fields[] = {{&fullNameField_, "hint.full-name"},
                                                          {&emailField_, "hint.email-address"},
                                                          {&passwordField_, "hint.password"}};
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) y += field_height + 16.0f;
    fields[i].first->SetFrame(TSRect{{x0, y}, {field_width, field_height}});
    fields[i].first->RenderHint(Localize(fields[i].second));
  }
  const TSSize box = optInCheckBox_.GetBounds().size;
  const TSSize label = optInLabel_.GetBounds().size;
  const float box_y = y + field_height + 12.0f;
  optInCheckBox_.SetPosition(TSPoint{x0 - 1.0f, box_y});
  // Centres the label on the box, then lowers it by 1: heights of 16 and 13 give an offset of 2 +
  // 1 = 3.
  optInLabel_.SetPosition(
      TSPoint{x0 + box.w + 4.0f, box_y + std::round((box.h - label.h) / 2.0f) + 1.0f});
  float x = x0;
  y = box_y + box.h + 12.0f;
  // The line breaks within the fields' width too: 385 alone lets it run
  // past the panel's right edge whenever the teaser is narrower.
  const float terms_width = std::min(kTermsWidth, field_width);
  float remaining = terms_width;
  float last_height = 0.0f;
  for (Layer2D* piece : terms_pieces()) {
    const TSSize size = piece->GetBounds().size;
    // With a line of 330 and pieces of 100, 120 and 140, the rest falls to 228, 106 and -36, so
    // the third piece starts a new row and leaves 188. The gap after a piece counts as part of it.
    remaining -= size.w + kTermsGap;
    // A piece wider than the whole line stands alone rather than after an
    // empty row.
    if (remaining < 0.0f && x > x0) {
      y += size.h + kTermsGap;
      x = x0;
      remaining = terms_width - (size.w + kTermsGap);
    }
    piece->SetPosition(TSPoint{x, y});
    x += size.w + kTermsGap;
    last_height = size.h;
  }
  // Without terms pieces last_height is 0, and the buttons move up to 24 below the check box.
  const float buttons_y = y + last_height + 12.0f;
  registerButton_.SetPosition(TSPoint{x0, buttons_y});
  const TSSize register_size = registerButton_.GetBounds().size;
  signedUpLink_.SetPosition(TSPoint{x0 + register_size.w + 25.0f, buttons_y});
  SetBounds(TSRect{{0.0f, 0.0f}, {width, buttons_y + register_size.h + 13.0f}});
  const TSRect email = emailField_.GetFrame();
  // Centred on the middle field, so it has to wait until the fields have their frames.
  logo_.SetPosition(TSPoint{20.0f, std::round(email.origin.y + (email.size.h - logo.h) / 2.0f)});
  // Comes last because the base places the close button and the grip from the bounds set above.
  PanelLayer::Layout();
}

}  // namespace tesselo
