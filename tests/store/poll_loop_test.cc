// The poll loop and the object requests against the loopback account server:
// intervals and styles from settings, ticks on a stepped clock, which types
// are listed when, the revision hand-off of replies, and replies that come
// too late or carry hostile values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"
#include "core/store/account_notices.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "core/store/poll_manager.h"
#include "core/store/ts_server_api.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/account_server.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::ScopedTempDir;
using Fault = AccountServer::Fault;

class CountingNotices : public AccountNotices {
 public:
  void ShowMessage(const string16& message, const char*) override { messages.push_back(message); }
  void ShowLoggedIn() override {}
  std::vector<string16> messages;
};

class PollLoopTest : public ::testing::Test {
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
    alice_ = server_.AddUser("alice@example.com", "secret");
    bob_ = server_.AddUser("bob@example.com", "hunter2");
  }

  void TearDown() override {
    server_.Release();
    Settle();
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    Settle();
    DsObjectManager::set_database(nullptr);
    for (const char16* key : kSettingKeys) ConfigSettings::Instance()->Remove(u"PollManager", key);
  }

  static constexpr const char16* kSettingKeys[] = {u"TesseloInactive", u"TesseloActive",
                                                   u"ChatActive", u"State", u"Style"};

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

  int Lists(const std::string& type) { return server_.CountTargets(type + "/List/"); }
  int Polls() { return server_.CountTargets("Object/Poll/"); }

  // The Revision sent by the last List of the type.
  std::string LastListRevision(const std::string& type) {
    std::string revision = "none";
    for (const AccountServer::Recorded& request : server_.requests()) {
      if (request.target.size() >= type.size() + 6 &&
          request.target.find("/" + type + "/List/") != std::string::npos) {
        revision = AccountServer::Element(request.xml, "Revision");
      }
    }
    return revision;
  }

  std::string LastPoll(const std::string& element) {
    std::string value = "none";
    for (const AccountServer::Recorded& request : server_.requests()) {
      if (request.target.find("/Object/Poll/") != std::string::npos) {
        value = AccountServer::Element(request.xml, element);
      }
    }
    return value;
  }

  double now_ = 1000.0;
  MainLoopLinux loop_{[this] { return now_; }};
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  CountingNotices notices_;
  AccountNotices::ScopedInstall installNotices_{&notices_};
  AccountServer server_;
  ScopedTempDir temp_{"vistrama-poll"};
  DsObjectDb db_;
  uint64_t alice_ = 0;
  uint64_t bob_ = 0;
};

TEST_F(PollLoopTest, DefaultsComeFromSettings) {
  PollManager* poll = PollManager::Instance();
  EXPECT_EQ(3600, poll->GetInterval(kPollStateInactive));
  EXPECT_EQ(3600, poll->GetInterval(kPollStateActive));
  EXPECT_EQ(2, poll->GetInterval(kPollStateChat));
  EXPECT_EQ(PollManager::kStyleLight, PollManager::style());
  EXPECT_EQ(string16(kPollStateActive), poll->state());
  ASSERT_NE(nullptr, poll->timer());
  EXPECT_FALSE(poll->timer()->IsRunning());
}

TEST_F(PollLoopTest, HostileIntervalSettingsKeepTheDefault) {
  for (const char16* text : {u"-5", u"inf", u"nan", u"1e400", u"abc"}) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    ConfigSettings::Instance()->Set(u"PollManager", u"ChatActive", text);
    PollManager::DestroyForTesting();
    // Not a usable number: absent, never a timer that fires in a loop.
    const double interval = PollManager::Instance()->GetInterval(kPollStateChat);
    EXPECT_TRUE(interval == 0 || interval == 2) << interval;
  }
}

TEST_F(PollLoopTest, PollSecondsReadOnlyFinitePositiveNumbers) {
  struct Case {
    const char16* text;
    double seconds;
  };
  const Case kCases[] = {{u"30", 30}, {u"2.5", 2.5}, {u"", 0},      {u"-5", 0},
                         {u"inf", 0}, {u"nan", 0},   {u"0", 0},     {u"1e999", 0},
                         {u"30s", 0}, {u" 30", 0},   {u"\u0663", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    EXPECT_EQ(c.seconds, ParsePollSeconds(c.text));
  }
}

TEST_F(PollLoopTest, LoginListsBothTypesThenTicksPoll) {
  server_.AddObject(alice_, "Contacts", "<Contact><Id>7</Id><Revision>1</Revision></Contact>");
  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(1, Lists("Contacts"));
  EXPECT_EQ(1, Lists("Collections"));
  EXPECT_EQ(0, Lists("Messages"));
  EXPECT_EQ("0", LastListRevision("Contacts"));
  EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(7));
  PollManager* poll = PollManager::Instance();
  // The List replies' revisions were handed back and the marks cleared.
  EXPECT_EQ(1u, poll->GetRevision(u"Contacts"));
  EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
  EXPECT_FALSE(poll->revisions().at(u"Collections").pending_);
  EXPECT_TRUE(poll->timer()->IsRunning());
  EXPECT_EQ(3600, poll->timer()->GetInterval());

  Tick();
  EXPECT_EQ(1, Polls());
  EXPECT_EQ("1", LastPoll("ContactsRevision"));
  // Nothing newer on the server: no List; the state's interval again.
  EXPECT_EQ(1, Lists("Contacts"));
  EXPECT_EQ(3600, poll->timer()->GetInterval());
  EXPECT_TRUE(notices_.messages.empty());
}

TEST_F(PollLoopTest, PollReplyListsOnlyNewerTypesAndSetsTheInterval) {
  LogIn(u"alice@example.com", u"secret");
  server_.AddObject(alice_, "Contacts", "<Contact><Id>8</Id></Contact>");
  server_.AddObject(alice_, "Messages", "<Message><Id>9</Id></Message>");
  struct Case {
    const char* interval;
    double expected;
  };
  const Case kCases[] = {{"30", 30}, {"", 3600}, {"-5", 3600}, {"inf", 3600}, {"nan", 3600}};
  bool first = true;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.interval);
    server_.SetPollInterval(c.interval);
    Tick();
    if (first) {
      // Contacts went from 0 to 1 on the server, Messages appeared.
      EXPECT_EQ(2, Lists("Contacts"));
      EXPECT_EQ(1, Lists("Messages"));
      EXPECT_EQ("0", LastListRevision("Messages"));
      first = false;
    }
    EXPECT_EQ(c.expected, PollManager::Instance()->timer()->GetInterval());
    EXPECT_TRUE(PollManager::Instance()->timer()->IsRunning());
  }
  // Known revisions now equal the server's: no further Lists.
  EXPECT_EQ(2, Lists("Contacts"));
  EXPECT_EQ(1, Lists("Messages"));
}

TEST_F(PollLoopTest, OneListPerTypeWhileOneIsUnderWay) {
  LogIn(u"alice@example.com", u"secret");
  server_.AddObject(alice_, "Collections", "<Collection><Id>3</Id></Collection>");
  server_.ScriptFault("Collections/List", Fault::kSlow);
  PollManager* poll = PollManager::Instance();
  poll->OnPollReply({RevisionStore(u"Collections", 5)}, 0);
  poll->OnPollReply({RevisionStore(u"Collections", 6)}, 0);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  EXPECT_TRUE(poll->revisions().at(u"Collections").pending_);
  server_.Release();
  Settle();
  EXPECT_EQ(2, Lists("Collections"));  // the login's and one more
  EXPECT_FALSE(poll->revisions().at(u"Collections").pending_);
  EXPECT_EQ(1u, poll->GetRevision(u"Collections"));
}

TEST_F(PollLoopTest, ListWithoutRevisionOrFailedClearsOnlyItsMark) {
  LogIn(u"alice@example.com", u"secret");
  PollManager* poll = PollManager::Instance();
  // A reply without Revision: the mark goes, the revision stays.
  server_.SetScriptedBody(
      "<?xml version=\"1.0\"?><Reply><Data><DsObjects>text<Unknown/><Contact><Id>4</Id>"
      "</Contact><Nested><Contact/></Nested></DsObjects></Data></Reply>");
  server_.ScriptFault("Contacts/List", Fault::kBody);
  poll->OnPollReply({RevisionStore(u"Contacts", 9)}, 0);
  Settle();
  EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
  EXPECT_EQ(0u, poll->GetRevision(u"Contacts"));
  // A failed List clears its own mark only, through the main queue.
  server_.ScriptFault("Contacts/List", Fault::kError6);
  server_.ScriptFault("Collections/List", Fault::kSlow);
  poll->OnPollReply({RevisionStore(u"Contacts", 9), RevisionStore(u"Collections", 9)}, 0);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  RunUntil([this] { return !notices_.messages.empty(); });
  EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
  EXPECT_TRUE(poll->revisions().at(u"Collections").pending_);
  EXPECT_EQ(string16(kLoginStateLoggedIn), LoginManager::Instance()->state());
  server_.Release();
  Settle();
}

TEST_F(PollLoopTest, AuthorizingResetsAndTheNextLoginListsAgain) {
  LogIn(u"alice@example.com", u"secret");
  PollManager* poll = PollManager::Instance();
  poll->SetRevision(RevisionStore(u"Contacts", 12));
  LogIn(u"alice@example.com", u"secret");
  EXPECT_EQ(2, Lists("Contacts"));
  EXPECT_EQ(2, Lists("Collections"));
  EXPECT_EQ("0", LastListRevision("Contacts"));
}

TEST_F(PollLoopTest, AfterStopNoTickAndNoReaction) {
  LogIn(u"alice@example.com", u"secret");
  PollManager* poll = PollManager::Instance();
  poll->Stop();
  EXPECT_FALSE(poll->timer()->IsRunning());
  now_ += 10000;
  loop_.RunOnce(0.0);
  Settle();
  EXPECT_EQ(0, Polls());
  LoginManager::Instance()->SetState(kLoginStateAuthorizing);
  EXPECT_TRUE(poll->started());  // no reset seen
}

TEST_F(PollLoopTest, StylesDecideWhatATickSends) {
  struct Case {
    const char16* style;
    int polls;
    int contact_lists;
  };
  // Per tick after login: None nothing, Light one poll, Heavy Lists again.
  const Case kCases[] = {{u"None", 0, 1}, {u"Light", 1, 1}, {u"Heavy", 0, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.style));
    ConfigSettings::Instance()->Set(u"PollManager", u"Style", c.style);
    PollManager::DestroyForTesting();
    LoginManager::Instance()->ResetForTesting();
    const int polls = Polls();
    const int lists = Lists("Contacts");
    LogIn(u"alice@example.com", u"secret");
    EXPECT_EQ(lists + 1, Lists("Contacts"));  // the login's sync runs in every style
    Tick();
    EXPECT_EQ(polls + c.polls, Polls());
    EXPECT_EQ(lists + c.contact_lists, Lists("Contacts"));
  }
}

TEST_F(PollLoopTest, AcceptedEditAppliesItsObjectsAndPollsAtOnce) {
  LogIn(u"alice@example.com", u"secret");
  const int polls = Polls();
  auto edit = std::make_shared<Collection>();
  TSServerApi::Instance()->EditCollections({edit});
  Settle();
  EXPECT_EQ(polls + 1, Polls());
  EXPECT_EQ(1u, PollManager::Instance()->GetRevision(u"Collections"));
  // A failed edit with code 6 only shows the notice; with 5 it ends the login.
  server_.ScriptFault("Collections/Edit", Fault::kError6);
  TSServerApi::Instance()->EditCollections({edit});
  Settle();
  EXPECT_EQ(string16(kLoginStateLoggedIn), LoginManager::Instance()->state());
  EXPECT_EQ(1u, notices_.messages.size());
  server_.ScriptFault("Collections/Edit", Fault::kError5);
  TSServerApi::Instance()->EditCollections({edit});
  Settle();
  EXPECT_EQ(string16(kLoginStateLoginFailed), LoginManager::Instance()->state());
}

TEST_F(PollLoopTest, SendWithOnlyKnownMessagesSendsNothing) {
  LogIn(u"alice@example.com", u"secret");
  MessageSend sent;
  sent.set_id(5);
  const size_t before = server_.requests().size();
  TSServerApi::Instance()->SendMessages({sent});
  TSServerApi::Instance()->EditCollections({});
  Settle();
  EXPECT_EQ(before, server_.requests().size());
  MessageSend fresh;
  TSServerApi::Instance()->SendMessages({sent, fresh});
  Settle();
  EXPECT_EQ(1, server_.CountTargets("Messages/Send/"));
  EXPECT_EQ(1u, server_.Revision(alice_, "Messages"));
}

TEST_F(PollLoopTest, SlowListOfAnEarlierUserIsDropped) {
  server_.AddObject(alice_, "Contacts", "<Contact><Id>70</Id><Revision>1</Revision></Contact>");
  server_.ScriptFault("Contacts/List", Fault::kSlow);
  LoginManager::Instance()->Login(u"alice@example.com", u"secret", false);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  LoginManager::Instance()->Logout();
  LogIn(u"bob@example.com", u"hunter2");
  server_.Release();
  Settle();
  EXPECT_EQ(0u, PollManager::Instance()->GetRevision(u"Contacts"));
  EXPECT_EQ(0u, ContactManager::Instance()->GetLocalId(70));
}

}  // namespace
}  // namespace tesselo
