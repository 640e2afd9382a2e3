// A layout-manager fixture with a real account session: the loopback account
// server started, the store's database open in a temporary folder, and the
// login and poll managers fresh. Tear-down waits for the session's requests
// and the store worker before the server and the database go.
#ifndef VISTRAMA_TESTS_CHANNELS_ACCOUNT_LAYOUT_FIXTURE_H_
#define VISTRAMA_TESTS_CHANNELS_ACCOUNT_LAYOUT_FIXTURE_H_

#include "channels/layout_manager_fixture.h"
#include "core/foundation/storage.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"
#include "store/server_session_test_support.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace testing_support {

class AccountLayoutTest : public LayoutManagerTest {
 protected:
  void SetUp() override {
    LayoutManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(StartServerAndStore(account_, folder_, db_));
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    ResetManagersForTesting();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      account_.Release();
      pump_.RunUntil([] { return TSServerRequest::LiveCount() == 0; });
      LoginManager::Instance()->ResetForTesting();
      PollManager::DestroyForTesting();
      pump_.Drain();
      ResetManagersForTesting();
      DsObjectManager::set_database(nullptr);
      // A login writes that this machine has seen one; the next test starts
      // on a machine that has not.
      Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"");
    }
    LayoutManagerTest::TearDown();
  }

  AccountServer account_;
  ScopedTempDir folder_;
  DsObjectDb db_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_CHANNELS_ACCOUNT_LAYOUT_FIXTURE_H_
