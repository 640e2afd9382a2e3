// The panel container: send panels stacked and capped, closed by every login
// state but "Logged In", the account panel it offers and where, and the
// login panel's buttons following the session's state.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/foundation/storage.h"
#include "core/store/login_manager.h"
#include "core/store/login_store.h"
#include "support/vendor_hosts.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

constexpr int kMessageStart = 0;
constexpr int kMessageCleanupOnLogout = 2;

class PanelContainerTest : public ::testing::Test,
                           protected testing_support::SteppedLoop,
                           protected testing_support::AccountPanelsDriver {
 protected:
  void SetUp() override {
    LoginManager::Instance()->ResetForTesting();
    SetLoggedInBefore(false);
    loop_.RunOnce(0);
  }
  void TearDown() override {
    LoginManager::Instance()->ResetForTesting();
    SetLoggedInBefore(false);
  }

  static void SetLoggedInBefore(bool before) {
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", before ? u"true" : u"");
  }
  static void SetState(const char16* state) { LoginManager::Instance()->SetState(state); }

  // The message events logged, as "type" per panel key.
  std::vector<std::pair<int, const void*>> MessageEvents() const {
    std::vector<std::pair<int, const void*>> events;
    for (const auto& entry : owner_.log->entries()) {
      if (entry.op == "LogMessageEvent") events.emplace_back(entry.value, entry.key);
    }
    return events;
  }

  // The registration site is the vendor's.
  testing_support::ScopedVendorHosts vendorHosts_;
};

TEST_F(PanelContainerTest, SendPanelsStackFiveApartUpToTen) {
  const TSPoint point{100, 200};
  std::vector<SendPanel*> panels;
  for (int i = 0; i < 10; ++i) panels.push_back(container_->OpenSendPanel(point));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(panels[i], nullptr);
    EXPECT_EQ(panels[i]->GetFrame(),
              (TSRect{{100, 200 + 5.0f * (i + 1)}, {SendPanel::kWidth, panels[i]->GetSize().h}}));
    EXPECT_TRUE(panels[i]->IsShown());
  }
  EXPECT_EQ(container_->GetChildren().back(), panels[9]);
  // Each start names its own panel.
  std::vector<std::pair<int, const void*>> starts;
  for (SendPanel* panel : panels) starts.emplace_back(kMessageStart, panel);
  EXPECT_EQ(MessageEvents(), starts);

  // The eleventh is refused and changes nothing.
  const size_t children = container_->GetChildren().size();
  EXPECT_EQ(container_->OpenSendPanel(point), nullptr);
  EXPECT_EQ(container_->send_panels().size(), 10u);
  EXPECT_EQ(container_->GetChildren().size(), children);
  EXPECT_EQ(MessageEvents().size(), 10u);

  // One closed: the next is the tenth again, 50 below the point.
  container_->CloseSendPanel(panels[3]);
  EXPECT_EQ(container_->send_panels().size(), 9u);
  SendPanel* next = container_->OpenSendPanel(point);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetFrame().origin, (TSPoint{100, 250}));
}

TEST_F(PanelContainerTest, ClosingHandsTheFocusToTheLastPanel) {
  SendPanel* first = container_->OpenSendPanel({10, 10});
  SendPanel* second = container_->OpenSendPanel({10, 10});
  ASSERT_EQ(Focus(), nullptr);
  // Brought up with no focus anywhere: on top, its message text focused.
  container_->BringSendPanelToFront(first);
  EXPECT_EQ(container_->GetChildren().back(), first);
  EXPECT_EQ(Focus(), first->message_text());
  // With a focus somewhere, bringing up keeps it.
  container_->BringSendPanelToFront(second);
  EXPECT_EQ(container_->GetChildren().back(), second);
  EXPECT_EQ(Focus(), first->message_text());

  container_->CloseSendPanel(first);
  EXPECT_EQ(container_->send_panels().size(), 1u);
  EXPECT_EQ(Focus(), second->message_text());
  // Closed already, null, or never opened: nothing.
  SendPanel stranger(&owner_, nullptr, nullptr);
  for (SendPanel* panel : {first, static_cast<SendPanel*>(nullptr), &stranger}) {
    container_->CloseSendPanel(panel);
    container_->BringSendPanelToFront(panel);
  }
  EXPECT_EQ(container_->send_panels().size(), 1u);
  EXPECT_EQ(container_->GetChildren().back(), second);
}

TEST_F(PanelContainerTest, LoggedInKeepsSendPanelsAndHidesLogin) {
  container_->ShowLoginPanel({30, 40});
  EndFades();
  ASSERT_TRUE(login()->IsShown());
  for (int i = 0; i < 3; ++i) container_->OpenSendPanel({0, 0});
  owner_.log->Clear();

  SetState(kLoginStateLoggedIn);
  EXPECT_FALSE(login()->IsShown());
  EXPECT_EQ(container_->send_panels().size(), 3u);
  EXPECT_TRUE(MessageEvents().empty());
}

TEST_F(PanelContainerTest, OtherStatesCloseSendPanelsWithOneCleanupEach) {
  for (const char16* state : {kLoginStateAuthorizing, kLoginStateNotLoggedIn,
                              kLoginStateLoginFailed, kLoginStateCreatingAnonymousAccount}) {
    SCOPED_TRACE(Utf16ToUtf8(state));
    SetState(kLoginStateLoggedIn);
    std::set<const void*> opened;
    for (int i = 0; i < 3; ++i) opened.insert(container_->OpenSendPanel({0, 0}));
    const size_t children = container_->GetChildren().size();
    owner_.log->Clear();

    SetState(state);
    EXPECT_TRUE(container_->send_panels().empty());
    EXPECT_EQ(container_->GetChildren().size(), children - 3);
    std::set<const void*> cleaned;
    for (const auto& [type, key] : MessageEvents()) {
      EXPECT_EQ(type, kMessageCleanupOnLogout);
      cleaned.insert(key);
    }
    EXPECT_EQ(MessageEvents().size(), 3u);
    EXPECT_EQ(cleaned, opened);
  }
}

TEST_F(PanelContainerTest, TheStateAtInitializeArrivesFromTheMainQueue) {
  // A second container made while a session is logged in.
  SetState(kLoginStateLoggedIn);
  PanelContainer second(&owner_, &windowOwner_.manager);
  root_.AddChild(&second);
  second.Initialize();
  second.OpenSendPanel({0, 0});
  // The state changes before the posted task runs; the task tells the
  // state current at Initialize, which keeps the panel.
  loop_.RunOnce(0);
  EXPECT_EQ(second.send_panels().size(), 1u);
  SetState(kLoginStateNotLoggedIn);
  EXPECT_TRUE(second.send_panels().empty());

  // Made logged out, with a panel opened before the task runs: closed by it.
  PanelContainer third(&owner_, &windowOwner_.manager);
  root_.AddChild(&third);
  third.Initialize();
  third.OpenSendPanel({0, 0});
  EXPECT_EQ(third.send_panels().size(), 1u);
  loop_.RunOnce(0);
  EXPECT_TRUE(third.send_panels().empty());
}

TEST_F(PanelContainerTest, AccountPanelFollowsLoggedInAtLeastOnce) {
  EXPECT_EQ(container_->GetAccountPanelSize(), registration()->GetBounds().size);
  EXPECT_GT(registration()->GetBounds().size.w, 0.0f);
  container_->ShowAccountPanel({60, 70});
  EXPECT_TRUE(registration()->IsShown());
  EXPECT_FALSE(login()->IsShown());
  EXPECT_EQ(registration()->GetPosition(), (TSPoint{60, 70}));
  registration()->Hide();
  EndFades();

  SetLoggedInBefore(true);
  EXPECT_EQ(container_->GetAccountPanelSize(), login()->GetBounds().size);
  EXPECT_NE(login()->GetBounds().size, registration()->GetBounds().size);
  container_->ShowAccountPanel({80, 90});
  EXPECT_TRUE(login()->IsShown());
  EXPECT_EQ(login()->GetPosition(), (TSPoint{80, 90}));
}

TEST_F(PanelContainerTest, ShowLoginPanelOnlyMovesAHiddenPanelWhileLoggedOut) {
  // The first login corner is where Initialize put it.
  EXPECT_EQ(login()->GetPosition(), (TSPoint{8, 56}));
  EXPECT_EQ(registration()->GetPosition(), (TSPoint{100, 150}));
  container_->ShowRegistrationPanel({10, 10});
  container_->ShowLoginPanel({30, 40});
  EXPECT_TRUE(login()->IsShown());
  EXPECT_FALSE(registration()->IsShown());
  // Shown already: not moved.
  container_->ShowLoginPanel({300, 400});
  EXPECT_EQ(login()->GetPosition(), (TSPoint{30, 40}));
  login()->Hide();
  EndFades();

  // Logged in for real: nothing; anonymously: counts as logged out.
  LoginStore session;
  session.Set(7, u"session", u"secret", false);
  LoginManager::Instance()->set_login_for_testing(session);
  SetState(kLoginStateLoggedIn);
  container_->ShowLoginPanel({300, 400});
  EXPECT_FALSE(login()->IsShown());
  EXPECT_EQ(login()->GetPosition(), (TSPoint{30, 40}));
  session.Set(7, u"session", u"secret", true);
  LoginManager::Instance()->set_login_for_testing(session);
  container_->ShowLoginPanel({300, 400});
  EXPECT_TRUE(login()->IsShown());
  EXPECT_EQ(login()->GetPosition(), (TSPoint{300, 400}));
}

TEST_F(PanelContainerTest, LoginButtonsFollowTheState) {
  struct Case {
    const char16* state;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {kLoginStateAuthorizing, false}, {kLoginStateCreatingAnonymousAccount, false},  // Unchanged.
      {kLoginStateNotLoggedIn, true},  {kLoginStateCreatingAnonymousAccount, true},   // Unchanged.
      {kLoginStateAuthorizing, false}, {kLoginStateLoginFailed, true},
      {kLoginStateAuthorizing, false}, {kLoginStateLoggedIn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.state));
    SetState(c.state);
    EXPECT_EQ(login()->login_button()->enabled(), c.enabled);
    EXPECT_EQ(login()->create_account_button()->enabled(), c.enabled);
  }
}

TEST_F(PanelContainerTest, ForgotPasswordLeavesForTheRegistrationSite) {
  container_->ShowLoginPanel({30, 40});
  login()->forgot_link()->set_on_click(nullptr);
  login()->OnForgotPasswordClicked();
  EXPECT_EQ(owner_.opened, (std::vector<string16>{u"https://vistrama.com/forgotPassword"}));
  EXPECT_EQ(owner_.log->OpsWithValues(),
            (std::vector<std::string>{"LogButtonClick 27", "SetEndFeedMode 0", "SetCloseMode 8"}));
  EXPECT_TRUE(login()->IsShown());
}

}  // namespace
}  // namespace tesselo
