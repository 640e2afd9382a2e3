// The poll loop and the object requests against the loopback account server:
// intervals and styles from settings, ticks on a stepped clock, which types
// are listed when, the revision hand-off of replies, and replies that come
// too late or carry hostile values.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/feeds/content_item.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/ds_object_registry.h"
#include "core/store/message.h"
#include "store/manager_test_support.h"
#include "store/server_session_test_support.h"

namespace tesselo {
namespace {

using Fault = AccountServer::Fault;

class PollLoopTest : public ServerSessionTest {};

// Registered under a name no stored type has: notes the thread that reads
// each element or row of that name, which is then skipped as unknown.
class ThreadProbe : public DsObjectRegistration {
 public:
  ThreadProbe() : DsObjectRegistration(u"ThreadProbe") {}
  static ThreadProbe* Get() {
    static const std::shared_ptr<ThreadProbe> probe = [] {
      auto made = std::make_shared<ThreadProbe>();
      DsObjectRegistry::Instance()->Register(made);
      return made;
    }();
    return probe.get();
  }
  DsObjectPtr Create() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
    return nullptr;
  }
  std::vector<std::thread::id> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(threads_, {});
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::thread::id> threads_;
};

std::thread::id StoreWorkerThread() {
  std::promise<std::thread::id> thread;
  std::future<std::thread::id> found = thread.get_future();
  GetStoreWorkerPool()->Post([&thread] { thread.set_value(std::this_thread::get_id()); });
  return found.get();
}

// Notes the thread on which the contact manager announces each batch.
struct ContactBatchThreads : sigslot::has_slots<> {
  ContactBatchThreads() {
    DsObjectManagerT<Contact>::Changed().connect(this, &ContactBatchThreads::On);
  }
  void On(const DsObjectManager::Notifications&) { threads.push_back(std::this_thread::get_id()); }
  std::vector<std::thread::id> threads;
};

// Occupies the store worker until Release, or until the patience runs out;
// with a database, inside an open batch of it, as a long save would.
class BusyStoreWorker {
 public:
  explicit BusyStoreWorker(DsObjectDb* db = nullptr) : state_(std::make_shared<State>()) {
    GetStoreWorkerPool()->Post([db, state = state_] {
      if (db) db->BeginTransaction();
      {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->busy = true;
        state->changed.notify_all();
        state->timedOut = !state->changed.wait_for(
            lock, std::chrono::duration<double>(testing_support::kPatienceSeconds),
            [&state] { return state->released; });
      }
      if (db) db->EndTransaction();
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::duration<double>(testing_support::kPatienceSeconds),
                             [this] { return state_->busy; });
  }
  ~BusyStoreWorker() { Release(); }
  BusyStoreWorker(const BusyStoreWorker&) = delete;
  BusyStoreWorker& operator=(const BusyStoreWorker&) = delete;

  void Release() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  // The worker stopped waiting by itself: whoever was to release it was
  // stuck meanwhile.
  bool timed_out() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->timedOut;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool released = false;
    bool timedOut = false;
  };
  std::shared_ptr<State> state_;
};

// Makes the store worker busy in a batch the moment the session is logged
// in, before the poll loop starts.
struct BusyAtLogin : sigslot::has_slots<> {
  explicit BusyAtLogin(DsObjectDb* database) : db(database) {
    LoginManager::StateChanged.connect(this, &BusyAtLogin::On);
  }
  void On(const string16& state) {
    if (state == kLoginStateLoggedIn && !worker) worker = std::make_unique<BusyStoreWorker>(db);
  }
  DsObjectDb* db;
  std::unique_ptr<BusyStoreWorker> worker;
};

// Stored for the user: contact 77 and the revisions Contacts 12 and
// Collections 4.
void StoreContactAndRevisions(DsObjectDb& db) {
  auto contact = std::make_shared<Contact>();
  contact->set_id(77);
  contact->set_revision(3);
  db.Save(contact);
  db.Save(nullptr);
  db.SaveRevision(RevisionStore(u"Contacts", 12));
  db.SaveRevision(RevisionStore(u"Collections", 4));
}

std::string ReplyWithObjects(const std::string& objects, const std::string& rest = "") {
  return "<?xml version=\"1.0\"?><Reply><CorrelationId>1</CorrelationId><Data><DsObjects>" +
         objects + "</DsObjects>" + rest + "</Data></Reply>";
}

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

// A type is listed, from its known revision, only when the poll shows a
// newer one; the List reply's Revision is what the next poll carries.
TEST_F(PollLoopTest, PollReplyListsFromTheKnownRevisionOnlyWhenNewer) {
  LogIn(u"alice@example.com", u"secret");
  PollManager* poll = PollManager::Instance();
  struct Case {
    uint64_t known;
    uint64_t polled;
    const char* listed_from;  // null: nothing listed
  };
  const Case kCases[] = {
      {0, 12, "0"}, {12, 12, nullptr}, {0, 0, nullptr}, {12, 20, "12"}, {20, 12, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.known) + " then " + std::to_string(c.polled));
    poll->SetRevision(RevisionStore(u"Contacts", c.known));
    const int lists = Lists("Contacts");
    poll->OnPollReply({RevisionStore(u"Contacts", c.polled)}, 0);
    Settle();
    EXPECT_EQ(lists + (c.listed_from ? 1 : 0), Lists("Contacts"));
    if (c.listed_from) {
      EXPECT_EQ(c.listed_from, LastListRevision("Contacts"));
    }
    EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
  }
  server_.SetScriptedBody(ReplyWithObjects("", "<Revision>20</Revision>"));
  server_.ScriptFault("Contacts/List", Fault::kBody);
  poll->OnPollReply({RevisionStore(u"Contacts", 30)}, 0);
  Settle();
  EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
  Tick();
  EXPECT_EQ("20", LastPoll("ContactsRevision"));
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

// List replies are read on the store worker whatever they carry; Edit and
// Send replies on the main thread. Every batch is applied on the main thread.
TEST_F(PollLoopTest, ListRepliesAreReadOnTheStoreWorker) {
  ThreadProbe* probe = ThreadProbe::Get();
  const std::thread::id worker = StoreWorkerThread();
  const std::thread::id main = std::this_thread::get_id();
  ASSERT_NE(worker, main);
  LogIn(u"alice@example.com", u"secret");
  ContactBatchThreads applied;
  struct Case {
    const char* target;
    std::function<void()> send;
    std::thread::id reader;
  };
  const Case kCases[] = {
      {"Contacts/List",
       [] { PollManager::Instance()->OnPollReply({RevisionStore(u"Contacts", 3)}, 0); }, worker},
      {"Collections/Edit",
       [] { TSServerApi::Instance()->EditCollections({std::make_shared<Collection>()}); }, main},
      {"Messages/Send", [] { TSServerApi::Instance()->SendMessages({MessageSend()}); }, main},
  };
  uint64_t contact_id = 700;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    ++contact_id;
    server_.SetScriptedBody(ReplyWithObjects("<ThreadProbe/><Contact><Id>" +
                                             std::to_string(contact_id) +
                                             "</Id><Revision>1</Revision></Contact>"));
    server_.ScriptFault(c.target, Fault::kBody);
    probe->Take();
    applied.threads.clear();
    c.send();
    Settle();
    EXPECT_EQ(std::vector<std::thread::id>{c.reader}, probe->Take());
    EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(contact_id));
    EXPECT_EQ(std::vector<std::thread::id>{main}, applied.threads);
  }
}

// With objects kept in the store, a login with stored revisions loads the
// stored rows on the worker, applies them, then polls with those revisions
// instead of listing; without stored revisions it lists as usual.
TEST_F(PollLoopTest, StoredRevisionsLoadOnTheWorkerThenPollAtOnce) {
  ScopedDsObjectsSetting keep_objects;
  ThreadProbe* probe = ThreadProbe::Get();
  const std::thread::id worker = StoreWorkerThread();
  struct Case {
    const char* name;
    bool stored;
    int polls;
    int lists;
  };
  const Case kCases[] = {{"stored revisions", true, 1, 0}, {"none stored", false, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    db_.Recreate();
    if (c.stored) {
      StoreContactAndRevisions(db_);
      ASSERT_TRUE(
          db_.Exec(" INSERT INTO DsObjects ( DsObjectId , DsObjectType , Tag , Val) VALUES (99 , "
                   "'ThreadProbe' , 'Id' , '99' ) "));
    }
    PollManager::DestroyForTesting();
    LoginManager::Instance()->ResetForTesting();
    ResetManagersForTesting();
    probe->Take();
    const int polls = Polls();
    const int lists = Lists("Contacts");
    LogIn(u"alice@example.com", u"secret");
    EXPECT_EQ(polls + c.polls, Polls());
    EXPECT_EQ(lists + c.lists, Lists("Contacts"));
    if (c.stored) {
      EXPECT_EQ("12", LastPoll("ContactsRevision"));
      EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(77));
      EXPECT_EQ(std::vector<std::thread::id>{worker}, probe->Take());
      EXPECT_TRUE(PollManager::Instance()->timer()->IsRunning());
    }
  }
}

// At login the worker may be deep in a batch: the stored revisions are read
// after it, and the login does not wait for it meanwhile.
TEST_F(PollLoopTest, LoginDoesNotWaitForABusyWorkerToReadStoredRevisions) {
  ScopedDsObjectsSetting keep_objects;
  StoreContactAndRevisions(db_);
  PollManager* poll = PollManager::Instance();
  BusyAtLogin busy(&db_);
  LoginManager::Instance()->Login(u"alice@example.com", u"secret", false);
  ASSERT_TRUE(RunUntil([] { return LoginManager::Instance()->IsLoggedIn(false); }));
  ASSERT_TRUE(busy.worker);
  EXPECT_FALSE(busy.worker->timed_out());
  EXPECT_TRUE(poll->started());
  EXPECT_TRUE(poll->revisions().empty());
  EXPECT_EQ(0, Polls() + Lists("Contacts") + Lists("Collections"));

  busy.worker->Release();
  Settle();
  EXPECT_FALSE(busy.worker->timed_out());
  EXPECT_EQ(12u, poll->GetRevision(u"Contacts"));
  EXPECT_EQ(4u, poll->GetRevision(u"Collections"));
  EXPECT_EQ(1, Polls());
  EXPECT_EQ("12", LastPoll("ContactsRevision"));
  EXPECT_EQ(0, Lists("Contacts") + Lists("Collections"));
  EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(77));
}

// The stored revisions come back to the session that asked for them: a
// logout or a new login before they arrive drops them, and a revision that a
// reply gave meanwhile is kept over the stored one.
TEST_F(PollLoopTest, StoredRevisionsApplyOnlyToTheirSessionAndYieldToKnownOnes) {
  ScopedDsObjectsSetting keep_objects;
  LoginManager* login = LoginManager::Instance();
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    uint64_t contacts;     // known afterwards
    uint64_t collections;  // known afterwards
    int polls;
    bool loaded;  // the stored contact applied
  };
  const Case kCases[] = {
      {"a reply's revision",
       [] { PollManager::Instance()->SetRevision(RevisionStore(u"Contacts", 5)); }, 5, 4, 1, true},
      {"logout", [login] { login->Logout(); }, 0, 0, 0, false},
      {"logout and login again",
       [this, login] {
         login->Logout();
         login->Login(u"alice@example.com", u"secret", false);
         ASSERT_TRUE(RunUntil([login] { return login->IsLoggedIn(false); }));
       },
       12, 4, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    db_.Recreate();
    StoreContactAndRevisions(db_);
    PollManager::DestroyForTesting();
    login->ResetForTesting();
    ResetManagersForTesting();
    const int polls = Polls();
    const int lists = Lists("Contacts") + Lists("Collections");
    {
      BusyStoreWorker busy;
      login->Login(u"alice@example.com", u"secret", false);
      ASSERT_TRUE(RunUntil([login] { return login->IsLoggedIn(false); }));
      ASSERT_NO_FATAL_FAILURE(c.meanwhile());
      busy.Release();
      Settle();
      EXPECT_FALSE(busy.timed_out());
    }
    PollManager* poll = PollManager::Instance();
    EXPECT_EQ(c.contacts, poll->GetRevision(u"Contacts"));
    EXPECT_EQ(c.collections, poll->GetRevision(u"Collections"));
    EXPECT_EQ(polls + c.polls, Polls());
    if (c.polls) {
      EXPECT_EQ(std::to_string(c.contacts), LastPoll("ContactsRevision"));
    }
    EXPECT_EQ(lists, Lists("Contacts") + Lists("Collections"));
    EXPECT_EQ(c.loaded, ContactManager::Instance()->GetLocalId(77) != 0);
  }
}

// The stored objects are read on the store worker after the revisions; a
// logout while they are on their way to the main queue drops them, so the
// logged-out user's contacts do not come back.
TEST_F(PollLoopTest, StoredObjectsOfALoggedOutSessionAreDropped) {
  ScopedDsObjectsSetting keep_objects;
  LoginManager* login = LoginManager::Instance();
  StoreContactAndRevisions(db_);
  PollManager::DestroyForTesting();
  login->ResetForTesting();
  ResetManagersForTesting();
  const int polls = Polls();
  PollManager* poll = PollManager::Instance();
  {
    // The revisions' read waits behind the busy worker; once released, the
    // main queue is run only until they arrive, which sends the objects'
    // read to the worker.
    BusyStoreWorker busy;
    login->Login(u"alice@example.com", u"secret", false);
    ASSERT_TRUE(RunUntil([login] { return login->IsLoggedIn(false); }));
    busy.Release();
    ASSERT_TRUE(RunUntil([poll] { return poll->GetRevision(u"Contacts") == 12; }));
  }
  StoreWorkerThread();  // the objects' read is done, its answer queued
  login->Logout();
  Settle();
  EXPECT_EQ(0u, ContactManager::Instance()->GetLocalId(77));
  EXPECT_EQ(polls, Polls());
}

// Hostile List replies: what is known is applied, the rest skipped; the mark
// always goes and the revision only moves to a number the server sent.
TEST_F(PollLoopTest, HostileListRepliesKeepMarksAndRevisionsConsistent) {
  LogIn(u"alice@example.com", u"secret");
  std::string many;
  for (int i = 1; i <= 3000; ++i) {
    many += "<Contact><Id>" + std::to_string(10000 + i) + "</Id><Revision>1</Revision></Contact>";
  }
  struct Case {
    const char* name;
    std::string body;
    uint64_t revision;  // known afterwards, from 5 before
    uint64_t held;      // a contact id then held, or 0
  };
  const Case kCases[] = {
      {"thousands of elements", ReplyWithObjects(many, "<Revision>9</Revision>"), 9, 13000},
      {"nested, unknown and text",
       ReplyWithObjects("x<Unknown><Contact><Id>21</Id><Revision>1</Revision></Contact></Unknown>y"
                        "<Contact><Id>22</Id><Revision>1</Revision></Contact>z",
                        "<Revision>7</Revision>"),
       7, 22},
      {"revision not a number", ReplyWithObjects("", "<Revision>seven</Revision>"), 5, 0},
      {"negative revision", ReplyWithObjects("", "<Revision>-7</Revision>"), 5, 0},
      {"revision too large", ReplyWithObjects("", "<Revision>99999999999999999999</Revision>"), 5,
       0},
      {"revision going back", ReplyWithObjects("", "<Revision>2</Revision>"), 2, 0},
      {"no DsObjects", "<Reply><Data><Revision>6</Revision></Data></Reply>", 6, 0},
  };
  PollManager* poll = PollManager::Instance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    poll->SetRevision(RevisionStore(u"Contacts", 5));
    server_.SetScriptedBody(c.body);
    server_.ScriptFault("Contacts/List", Fault::kBody);
    const int lists = Lists("Contacts");
    poll->OnPollReply({RevisionStore(u"Contacts", 50)}, 0);
    Settle();
    EXPECT_EQ(lists + 1, Lists("Contacts"));
    EXPECT_FALSE(poll->revisions().at(u"Contacts").pending_);
    EXPECT_EQ(c.revision, poll->GetRevision(u"Contacts"));
    if (c.held) {
      EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(c.held));
    }
  }
  // The nested contact was not taken for one of the list.
  EXPECT_EQ(0u, ContactManager::Instance()->GetLocalId(21));
  EXPECT_TRUE(notices_.messages.empty());
}

// A Poll reply without revisions lists nothing; revisions that are no
// numbers count as 0 and list nothing either; the timer keeps running.
TEST_F(PollLoopTest, PollRepliesWithoutUsableRevisionsListNothing) {
  LogIn(u"alice@example.com", u"secret");
  const char* const kBodies[] = {
      "<Reply><Data></Data></Reply>",
      "<Reply><Data><ContactsRevision>x</ContactsRevision><MessagesRevision>-1"
      "</MessagesRevision><CollectionsRevision></CollectionsRevision>"
      "<Interval>-5</Interval></Data></Reply>",
  };
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    const size_t requests = server_.requests().size();
    server_.SetScriptedBody(body);
    server_.ScriptFault("Object/Poll", Fault::kBody);
    Tick();
    EXPECT_EQ(requests + 1, server_.requests().size());  // the Poll only
    EXPECT_EQ(3600, PollManager::Instance()->timer()->GetInterval());
    EXPECT_TRUE(PollManager::Instance()->timer()->IsRunning());
  }
}

// End to end: the initial sync, a favourite added here through the
// collection manager, then one added and one removed by another client of
// the user, seen through the next poll; the items on screen follow.
TEST_F(PollLoopTest, FavouritesReachTheItemsOnScreen) {
  server_.AddObject(alice_, "Contacts", "<Contact><Id>7</Id><Revision>1</Revision></Contact>");
  server_.AddCollection(alice_, 300, "Private");
  ContentFeedPtr feed = CreateContentFeed(kContentSourceRss, u"http://photos.example.test/rss");
  auto on_screen = [&feed](const string16& guid) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = guid;
    item->link_ = u"http://photos.example.test/" + guid;
    item->EnsureProperties();
    return item;
  };
  ContentItemPtr first = on_screen(u"photo-1");
  ContentItemPtr second = on_screen(u"photo-2");
  auto favourite = [](const ContentItemPtr& item) {
    string16 value;
    return item->Get(kItemFavoriteKey, &value) && value == u"true";
  };

  LogIn(u"alice@example.com", u"secret");
  EXPECT_NE(0u, ContactManager::Instance()->GetLocalId(7));
  CollectionManager* collections = CollectionManager::Instance();
  ASSERT_NE(nullptr, collections->GetCollection(false));
  EXPECT_FALSE(favourite(first));

  // Added here: the edit's answer is applied at once and polls; nothing is
  // newer than what it brought, so nothing is listed.
  collections->AddAttachments({Attachment(first)}, false);
  Settle();
  const std::vector<uint64_t> members = server_.Members(alice_, 300, "Attachment");
  ASSERT_EQ(1u, members.size());
  EXPECT_TRUE(favourite(first));
  EXPECT_NE(0u, collections->FindAttachment(first, false));
  EXPECT_EQ(1, Polls());
  EXPECT_EQ(1, Lists("Collections"));
  const uint64_t after_edit = server_.Revision(alice_, "Collections");
  EXPECT_EQ(after_edit, PollManager::Instance()->GetRevision(u"Collections"));

  // Another client adds the second and removes the first; the next tick's
  // poll lists the collections from the known revision.
  server_.ApplyEdit(alice_,
                    "<Collection><Id>300</Id><Attachment><ContentId>photo-2</ContentId>"
                    "<Weblink>http://photos.example.test/photo-2</Weblink></Attachment>"
                    "<Attachment><Deleted>true</Deleted><Id>" +
                        std::to_string(members[0]) + "</Id></Attachment></Collection>");
  Tick();
  EXPECT_EQ(2, Polls());
  EXPECT_EQ(2, Lists("Collections"));
  EXPECT_EQ(std::to_string(after_edit), LastListRevision("Collections"));
  EXPECT_TRUE(favourite(second));
  EXPECT_FALSE(favourite(first));
  EXPECT_EQ(0u, collections->FindAttachment(first, false));
  EXPECT_NE(0u, collections->FindAttachment(second, false));
  EXPECT_EQ(1u, collections->GetCollection(false)->attachmentIds_.size());
  EXPECT_EQ(server_.Revision(alice_, "Collections"),
            PollManager::Instance()->GetRevision(u"Collections"));
  EXPECT_TRUE(notices_.messages.empty());
}

}  // namespace
}  // namespace tesselo
