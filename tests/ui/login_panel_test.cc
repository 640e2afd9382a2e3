// The login panel against the real login session and the loopback account
// server: Return and the login button, a failed login, a click while one is
// pending, the switch to the registration panel and Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/login_manager.h"
#include "store/server_session_test_support.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

using Fault = AccountServer::Fault;

// Joins the server session fixture with the driver for the account panels. SetUp leaves the login
// panel open with its fade finished and the focus in the email field, and the tests start from
// there.
class LoginPanelTest : public ServerSessionTest, protected testing_support::AccountPanelsDriver {
 protected:
  void SetUp() override {
    // A fatal failure only leaves the function it happens in; this wrapper stops here too when the
    // base set-up has failed.
    ASSERT_NO_FATAL_FAILURE(ServerSessionTest::SetUp());
    // Stored before the account panel is opened, which the checks below then expect to be the
    // login panel and not the registration panel.
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true");
    loop_.RunOnce(0);
    container_->ShowAccountPanel({40, 60});
    EndFades();
    ASSERT_TRUE(login()->IsShown());
    ASSERT_EQ(Focus(), email());
  }

  TextLayer* email() { return login()->email_field()->text_layer(); }
  TextLayer* password() { return login()->password_field()->text_layer(); }
  std::vector<std::string> Buttons() const { return owner_.log->ButtonNames(); }
  // Counts the challenge requests the server received, which tells a login that was really sent
  // from one the panel held back.
  int Challenges() { return server_.CountTargets("Auth/Challenge/"); }
};

TEST_F(LoginPanelTest, ReturnWithBothFieldsLogsInAndHides) {
  Type(email(), u"alice@example.com");
  Type(password(), u"secret");
  Key(kKeyReturn);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"kButtonLoginPopupLogin"}));
  // The login has only been sent at this point: the panel is busy and takes no new one until the
  // answer arrives.
  EXPECT_TRUE(login()->busy());
  EXPECT_FALSE(login()->ready());
  ASSERT_TRUE(RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); }));
  EXPECT_EQ(LoginManager::Instance()->state(), kLoginStateLoggedIn);
  // The panel counts as not shown as soon as the login succeeds, but its layer is hidden only when
  // the fade ends. By then both fields are empty and the panel is ready for its next use.
  EXPECT_FALSE(login()->IsShown());
  EXPECT_FALSE(login()->busy());
  EndFades();
  EXPECT_TRUE(login()->IsHidden());
  EXPECT_TRUE(email()->GetText().empty());
  EXPECT_TRUE(password()->GetText().empty());
  EXPECT_TRUE(login()->ready());
  // The password went nowhere but to the session: the log names buttons.
  for (const auto& entry : owner_.log->entries()) {
    EXPECT_EQ(entry.host.find(u"secret"), string16::npos) << entry.op;
  }
}

TEST_F(LoginPanelTest, WrongPasswordSelectsTheEmailAndEmptiesThePassword) {
  Type(email(), u"alice@example.com");
  Type(password(), u"wrong");
  login()->login_button()->Click(true);
  EXPECT_FALSE(login()->login_button()->enabled());
  ASSERT_TRUE(RunUntil([] { return LoginManager::Instance()->state() == kLoginStateLoginFailed; }));
  EXPECT_TRUE(login()->IsShown());
  EXPECT_EQ(email()->GetText(), u"alice@example.com");
  EXPECT_EQ(email()->anchor(), 0);
  // The address has 17 characters, so an anchor at 0 and a caret at 17 select all of it, and
  // typing would replace it.
  EXPECT_EQ(email()->caret(), 17);
  EXPECT_TRUE(password()->GetText().empty());
  EXPECT_EQ(Focus(), email());
  EXPECT_FALSE(login()->busy());
  EXPECT_TRUE(login()->ready());
  EXPECT_TRUE(login()->login_button()->enabled());
  EXPECT_TRUE(login()->create_account_button()->enabled());
}

TEST_F(LoginPanelTest, ReturnWithAnEmptyFieldOnlyMovesTheFocus) {
  Type(email(), u"alice@example.com");
  Key(kKeyReturn);
  // The focus goes to the field that is still empty. With both empty, as in the last step below,
  // it goes to the email.
  EXPECT_EQ(Focus(), password());
  email()->SetText(string16());
  Type(password(), u"secret");
  Key(kKeyReturn);
  EXPECT_EQ(Focus(), email());
  password()->SetText(string16());
  Key(kKeyReturn);
  EXPECT_EQ(Focus(), email());
  EXPECT_TRUE(Buttons().empty());
  EXPECT_FALSE(login()->busy());
  // Gives a request sent by mistake time to reach the server; without the wait a count of zero
  // would say little.
  ServerSessionTest::Settle();
  EXPECT_EQ(Challenges(), 0);
  EXPECT_EQ(LoginManager::Instance()->state(), kLoginStateNotLoggedIn);
}

TEST_F(LoginPanelTest, ASecondClickWhilePendingOnlyLogs) {
  // The slow fault makes the server hold the challenge until Release, which keeps the login
  // pending for as long as the test needs.
  server_.ScriptFault("Auth/Challenge", Fault::kSlow);
  Type(email(), u"alice@example.com");
  Type(password(), u"secret");
  login()->login_button()->Click(true);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  // The button is disabled while a login is pending, so the handler is called directly. It logs
  // the click a second time but must not start another login: the server sees one challenge.
  login()->OnLoginClicked();
  EXPECT_EQ(Buttons(),
            (std::vector<std::string>{"kButtonLoginPopupLogin", "kButtonLoginPopupLogin"}));
  server_.Release();
  ASSERT_TRUE(RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); }));
  EXPECT_EQ(Challenges(), 1);
}

TEST_F(LoginPanelTest, CreateAccountSwitchesWithBottomRightCornersAligned) {
  // Brings the frame up to date before it is kept for comparison with the other panel.
  login()->LayoutIfNeeded();
  const TSRect frame = login()->GetFrame();
  login()->create_account_button()->Click(true);
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"kButtonLoginPopupRegister"}));
  // The panels take turns: registration appears only after the login panel has faded out.
  EXPECT_FALSE(registration()->IsShown());
  EndFades();
  EXPECT_TRUE(login()->IsHidden());
  ASSERT_TRUE(registration()->IsShown());
  const TSRect other = registration()->GetFrame();
  // The panels may differ in size, so the right and bottom edges are compared, each being origin
  // plus extent.
  EXPECT_EQ(other.origin.x + other.size.w, frame.origin.x + frame.size.w);
  EXPECT_EQ(other.origin.y + other.size.h, frame.origin.y + frame.size.h);
  EXPECT_EQ(Focus(), registration()->full_name_field()->text_layer());

  // And back by the already-signed-up link.
  registration()->signed_up_link()->set_on_click(nullptr);
  // The link's click callback has just been removed, so its handler is called by hand. The login
  // panel must come back at the very frame it had before.
  registration()->OnSignedUpClicked();
  EndFades();
  EXPECT_TRUE(login()->IsShown());
  EXPECT_EQ(login()->GetFrame(), frame);
}

TEST_F(LoginPanelTest, EscClearsBothFieldsAfterTheFade) {
  Type(email(), u"alice@example.com");
  Type(password(), u"secret");
  Key(kKeyEscape);
  EXPECT_FALSE(login()->IsShown());
  // The text stays in the field while the panel fades and is cleared only once the fade has ended.
  EXPECT_EQ(password()->GetText(), u"secret");
  EndFades();
  EXPECT_TRUE(login()->IsHidden());
  EXPECT_TRUE(email()->GetText().empty());
  EXPECT_TRUE(password()->GetText().empty());
  EXPECT_EQ(Focus(), nullptr);
  EXPECT_TRUE(Buttons().empty());
  ServerSessionTest::Settle();
  EXPECT_EQ(Challenges(), 0);
}

}  // namespace
}  // namespace tesselo
