// A fixture for tests that talk to the loopback account server through the
// real HTTP stand-in and main loop: the engine pointed at the server, an
// object database in a temporary folder, two seeded users, and waits for
// requests to settle and for poll ticks on a stepped clock.
#ifndef VISTRAMA_TESTS_STORE_ACCOUNT_SERVER_FIXTURE_H_
#define VISTRAMA_TESTS_STORE_ACCOUNT_SERVER_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/account_notices.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/login_manager.h"
#include "core/store/poll_manager.h"
#include "core/store/ts_server_api.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "store/manager_test_support.h"
#include "support/account_server.h"
#include "support/temp_dir.h"

namespace tesselo {

class CountingNotices : public AccountNotices {
 public:
  void ShowMessage(const string16& message, const char*) override { messages.push_back(message); }
  void ShowLoggedIn() override {}
  std::vector<string16> messages;
};

class AccountServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    static const bool strings_loaded = [] {
      ConfigSettings::Instance()->Set(u"Localization", u"File",
                                      Utf8ToUtf16(VISTRAMA_SOURCE_STRINGS));
      return LocalizedStrings::Instance()->Load();
    }();
    ASSERT_TRUE(strings_loaded);
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    ASSERT_TRUE(temp_.ok());
    db_.OpenInFolder(Utf8ToUtf16(temp_.path()));
    ASSERT_TRUE(db_.IsOpen());
    db_.CreateTables();
    DsObjectManager::set_database(&db_);
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    ResetManagers();
    alice_ = server_.AddUser("alice@example.com", "secret");
    bob_ = server_.AddUser("bob@example.com", "hunter2");
  }

  void TearDown() override {
    server_.Release();
    Settle();
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    Settle();
    ResetManagers();
    DsObjectManager::set_database(nullptr);
  }

  bool RunUntil(const std::function<bool()>& done) { return loop_.RunUntil(done, 10.0); }

  // Every request answered and freed, the worker idle, and what they posted
  // run.
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      RunUntil([this] { return TSServerRequest::LiveCount() == server_.held(); });
      std::atomic<bool> drained{false};
      GetStoreWorkerPool()->Post([&drained] { drained = true; });
      RunUntil([&drained] { return drained.load(); });
      loop_.RunOnce(0.0);
    }
  }

  void LogIn(const string16& name, const string16& password) {
    LoginManager::Instance()->Login(name, password, false);
    RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); });
    Settle();
  }

  // One tick of the poll timer on the stepped clock.
  void Tick() {
    const AsyncTimer* timer = PollManager::Instance()->timer();
    ASSERT_TRUE(timer && timer->IsRunning());
    now_ += timer->GetInterval() + 0.001;
    loop_.RunOnce(0.0);
    Settle();
  }

  double now_ = 1000.0;
  MainLoopLinux loop_{[this] { return now_; }};
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  CountingNotices notices_;
  AccountNotices::ScopedInstall installNotices_{&notices_};
  AccountServer server_;
  testing_support::ScopedTempDir temp_{"vistrama-account"};
  DsObjectDb db_;
  uint64_t alice_ = 0;
  uint64_t bob_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_STORE_ACCOUNT_SERVER_FIXTURE_H_
