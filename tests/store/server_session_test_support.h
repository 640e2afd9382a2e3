// A fixture for tests that talk to the loopback account server: the engine
// pointed at it, a stepped clock driving the main loop and the poll timer,
// an object database in a temporary folder, the session, the poll loop and
// the managers fresh for each test, and two users, alice and bob.
#ifndef VISTRAMA_TESTS_STORE_SERVER_SESSION_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_STORE_SERVER_SESSION_TEST_SUPPORT_H_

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
#include "support/patience.h"
#include "support/temp_dir.h"

namespace tesselo {

class CountingNotices : public AccountNotices {
 public:
  void ShowMessage(const string16& message, const char*) override { messages.push_back(message); }
  void ShowLoggedIn() override {}
  std::vector<string16> messages;
};

// The string table loaded (for the notices' texts), the server started with
// the engine pointed at it, and `db` open in `folder` as the managers'
// database.
// Waits, running `loop`, until every task posted to the store worker so far
// has run, then runs what they posted to the main queue. A fixture drains
// before its database and server go: a save or a reply still on the worker
// would use them after they are freed.
inline void DrainStoreWorker(MainLoopLinux& loop) {
  auto drained = std::make_shared<std::atomic<bool>>(false);
  GetStoreWorkerPool()->Post([drained] { *drained = true; });
  loop.RunUntil([&drained] { return drained->load(); }, testing_support::kPatienceSeconds);
  loop.RunOnce(0.0);
}

inline void StartServerAndStore(AccountServer& server, const testing_support::ScopedTempDir& folder,
                                DsObjectDb& db) {
  static const bool strings_loaded = [] {
    ConfigSettings::Instance()->Set(u"Localization", u"File", Utf8ToUtf16(VISTRAMA_SOURCE_STRINGS));
    return LocalizedStrings::Instance()->Load();
  }();
  ASSERT_TRUE(strings_loaded);
  ASSERT_TRUE(server.Start());
  server.PointEngineAtIt();
  ASSERT_TRUE(folder.ok());
  db.OpenInFolder(Utf8ToUtf16(folder.path()));
  ASSERT_TRUE(db.IsOpen());
  db.CreateTables();
  DsObjectManager::set_database(&db);
}

class ServerSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartServerAndStore(server_, temp_, db_));
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    ResetManagersForTesting();
    alice_ = server_.AddUser("alice@example.com", "secret");
    bob_ = server_.AddUser("bob@example.com", "hunter2");
  }

  void TearDown() override {
    server_.Release();
    Settle();
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    Settle();
    ResetManagersForTesting();
    DsObjectManager::set_database(nullptr);
    for (const char16* key : kSettingKeys) ConfigSettings::Instance()->Remove(u"PollManager", key);
  }

  static constexpr const char16* kSettingKeys[] = {u"TesseloInactive", u"TesseloActive",
                                                   u"ChatActive", u"State", u"Style"};

  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, testing_support::kPatienceSeconds);
  }

  // Every request answered and freed, the worker idle, and what they posted
  // run: rounds until three in a row sent the server nothing new.
  void Settle() {
    size_t seen = server_.requests().size();
    for (int round = 0, quiet = 0; round < 30 && quiet < 3; ++round) {
      RunUntil([this] { return TSServerRequest::LiveCount() == server_.held(); });
      DrainStoreWorker(loop_);
      const size_t sent = server_.requests().size();
      quiet = sent == seen ? quiet + 1 : 0;
      seen = sent;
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

  int Lists(const std::string& type) { return server_.CountTargets(type + "/List/"); }
  int Polls() { return server_.CountTargets("Object/Poll/"); }

  // The request documents sent to targets ending in `suffix`, in order.
  std::vector<std::string> Sent(const std::string& suffix) {
    std::vector<std::string> documents;
    for (const AccountServer::Recorded& request : server_.requests()) {
      const std::string& target = request.target;
      if (target.size() >= suffix.size() &&
          target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
        documents.push_back(request.xml);
      }
    }
    return documents;
  }

  // The element's text in the last request to the suffix; "none" without one.
  std::string LastSent(const std::string& suffix, const std::string& element) {
    const std::vector<std::string> documents = Sent(suffix);
    return documents.empty() ? "none" : AccountServer::Element(documents.back(), element);
  }
  std::string LastListRevision(const std::string& type) {
    return LastSent(type + "/List/", "Revision");
  }
  std::string LastPoll(const std::string& element) { return LastSent("Object/Poll/", element); }

  double now_ = 1000.0;
  MainLoopLinux loop_{[this] { return now_; }};
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  CountingNotices notices_;
  AccountNotices::ScopedInstall installNotices_{&notices_};
  AccountServer server_;
  testing_support::ScopedTempDir temp_{"vistrama-server-session"};
  DsObjectDb db_;
  uint64_t alice_ = 0;
  uint64_t bob_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_STORE_SERVER_SESSION_TEST_SUPPORT_H_
