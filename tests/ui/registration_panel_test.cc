// The registration panel against a loopback sign-up site: the form's body,
// the terms line, when register is enabled, the answers that open a page
// and every other answer, which leaves the panel as it was.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"
#include "platform/linux/http_request_curl.h"
#include "support/loopback_http_server.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

using Response = LoopbackHttpServer::Response;

// The one answer in these tests that opens a page: a ClientSignupResponse root with a Url child,
// https, and a host on the trusted list that SignUpSite sets up.
constexpr char kGoodAnswer[] =
    "<?xml version=\"1.0\"?>\n<ClientSignupResponse><Url>https://vistrama.com/welcome?id=1</Url>"
    "</ClientSignupResponse>";

// The main loop, the HTTP stand-in and the sign-up site come first: the
// container is made after them.
class SignUpSite {
 protected:
  // The site is started before its address is read, because the settings entry that the panel
  // posts to is built from site_.Url.
  SignUpSite() {
    EXPECT_TRUE(site_.Start());
    ConfigSettings::Instance()->Set(u"Sites", u"Registration", Utf8ToUtf16(site_.Url("/")));
    // One host is the one the good answer's Url names, the other the loopback host in the site's
    // own address.
    SetTrustedHostsForTesting({u"vistrama.com"}, {u"127.0.0.1"});
  }
  // The settings object and the trusted hosts are shared by the whole process, so a value left
  // here would carry over into the next test.
  ~SignUpSite() {
    site_.Stop();
    ConfigSettings::Instance()->Remove(u"Sites", u"Registration");
    ResetTrustedHostsForTesting();
  }

  // Sets the answer for requests handled from now on. The site's handler reads answer_ under the
  // same mutex, so a test may swap it while the server runs.
  void Answer(Response response) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(response);
  }

  double clock_ = 0.0;
  // The loop reads its time from clock_, which is declared first so that it exists before the loop
  // and outlives it.
  MainLoopLinux loop_{[this] { return clock_; }};
  HttpRequestCurlFactory factory_;
  // Declared after factory_ and so destroyed before it: the installed pointer does not outlast the
  // factory.
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  std::mutex mutex_;
  Response answer_ = Response::Text(200, kGoodAnswer);
  // Last member on purpose: the mutex and the answer exist before the handler can run and are
  // destroyed after the server. The handler returns a copy, so the lock is not held while the
  // answer is sent.
  LoopbackHttpServer site_{[this](const auto&) {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
  }};
};

// The order of the bases matters: SignUpSite is constructed before AccountPanelsDriver and
// destroyed after it, so the loop, the factory and the site's settings are there for the panels'
// whole life.
class RegistrationPanelTest : public ::testing::Test,
                              protected SignUpSite,
                              protected testing_support::AccountPanelsDriver {
 public:
  // Each test starts with the panel fully faded in and the name field focused. A failed ASSERT
  // here makes gtest skip the test body.
  void SetUp() override {
    loop_.RunOnce(0);
    container_->ShowRegistrationPanel({50, 50});
    EndFades();
    ASSERT_TRUE(registration()->IsShown());
    ASSERT_EQ(Focus(), name());
  }

  // These accessors have to be public: each TEST_F body is in a derived class, which could not
  // form &RegistrationPanelTest::name, as the step table below does, for a protected member.
  TextLayer* name() { return registration()->full_name_field()->text_layer(); }
  TextLayer* email() { return registration()->email_field()->text_layer(); }
  TextLayer* password() { return registration()->password_field()->text_layer(); }
  // The texts hold characters that must be escaped in a form body: two non-ASCII letters, spaces,
  // an @ and an ampersand, which would otherwise split the password into two fields.
  void FillIn() {
    Type(name(), u"Anna M\u00fcller \u0141ukasz");
    Type(email(), u"anna@example.com");
    Type(password(), u"p&ss w");
  }
  // Until the submission ended (answer or not), on the loop.
  bool Finish() {
    // True only says that the submission is over, not that it succeeded; false means the 20 second
    // limit ran out first.
    return loop_.RunUntil([this] { return !registration()->submitting(); }, 20.0);
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : site_.requests()) bodies.push_back(request.body);
    return bodies;
  }
  // The panel is open with its spinner stopped and the fields as typed.
  void ExpectKeptAsItWas() {
    // Needs FillIn to have run and no page to have been opened earlier in the test, since it
    // compares with FillIn's texts and expects the owner's list to be empty.
    EXPECT_FALSE(registration()->submitting());
    EXPECT_FALSE(registration()->busy());
    EXPECT_EQ(registration()->request(), nullptr);
    EXPECT_TRUE(registration()->IsShown());
    EXPECT_EQ(email()->GetText(), u"anna@example.com");
    EXPECT_EQ(password()->GetText(), u"p&ss w");
    EXPECT_TRUE(owner_.opened.empty());
  }
};

TEST_F(RegistrationPanelTest, RegisterPostsTheFormInItsOrder) {
  FillIn();
  registration()->register_button()->Click(true);
  EXPECT_TRUE(registration()->submitting());
  EXPECT_TRUE(registration()->busy());
  ASSERT_TRUE(Finish());
  ASSERT_EQ(site_.requests().size(), 1u);
  EXPECT_EQ(site_.requests()[0].method, "POST");
  EXPECT_EQ(site_.requests()[0].target, "/clientSignup/");
  EXPECT_EQ(Bodies()[0],
            "userFullName=Anna%20M%C3%BCller%20%C5%81ukasz&userEmail=anna%40example.com"
            "&userPassword=p%26ss%20w&userPasswordConfirm=p%26ss%20w&agreeToTOS=on&emailOK=on");
  // The good answer: the panel hides and the page opens.
  EXPECT_FALSE(registration()->IsShown());
  EXPECT_FALSE(registration()->busy());
  EXPECT_EQ(owner_.opened, (std::vector<string16>{u"https://vistrama.com/welcome?id=1"}));
  EXPECT_EQ(owner_.log->OpsWithValues(),
            (std::vector<std::string>{"LogButtonClick 25", "SetEndFeedMode 0", "SetCloseMode 9"}));
  // The fields are checked for being empty once the fade is over.
  EndFades();
  EXPECT_TRUE(password()->GetText().empty());
}

TEST_F(RegistrationPanelTest, OptedOutEndsWithEmailOkOffAndNoShow) {
  FillIn();
  registration()->check_box()->Click(true);
  EXPECT_FALSE(registration()->opt_in());
  EXPECT_EQ(registration()->check_box()->up_part().size, (TSSize{16, 16}));
  registration()->OnRegisterClicked();
  ASSERT_TRUE(Finish());
  ASSERT_EQ(Bodies().size(), 1u);
  const std::string tail = "&agreeToTOS=on&emailOK=off";
  // Comparing the end of the body also shows that nothing follows emailOK, which is where the
  // terms and privacy posts add their show key.
  EXPECT_EQ(Bodies()[0].substr(Bodies()[0].size() - tail.size()), tail);
  EXPECT_EQ(Bodies()[0].find("show"), std::string::npos);
  EXPECT_EQ(owner_.log->ButtonNames(),
            (std::vector<std::string>{"kButtonRegistrationOptInOutButton",
                                      "kButtonRegistrationPopupRegister"}));
}

TEST_F(RegistrationPanelTest, TermsAndPrivacyPostTheFormWithoutThePassword) {
  // A well-formed answer without a Url opens no page, so the panel stays up for the second click.
  Answer(Response::Text(200, "<ClientSignupResponse/>"));
  // Empty fields: still posted, with the page asked for at the end.
  registration()->OnTermsClicked();
  ASSERT_TRUE(Finish());
  // A typed password stays home: only register sends it.
  Type(password(), u"secret");
  registration()->OnPrivacyClicked();
  ASSERT_TRUE(Finish());
  // Both bodies have empty password values, though "secret" was in the field for the second one;
  // only the show value differs.
  EXPECT_EQ(Bodies(),
            (std::vector<std::string>{"userFullName=&userEmail=&userPassword=&userPasswordConfirm="
                                      "&agreeToTOS=on&emailOK=on&show=tos",
                                      "userFullName=&userEmail=&userPassword=&userPasswordConfirm="
                                      "&agreeToTOS=on&emailOK=on&show=priv"}));
  EXPECT_EQ(
      owner_.log->ButtonNames(),
      (std::vector<std::string>{"kButtonRegistrationPopupTOS", "kButtonRegistrationPopupPrivacy"}));
  EXPECT_EQ(password()->GetText(), u"secret");
}

TEST_F(RegistrationPanelTest, RegisterIsEnabledOnlyWithAllThreeFieldsAtEachKey) {
  EXPECT_FALSE(registration()->register_button()->enabled());
  struct Step {
    TextLayer* (RegistrationPanelTest::*field)();
    const char16* text;
    bool enabled;
  };
  // The fields keep their texts from step to step. The third step is the first with all three
  // filled; the fourth empties the email and disables the button again; the fifth shows that a
  // single letter is enough, as no address format is checked.
  const std::vector<Step> steps = {
      {&RegistrationPanelTest::name, u"Anna", false},
      {&RegistrationPanelTest::email, u"anna@example.com", false},
      {&RegistrationPanelTest::password, u"pw", true},
      {&RegistrationPanelTest::email, u"", false},
      {&RegistrationPanelTest::email, u"a", true},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    TextLayer* field = (this->*steps[i].field)();
    field->SetFocused(true);
    field->SetText(steps[i].text);
    // A key the field leaves to the panel.
    Key(u'x');
    EXPECT_EQ(registration()->register_button()->enabled(), steps[i].enabled);
  }
  // Nothing is sent by keys alone, and a click with a field empty sends
  // nothing either.
  email()->SetText(string16());
  // Calls the handler directly, so the button's enabled state cannot stop it: the handler itself
  // has to refuse an empty field.
  registration()->OnRegisterClicked();
  EXPECT_FALSE(registration()->submitting());
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(RegistrationPanelTest, ReturnRegistersOrFocusesTheFirstEmptyField) {
  // Only the last field is filled, so the first Return goes to the name and, once that is typed,
  // the second goes to the email. The third finds nothing empty and submits.
  Type(password(), u"pw");
  Key(kKeyReturn);
  EXPECT_EQ(Focus(), name());
  Type(name(), u"Anna");
  Key(kKeyReturn);
  EXPECT_EQ(Focus(), email());
  EXPECT_FALSE(registration()->submitting());
  Type(email(), u"anna@example.com");
  Key(kKeyReturn);
  EXPECT_TRUE(registration()->submitting());
  ASSERT_TRUE(Finish());
  EXPECT_EQ(site_.requests().size(), 1u);
}

TEST_F(RegistrationPanelTest, TermsLineNeedsExactlyFiveSegments) {
  struct Case {
    const char16* text;
    std::vector<int> kinds;
  };
  // Kind 0 is plain text and 1 a link. Dropping the final full stop leaves four segments, and a
  // third link makes six; both give no line. Five segments are not enough either: the fourth case
  // has five, all links, and is refused because text and links must alternate.
  const std::vector<Case> cases = {
      {u"Agree to {0:the terms} and {1:privacy}.", {0, 1, 0, 1, 0}},
      {u"Agree to {0:the terms} and {1:privacy}", {}},
      {u"Agree to {0:the terms} and {1:privacy} and {2:more}", {}},
      {u"{0:a}{1:b}{0:c}{1:d}{0:e}", {}},
      {u"a {0:b} c {1:d} e", {0, 1, 0, 1, 0}},
      // Longer than the fields are wide: it breaks into rows.
      {u"By signing up here you agree to all of the {0:Terms of Service of this site} and "
       u"to the {1:Privacy Policy of this site} too.",
       {0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    // The same panel is rebuilt for every case, so a refused text must also remove the pieces of
    // the line before it. The layout has to run before any frame is read.
    registration()->BuildTermsLine(SplitLocalizedSegments(c.text));
    registration()->LayoutIfNeeded();
    EXPECT_EQ(registration()->terms_kinds(), c.kinds);
    const TSRect box = registration()->check_box()->GetFrame();
    const float buttons_y = registration()->register_button()->GetFrame().origin.y;
    // Without a terms line the buttons sit 24 below the check box; with one they must move further
    // down to make room.
    if (c.kinds.empty()) {
      EXPECT_EQ(buttons_y, box.origin.y + box.size.h + 24.0f);
      EXPECT_TRUE(registration()->terms_pieces().empty());
    } else {
      // The pieces start 12 below the box, left to right, and stay inside
      // the fields' right edge.
      const std::vector<Layer2D*> pieces = registration()->terms_pieces();
      ASSERT_EQ(pieces.size(), 5u);
      EXPECT_EQ(pieces[0]->GetFrame().origin,
                (TSPoint{box.origin.x + 1.0f, box.origin.y + box.size.h + 12.0f}));
      const TSRect field = registration()->password_field()->GetFrame();
      for (Layer2D* piece : pieces) {
        EXPECT_EQ(piece->GetParent(), registration());
        const TSRect frame = piece->GetFrame();
        EXPECT_LE(frame.origin.x + frame.size.w, field.origin.x + field.size.w);
      }
      EXPECT_GT(buttons_y, box.origin.y + box.size.h + 24.0f);
    }
  }
}

TEST_F(RegistrationPanelTest, EveryOtherAnswerKeepsThePanelAsItWas) {
  struct Case {
    const char* name;
    Response answer;
  };
  // The connection closes without a single byte of an answer.
  Response dropped;
  dropped.sendNothing = true;
  dropped.end = Response::End::kClose;
  // Status, root and structure are all good here, so only the address can be the reason for
  // refusal.
  auto with_url = [](const std::string& url) {
    return Response::Text(200,
                          "<ClientSignupResponse><Url>" + url + "</Url></ClientSignupResponse>");
  };
  // The 400 case carries the good answer, so its status alone must reject it. The "another host"
  // case begins with the trusted name but belongs to example.net, so matching by prefix would
  // wrongly let it through.
  const std::vector<Case> cases = {
      {"399 without a body", Response::Text(399, "")},
      {"400", Response::Text(400, kGoodAnswer)},
      {"empty", Response::Text(200, "")},
      {"not XML", Response::Text(200, "<html><body>sorry")},
      {"another root", Response::Text(200, "<Signup><Url>https://vistrama.com/</Url></Signup>")},
      {"no Url",
       Response::Text(200, "<ClientSignupResponse><Link>x</Link></ClientSignupResponse>")},
      {"http", with_url("http://vistrama.com/welcome")},
      {"javascript", with_url("javascript:alert(1)")},
      {"file", with_url("file:///etc/passwd")},
      {"another host", with_url("https://vistrama.com.example.net/welcome")},
      {"10 MB", Response::Text(200, std::string(10 * 1024 * 1024, 'x'))},
      {"dropped", dropped},
  };
  // Filled in once only: every later case submits the texts that the failed one before it left in
  // the fields.
  FillIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer(c.answer);
    registration()->OnRegisterClicked();
    ASSERT_TRUE(registration()->submitting());
    ASSERT_TRUE(Finish());
    ExpectKeptAsItWas();
  }
  // Exactly one request per case: each click reached the site and no failure was retried.
  EXPECT_EQ(site_.requests().size(), cases.size());
}

TEST_F(RegistrationPanelTest, NoRequestIsAFailedAnswer) {
  // No trusted site and no vendor host: no address to post to.
  ConfigSettings::Instance()->Set(u"Sites", u"Registration", u"https://example.net");
  SetTrustedHostsForTesting({}, {});
  FillIn();
  // There is no Finish here: with no address to post to, the submission must already be over when
  // the handler returns.
  registration()->OnRegisterClicked();
  ExpectKeptAsItWas();
  EXPECT_TRUE(site_.requests().empty());
  // It can be tried again.
  ConfigSettings::Instance()->Set(u"Sites", u"Registration", Utf8ToUtf16(site_.Url("/")));
  SetTrustedHostsForTesting({u"vistrama.com"}, {u"127.0.0.1"});
  registration()->OnRegisterClicked();
  ASSERT_TRUE(Finish());
  EXPECT_EQ(site_.requests().size(), 1u);
}

TEST_F(RegistrationPanelTest, PendingFormBlocksASecondAndGoesWithTheFade) {
  // Promises 1000 bytes, sends 22 and holds the connection open, so the submission stays pending
  // until the panel ends it.
  Response held = Response::Text(200, "<ClientSignupResponse>");
  held.contentLength = 1000;
  held.end = Response::End::kHold;
  Answer(held);
  FillIn();
  registration()->OnRegisterClicked();
  // Waits until the first form has arrived, so that the count at the end can show a second one.
  ASSERT_TRUE(loop_.RunUntil([this] { return site_.requests().size() == 1; }, 10.0));
  // The second click is logged like the first but sends nothing, now or after the panel closes.
  registration()->OnRegisterClicked();
  EXPECT_EQ(owner_.log->ButtonNames(),
            (std::vector<std::string>{"kButtonRegistrationPopupRegister",
                                      "kButtonRegistrationPopupRegister"}));
  // Closing the panel drops the pending request by the end of the fade, and the typed texts go
  // with it.
  Key(kKeyEscape);
  EndFades();
  EXPECT_TRUE(registration()->IsHidden());
  EXPECT_FALSE(registration()->submitting());
  EXPECT_EQ(registration()->request(), nullptr);
  EXPECT_FALSE(registration()->busy());
  EXPECT_TRUE(name()->GetText().empty());
  EXPECT_TRUE(password()->GetText().empty());
  EXPECT_FALSE(registration()->register_button()->enabled());
  EXPECT_EQ(site_.requests().size(), 1u);
  EXPECT_TRUE(owner_.opened.empty());
}

}  // namespace
}  // namespace tesselo
