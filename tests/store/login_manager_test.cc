/*
 * Checks the login state machine of the process-wide LoginManager: when a state change is
 * signalled, how the logged-in and logged-out answers follow from the state and the login, and how
 * the stored first-login flag is read. The tests drive the manager through SetState and
 * set_login_for_testing, then compare its answers or the states a connected listener collected.
 * Because the manager is shared, the fixture resets both state and login around each test.
 * Listeners are created inside the test bodies, after that reset, so their records start empty.
 */
#include "core/store/login_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/storage.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

class StateRecorder : public sigslot::has_slots<> {
 public:
  // Connecting in the constructor means only changes made after this object exists are recorded.
  StateRecorder() { LoginManager::StateChanged.connect(this, &StateRecorder::OnState); }
  void OnState(const string16& state) { states.push_back(state); }
  std::vector<string16> states;
};

// The manager lives for the process: each test starts logged out.
class LoginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    LoginManager* manager = LoginManager::Instance();
    // State and login are reset separately because the logged-in and logged-out answers depend on
    // both; a leftover anonymous login would change them.
    manager->SetState(kLoginStateNotLoggedIn);
    manager->set_login_for_testing(LoginStore());
  }
};

TEST_F(LoginManagerTest, SetStateEmitsOnlyOnAChange) {
  StateRecorder recorder;
  LoginManager* manager = LoginManager::Instance();
  EXPECT_EQ(manager, LoginManager::Instance());
  EXPECT_EQ(string16(kLoginStateNotLoggedIn), manager->state());
  // Equals the state left by the reset, so it must not be signalled. With the repeated Authorizing
  // below, five calls yield three recorded states.
  manager->SetState(kLoginStateNotLoggedIn);
  manager->SetState(kLoginStateAuthorizing);
  manager->SetState(kLoginStateAuthorizing);
  // Differs only in length.
  manager->SetState(u"Authorizing ");
  manager->SetState(kLoginStateLoggedIn);
  EXPECT_EQ((std::vector<string16>{kLoginStateAuthorizing, u"Authorizing ", kLoginStateLoggedIn}),
            recorder.states);
  EXPECT_EQ(string16(kLoginStateLoggedIn), manager->state());
}

TEST_F(LoginManagerTest, ListenersHearInConnectionOrderAndAReentrantChangeIsTold) {
  struct Chainer : sigslot::has_slots<> {
    void OnState(const string16& state) {
      heard.push_back(state);
      // The guard ends the recursion: the nested signal carries LoginFailed, which does not match.
      if (state == kLoginStateAuthorizing)
        LoginManager::Instance()->SetState(kLoginStateLoginFailed);
    }
    std::vector<string16> heard;
  } first;
  // Connected before the second recorder, so the nested SetState runs while the second still waits
  // for the outer signal.
  LoginManager::StateChanged.connect(&first, &Chainer::OnState);
  StateRecorder second;
  LoginManager::Instance()->SetState(kLoginStateAuthorizing);
  EXPECT_EQ((std::vector<string16>{kLoginStateAuthorizing, kLoginStateLoginFailed}), first.heard);
  // The second listener hears the inner change first, then the outer name
  // it was emitted with, not the state that replaced it.
  EXPECT_EQ((std::vector<string16>{kLoginStateLoginFailed, kLoginStateAuthorizing}), second.states);
  EXPECT_EQ(string16(kLoginStateLoginFailed), LoginManager::Instance()->state());
}

TEST_F(LoginManagerTest, LoggedInAndLoggedOutOverEveryState) {
  struct Case {
    const char16* state;
    bool anonymous;
    bool logged_in_allowing_anonymous;
    bool logged_in_not_allowing;
    bool logged_out_anonymous_counts;
    bool logged_out_anonymous_does_not_count;
  };
  // An anonymous login counts as logged out in every state when anonymous is not counted. Without
  // one, Authorizing and CreatingAnonymousAccount are neither logged in nor logged out.
  const Case kCases[] = {
      {kLoginStateNotLoggedIn, false, false, false, true, true},
      {kLoginStateNotLoggedIn, true, false, false, true, true},
      {kLoginStateCreatingAnonymousAccount, false, false, false, false, false},
      {kLoginStateCreatingAnonymousAccount, true, false, false, false, true},
      {kLoginStateAuthorizing, false, false, false, false, false},
      {kLoginStateAuthorizing, true, false, false, false, true},
      {kLoginStateLoggedIn, false, true, true, false, false},
      {kLoginStateLoggedIn, true, true, false, false, true},
      {kLoginStateLoginFailed, false, false, false, true, true},
      {kLoginStateLoginFailed, true, false, false, true, true},
  };
  LoginManager* manager = LoginManager::Instance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << Utf16ToUtf8(c.state) << " anonymous " << c.anonymous);
    LoginStore login;
    login.Set(42, u"s", u"k", c.anonymous);
    // Neighbouring rows share a state, so the second SetState changes nothing and the answers must
    // follow the replaced login alone.
    manager->set_login_for_testing(login);
    manager->SetState(c.state);
    EXPECT_EQ(c.logged_in_allowing_anonymous, manager->IsLoggedIn(true));
    EXPECT_EQ(c.logged_in_not_allowing, manager->IsLoggedIn(false));
    EXPECT_EQ(c.logged_out_anonymous_counts, manager->IsLoggedOut(true));
    EXPECT_EQ(c.logged_out_anonymous_does_not_count, manager->IsLoggedOut(false));
  }
}

TEST_F(LoginManagerTest, LoggedInAtLeastOnceReadsExactlyTrue) {
  testing_support::TestPreferenceGroup();
  Storage* storage = Storage::Instance();
  ASSERT_TRUE(storage->IsOpen());
  const LoginManager* manager = LoginManager::Instance();
  // Removes any earlier value, so the first check covers a missing entry.
  ASSERT_TRUE(storage->Delete(u"Prefs", u"Misc", u"LoggedInAtLeastOnce"));
  EXPECT_FALSE(manager->HasLoggedInAtLeastOnce());
  // Near misses: wrong case, trailing space, another spelling of truth, and empty.
  for (const char16* value : {u"TRUE", u"true ", u"1", u""}) {
    SCOPED_TRACE(Utf16ToUtf8(value));
    ASSERT_TRUE(storage->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", value));
    EXPECT_FALSE(manager->HasLoggedInAtLeastOnce());
  }
  ASSERT_TRUE(storage->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true"));
  EXPECT_TRUE(manager->HasLoggedInAtLeastOnce());
  // The fixture's reset does not touch storage, so the entry is removed here.
  storage->Delete(u"Prefs", u"Misc", u"LoggedInAtLeastOnce");
}

}  // namespace
}  // namespace tesselo
