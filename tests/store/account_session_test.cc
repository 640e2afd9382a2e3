// The login session against the loopback account server: the request
// envelope and its signatures on the wire, the session's states, what it
// keeps and stores, and how every kind of failed or hostile reply ends.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/digest.h"
#include "core/foundation/locale.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/store/account_notices.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/login_manager.h"
#include "core/store/poll_manager.h"
#include "core/store/ts_server_api.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "store/server_session_test_support.h"
#include "support/account_server.h"
#include "support/freed_memory_watch.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::ScopedTempDir;
using Fault = AccountServer::Fault;

// Stands in for the user-visible notices, so that a test can count them and compare their text and
// icon. The icon is copied into a std::string, so ShowMessage must be given a non-null icon_name.
class RecordingNotices : public AccountNotices {
 public:
  void ShowMessage(const string16& message, const char* icon_name) override {
    messages.emplace_back(message, icon_name);
  }
  void ShowLoggedIn() override { ++loggedIn; }
  std::vector<std::pair<string16, std::string>> messages;
  int loggedIn = 0;
};

// Keeps the login events in the order they were logged. Tests compare the whole vector, or look at
// back() when only the latest outcome matters.
class RecordingLoginEvents : public LoginEventLog {
 public:
  void LogLoginEvent(UserActivityLog_LoginEvent_LoginEventType type) override {
    events.push_back(type);
  }
  std::vector<UserActivityLog_LoginEvent_LoginEventType> events;
};

// The result of Get is ignored. If it writes nothing, value stays empty, so a missing preference
// and one stored as empty text read the same here.
string16 Pref(const char16* group, const char16* key) {
  string16 value;
  Storage::Instance()->Get(u"Prefs", group, key, &value);
  return value;
}

// The protocol's own headers of a recorded request, in arrival order.
std::vector<std::string> ProtocolHeaders(const AccountServer::Recorded& request) {
  // Names are compared exactly, case included, and anything outside this list is dropped, so
  // headers added by the HTTP library do not disturb the comparisons. The outer loop runs over the
  // request, which keeps arrival order, and a header sent twice appears twice.
  static const char* const kNames[] = {"Session", "Signature", "AnonSignature", "Content-Type",
                                       "Content-Encoding"};
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) {
    for (const char* known : kNames) {
      if (name == known) names.push_back(name);
    }
  }
  return names;
}

// Returns the first match, or an empty string when the header is absent, so a missing header and
// an empty one look the same to the caller.
std::string HeaderOf(const AccountServer::Recorded& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return std::string();
}

// The text between "<name>" and "</name>" replaced by "*".
std::string Blank(std::string xml, const std::string& name) {
  // Handles just the first element of that name and returns the text unchanged if either tag is
  // missing. For "<Locale>en</Locale>" start is 0 and from is 0 + 6 + 2 = 8, the 2 being the angle
  // brackets, so the two characters before the closing tag become "*".
  const size_t start = xml.find("<" + name + ">");
  const size_t end = xml.find("</" + name + ">");
  if (start == std::string::npos || end == std::string::npos) return xml;
  const size_t from = start + name.size() + 2;
  return xml.replace(from, end - from, "*");
}

// Fixture for the session tests: a real main loop and curl requests against the loopback server,
// with notices, login events and state changes recorded. It derives from has_slots so that OnState
// can be connected to the LoginManager's StateChanged signal.
class AccountSessionTest : public ::testing::Test, public sigslot::has_slots<> {
 public:
  void SetUp() override {
    // A fatal assertion inside a helper returns from the helper alone. The macro makes SetUp stop
    // as well, instead of going on without a server or database.
    ASSERT_NO_FATAL_FAILURE(StartServerAndStore(server_, temp_, db_));
    // Storage and the managers are process-wide singletons, so what an earlier test left in them
    // would still be there. Both preferences are checked by tests and must start empty.
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"");
    Storage::Instance()->Set(u"Prefs", u"User", u"LoggedInUser", u"");
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    // Connected after the resets, so that any state change they cause stays out of states_.
    LoginManager::StateChanged.connect(this, &AccountSessionTest::OnState);
    alice_ = server_.AddUser("alice@example.com", "secret");
    bob_ = server_.AddUser("bob@example.com", "hunter2");
  }

  void TearDown() override {
    // Held replies are let go first, so that Settle can wait for every request to finish. The slot
    // is then disconnected before the reset, and the worker is drained while the database is still
    // installed. The database pointer is cleared last, before db_ itself is destroyed.
    server_.Release();
    Settle();
    LoginManager::StateChanged.disconnect(this);
    LoginManager::Instance()->ResetForTesting();
    PollManager::DestroyForTesting();
    DrainStoreWorker(loop_);
    DsObjectManager::set_database(nullptr);
    // The merge test switches compression on in the shared configuration; left there, it would
    // change the headers and bodies that later tests compare.
    ConfigSettings::Instance()->Remove(u"TSServerRequest", u"Gzip");
  }

  void OnState(const string16& state) { states_.push_back(state); }

  LoginManager* manager() { return LoginManager::Instance(); }

  // The result tells whether done came true before patience ran out. Callers that ignore it rely
  // on their later expectations to notice a timeout.
  bool RunUntil(const std::function<bool()>& done) {
    return loop_.RunUntil(done, testing_support::kPatienceSeconds);
  }

  // Every request the server does not hold answered and freed, and what
  // they posted run.
  void Settle() {
    // Compared with held() and not with zero, because a test may keep one reply back on purpose
    // while another login settles, as the stale reply test does. Waiting for zero would then last
    // until the timeout.
    RunUntil([this] { return TSServerRequest::LiveCount() == server_.held(); });
    DrainStoreWorker(loop_);
    loop_.RunOnce(0.0);
  }

  // "Not logged in" does not count as an outcome, so a test that logs out waits with Settle
  // instead. The check looks at the current state alone: it can already be true from an earlier
  // login until the next operation moves the state on.
  bool Ended() const {
    const string16& state = LoginManager::Instance()->state();
    return state == kLoginStateLoggedIn || state == kLoginStateLoginFailed;
  }

  // Logs in and waits for the outcome.
  void LogIn(const string16& name, const string16& password) {
    manager()->Login(name, password, false);
    // Ended is reached before the follow-up work is done, such as the first Lists and the posted
    // database work, so Settle runs before the caller looks at requests or stored rows.
    RunUntil([this] { return Ended(); });
    Settle();
  }

  // The targets in the order the engine sent them (by correlation id: two
  // connections may reach the server in either order).
  std::vector<std::string> SentOrder() const {
    // The map sorts by the numeric id, so 1000 comes after 999, which text order would reverse.
    // The id is read from xml and not from body, since body may be compressed. Two requests with
    // the same id would collapse into one entry, and a request without a number makes stoull
    // throw.
    std::map<uint64_t, std::string> by_id;
    for (const AccountServer::Recorded& request : server_.requests()) {
      by_id[std::stoull(AccountServer::Element(request.xml, "CorrelationId"))] = request.target;
    }
    std::vector<std::string> targets;
    for (const auto& [id, target] : by_id) targets.push_back(target);
    return targets;
  }

  // Alice's login, its challenge held by the server.
  void LoginHeldAtChallenge() {
    // The fault is scripted before Login so that this login's challenge meets it. On return the
    // server holds exactly one request and the manager still has the password, which is the
    // starting point the erasure paths need.
    server_.ScriptFault("Auth/Challenge", Fault::kSlow);
    manager()->Login(u"alice@example.com", u"secret", false);
    ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
    EXPECT_TRUE(manager()->has_password());
  }

  // Matches the full path, for example "/login/Auth/Logout/", and keeps arrival order, so back()
  // is the latest such request. An empty result means that none reached the server.
  std::vector<AccountServer::Recorded> RequestsTo(const std::string& target) const {
    std::vector<AccountServer::Recorded> out;
    for (const AccountServer::Recorded& request : server_.requests()) {
      if (request.target == target) out.push_back(request);
    }
    return out;
  }

  // The common end state of a failed login: failed state, no password or name in memory, no
  // session keys, and no stored user name. It uses EXPECT throughout, so one failure does not hide
  // the others.
  void ExpectLoginFailedAndErased() {
    EXPECT_EQ(string16(kLoginStateLoginFailed), manager()->state());
    EXPECT_FALSE(manager()->has_password());
    EXPECT_TRUE(manager()->username().empty());
    EXPECT_TRUE(manager()->login().sessionKey_.empty());
    EXPECT_TRUE(manager()->login().secretKey_.empty());
    EXPECT_EQ(u"", Pref(u"User", u"LoggedInUser"));
  }

  MainLoopLinux loop_;
  // Each ScopedInstall is declared after the object it points to. Members are destroyed in reverse
  // order, so the installation ends before the factory or recorder it refers to goes away.
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  RecordingNotices notices_;
  AccountNotices::ScopedInstall installNotices_{&notices_};
  RecordingLoginEvents events_;
  LoginEventLog::ScopedInstall installEvents_{&events_};
  AccountServer server_;
  ScopedTempDir temp_{"vistrama-account"};
  DsObjectDb db_;
  // Every announced state since the test began, or since the test last cleared it to watch a
  // single step.
  std::vector<string16> states_;
  uint64_t alice_ = 0;
  uint64_t bob_ = 0;
};

TEST_F(AccountSessionTest, LoginConversationOnTheWire) {
  // The counter runs on through the whole process, so ids are checked relative to its value here:
  // if it stands at 1000, the challenge must carry 1000 and the Authenticate request 1001.
  const uint64_t first = TSServerRequest::PeekCorrelationCounter();
  LogIn(u"Alice@Example.com", u"secret");
  ASSERT_EQ(string16(kLoginStateLoggedIn), manager()->state());
  const auto requests = server_.requests();
  // The poll loop's first Lists follow the login.
  ASSERT_EQ(4u, requests.size());
  // These two can be checked by arrival, because Authenticate needs the answer to Challenge before
  // it can be sent. The two Lists may overtake each other, so the full sequence is compared
  // through SentOrder.
  EXPECT_EQ("/login/Auth/Challenge/", requests[0].target);
  EXPECT_EQ("/login/Auth/Authenticate/", requests[1].target);
  EXPECT_EQ((std::vector<std::string>{"/login/Auth/Challenge/", "/login/Auth/Authenticate/",
                                      "/sharing/Contacts/List/", "/sharing/Collections/List/"}),
            SentOrder());
  // The document is compared byte for byte, including tabs, element order and the empty Data
  // element. Just the two values that vary with time and machine are blanked; they are checked on
  // their own below.
  EXPECT_EQ(Blank(Blank(requests[0].body, "Timestamp"), "Locale"),
            "<?xml version=\"1.0\"?>\n"
            "<Request>\n"
            "\t<Version>1.0.0</Version>\n"
            "\t<Type>Auth</Type>\n"
            "\t<Method>Challenge</Method>\n"
            "\t<CorrelationId>" +
                std::to_string(first) +
                "</CorrelationId>\n"
                "\t<Timestamp>*</Timestamp>\n"
                "\t<Locale>*</Locale>\n"
                "\t<Data/>\n"
                "</Request>\n");
  EXPECT_EQ(Utf16ToUtf8(DetectLocale()), AccountServer::Element(requests[0].body, "Locale"));
  const std::string timestamp = AccountServer::Element(requests[0].body, "Timestamp");
  // The timestamp is in seconds since the epoch. Sixty seconds either way leaves room for a slow
  // run and still catches milliseconds or a local-time offset of an hour.
  EXPECT_NEAR(static_cast<double>(std::stoll(timestamp)), static_cast<double>(time(nullptr)), 60);
  EXPECT_EQ(std::to_string(first + 1), AccountServer::Element(requests[1].body, "CorrelationId"));
  // The payload sits at two tabs inside Data.
  EXPECT_NE(std::string::npos,
            requests[1].body.find("\t<Data>\n\t\t<Username>Alice@Example.com</Username>\n"
                                  "\t\t<Challenge>"));
  // The password takes part only through the hashed Response and must not appear in the body as
  // typed.
  EXPECT_EQ(std::string::npos, requests[1].body.find("secret"));
  for (const auto& request : requests) {
    // The login's own requests are unsigned; the Lists after it are signed.
    const bool auth = request.target.rfind("/login/", 0) == 0;
    // No AnonSignature is expected because there is no anonymous account to merge, and no
    // Content-Encoding because compression is not switched on in this test.
    const std::vector<std::string> expected =
        auth ? std::vector<std::string>{"Content-Type"}
             : std::vector<std::string>{"Session", "Signature", "Content-Type"};
    EXPECT_EQ(expected, ProtocolHeaders(request));
    EXPECT_EQ("application/x-www-form-urlencoded", HeaderOf(request, "Content-Type"));
  }
}

// The response hashes the name with A to Z lowered, the password's hash and
// the challenge; a name typed in capitals answers as the same name in small
// letters.
TEST_F(AccountSessionTest, ChallengeResponseOfAKnownChallenge) {
  for (const char16* name : {u"Alice@Example.com", u"alice@example.com"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    // A fixed challenge makes the response a constant that can be written into the test. The same
    // constant is expected for both spellings of the name.
    server_.SetScriptedBody(
        "<Reply><CorrelationId>1</CorrelationId><Data><Challenge>c7f3a9</Challenge></Data>"
        "</Reply>");
    server_.ScriptFault("Auth/Challenge", Fault::kBody);
    // Authenticate is refused, so no session begins and the second round starts without a logout.
    // A scripted fault is used up by one request, which is why both are set again in each round.
    server_.ScriptFault("Auth/Authenticate", Fault::kError6);
    LogIn(name, u"secret");
    const auto authenticate = RequestsTo("/login/Auth/Authenticate/");
    ASSERT_FALSE(authenticate.empty());
    // The server's list of requests grows over the rounds, so back() picks the one sent by this
    // round.
    EXPECT_EQ("3ba9c0b20dd1e0bf2fc5f0125b028a56cf006bb4e0b7299799d3ec113e1df3bb",
              AccountServer::Element(authenticate.back().body, "Response"));
    EXPECT_EQ("c7f3a9", AccountServer::Element(authenticate.back().body, "Challenge"));
  }
}

// The password and its hash (which the protocol takes for the password)
// leave no copy in the blocks the main thread frees while a login runs: in
// UTF-8 and UTF-16 each. The server's thread is not watched: it computes the
// same hash itself.
TEST_F(AccountSessionTest, LoginLeavesNoCopyOfThePasswordOrItsHashInFreedMemory) {
  // The watch depends on the sanitizer's allocator. Without it the test is skipped, as an
  // unwatched run would prove nothing.
  if (!testing_support::FreedMemoryWatch::Available())
    GTEST_SKIP() << "needs the sanitizer allocator";
  server_.AddUser("carol@example.com", "a long pass phrase, well past any inline buffer");
  // Name, password and hash live outside the watched block, so the test's own copies are still
  // allocated while the watch runs and are not counted as leftovers. The password is long because
  // a short string can sit inside the string object and never get a heap block of its own.
  const string16 name = u"carol@example.com";
  const string16 password = u"a long pass phrase, well past any inline buffer";
  const string16 hash = Sha256Hex(password);
  // The order must match kinds below, since hits(i) is reported by index.
  std::vector<std::string> patterns = {
      Utf16ToUtf8(password), Utf16ToUtf8(hash),
      testing_support::FreedMemoryWatch::BytesOf(std::u16string(password.begin(), password.end())),
      testing_support::FreedMemoryWatch::BytesOf(std::u16string(hash.begin(), hash.end()))};
  const char* const kinds[] = {"password, UTF-8", "hash, UTF-8", "password, UTF-16",
                               "hash, UTF-16"};
  {
    testing_support::FreedMemoryWatch watch(std::move(patterns));
    manager()->Login(name, password, false);
    ASSERT_TRUE(RunUntil([this] { return Ended(); }));
    Settle();
    // Watching stops before the expectations, so memory they allocate and free is not examined.
    // The login must also have succeeded: zero hits after an early failure would say little about
    // the steps that use the hash.
    watch.Stop();
    EXPECT_TRUE(manager()->IsLoggedIn(false));
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(kinds[i]);
      EXPECT_EQ(watch.hits(i), 0u);
    }
  }
}

TEST(LoginNameLowering, OnlyAsciiCapitalsAreLowered) {
  // The second row tests the edges of the range: "@" comes just before "A" and "[" just after "Z",
  // and both must stay. In the last row the two halves of a surrogate pair pass unchanged while
  // the X after them is lowered.
  struct Case {
    const char16* typed;
    const char16* lowered;
  } const kCases[] = {
      {u"Alice@Example.COM", u"alice@example.com"},
      {u"AZ[`az@09", u"az[`az@09"},
      // Latin-1 and beyond stay as typed (tolower on them was undefined).
      {u"\u00C4LICE", u"\u00C4lice"},
      {u"\u0141\u0130\u0410\uFF21", u"\u0141\u0130\u0410\uFF21"},
      {u"\xD83D\xDE00X", u"\xD83D\xDE00x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.lowered));
    EXPECT_EQ(string16(c.lowered), LowerAscii(c.typed));
  }
}

TEST_F(AccountSessionTest, LoggedInSessionIsKeptStoredAndAnnounced) {
  server_.SetServerSchema(9);
  // Holding the Authenticate reply gives the test a look at the session between its two steps,
  // when the challenge has been answered but no keys have arrived.
  server_.ScriptFault("Auth/Authenticate", Fault::kSlow);
  manager()->Login(u"Alice@Example.com", u"secret", false);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  // The challenge was answered: the password is gone, the name still kept.
  EXPECT_FALSE(manager()->has_password());
  EXPECT_EQ(u"Alice@Example.com", manager()->username());
  EXPECT_EQ(string16(kLoginStateAuthorizing), manager()->state());
  server_.Release();
  ASSERT_TRUE(RunUntil([this] { return Ended(); }));
  Settle();
  // Just these two changes are announced, although the login took two requests: moving from the
  // challenge to Authenticate raises no state of its own.
  EXPECT_EQ((std::vector<string16>{kLoginStateAuthorizing, kLoginStateLoggedIn}), states_);
  EXPECT_TRUE(manager()->IsLoggedIn(false));
  EXPECT_TRUE(manager()->username().empty());
  // The name is stored as typed, capitals included; lowering applies to the hash alone. The copy
  // in the manager is empty by now.
  EXPECT_EQ(u"Alice@Example.com", Pref(u"User", u"LoggedInUser"));
  EXPECT_EQ(u"true", Pref(u"Misc", u"LoggedInAtLeastOnce"));
  EXPECT_EQ(alice_, manager()->login().userId_);
  EXPECT_FALSE(manager()->login().anonymous_);
  EXPECT_EQ(1, notices_.loggedIn);
  EXPECT_TRUE(notices_.messages.empty());
  EXPECT_EQ(
      std::vector<UserActivityLog_LoginEvent_LoginEventType>{
          UserActivityLog_LoginEvent::kLoginEventLogin},
      events_.events);
  // The poll loop started with the session: its first lists went out.
  EXPECT_TRUE(PollManager::Instance()->started());
  EXPECT_TRUE(PollManager::Instance()->timer()->IsRunning());
  // The session row is stored with the server's keys; the own contact exists.
  LoginStore stored;
  // The row is read back from the database and compared with the keys in memory, so a later
  // process can resume with the same session.
  ASSERT_TRUE(db_.LoadLogin(stored));
  EXPECT_EQ(alice_, stored.userId_);
  EXPECT_EQ(manager()->login().sessionKey_, stored.sessionKey_);
  EXPECT_EQ(manager()->login().secretKey_, stored.secretKey_);
  // The 9 is the value set with SetServerSchema at the top; it travels in the Authenticate reply
  // and must end up in the Schema table.
  EXPECT_EQ(1, db_.ExecScalar("SELECT count(*) FROM Schema WHERE Type = 'Server' AND Version = 9"));
  EXPECT_NE(0u, manager()->GetSelfContactId());
  auto self = ContactManager::Instance()->Get(manager()->GetSelfContactId());
  ASSERT_TRUE(self);
  // The name is set on the contact that Get returned, and the display name then shows it, so the
  // manager must be reading that same object.
  self->firstname_ = u"Alice";
  EXPECT_EQ(u"Alice", manager()->GetUserDisplayName());
}

TEST_F(AccountSessionTest, LogoutIsSignedAndErasesTheKeys) {
  LogIn(u"alice@example.com", u"secret");
  ASSERT_TRUE(manager()->IsLoggedIn(false));
  // Copied before Logout, which erases both keys. The copies are needed to check the signature and
  // to search the traffic for the secret.
  const string16 session = manager()->login().sessionKey_;
  const string16 secret = manager()->login().secretKey_;
  manager()->Logout();
  Settle();
  EXPECT_EQ(string16(kLoginStateNotLoggedIn), manager()->state());
  const auto logout = RequestsTo("/login/Auth/Logout/");
  ASSERT_EQ(1u, logout.size());
  EXPECT_EQ((std::vector<std::string>{"Session", "Signature", "Content-Type"}),
            ProtocolHeaders(logout[0]));
  EXPECT_EQ(Utf16ToUtf8(session), HeaderOf(logout[0], "Session"));
  // The secret keys the signature and is never sent.
  const std::string signature = HeaderOf(logout[0], "Signature");
  // The signature is recomputed from the saved secret and the body as the server received it, so
  // the request must have been signed before the keys were erased. It is 64 lowercase hex digits,
  // that is 32 bytes.
  EXPECT_EQ(AccountServer::HmacHex(Utf16ToUtf8(secret), logout[0].body), signature);
  EXPECT_EQ(64u, signature.size());
  EXPECT_EQ(std::string::npos, signature.find_first_not_of("0123456789abcdef"));
  // Looks through every request of the session, bodies and header values alike, and not just the
  // logout.
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(std::string::npos, request.body.find(Utf16ToUtf8(secret)));
    for (const auto& header : request.headers) {
      EXPECT_EQ(std::string::npos, header.second.find(Utf16ToUtf8(secret)));
    }
  }
  std::string changed = logout[0].body;
  // Flips the lowest bit of one byte in the middle. The signature must no longer match, which
  // shows that it covers the document's content.
  changed[changed.size() / 2] ^= 1;
  EXPECT_NE(AccountServer::HmacHex(Utf16ToUtf8(secret), changed), signature);
  EXPECT_EQ(0u, server_.live_sessions());
  EXPECT_TRUE(server_.errors().empty());
  EXPECT_TRUE(manager()->login().sessionKey_.empty());
  EXPECT_TRUE(manager()->login().secretKey_.empty());
  EXPECT_EQ(u"", Pref(u"User", u"LoggedInUser"));
  LoginStore stored;
  ASSERT_TRUE(db_.LoadLogin(stored));
  // The stored row keeps the user id and loses just its keys, so the last user stays known but the
  // session cannot be resumed.
  EXPECT_EQ(alice_, stored.userId_);
  EXPECT_TRUE(stored.sessionKey_.empty());
  EXPECT_TRUE(stored.secretKey_.empty());
  EXPECT_EQ(UserActivityLog_LoginEvent::kLoginEventLogout, events_.events.back());
}

// A one-byte change of the secret (and so of every signature) is refused by
// the server with code 5, which ends the session.
TEST_F(AccountSessionTest, ServerRefusesAWrongSignature) {
  LogIn(u"alice@example.com", u"secret");
  ASSERT_TRUE(manager()->IsLoggedIn(false));
  LoginStore wrong = manager()->login();
  // Picks "b" if the first character is "a" and "a" otherwise, so the key always differs from the
  // real one yet keeps its length and stays a plausible key.
  wrong.secretKey_[0] = wrong.secretKey_[0] == u'a' ? u'b' : u'a';
  // Only the stored row is altered by the test. Reauthenticate has to work from that row for the
  // server to see a wrong signature.
  db_.SaveLogin(wrong);
  manager()->Reauthenticate();
  // The state is still "logged in" from before unless Reauthenticate has moved it, so Ended may
  // hold at once. Settle then waits for the server's reply before anything is checked.
  ASSERT_TRUE(RunUntil([this] { return Ended(); }));
  Settle();
  EXPECT_EQ(std::vector<int>{5}, server_.errors());
  ExpectLoginFailedAndErased();
  ASSERT_FALSE(notices_.messages.empty());
  EXPECT_EQ(u"Session not accepted", notices_.messages.back().first);
  EXPECT_EQ("icon.servererr", notices_.messages.back().second);
}

TEST_F(AccountSessionTest, LoginWhileLoggedInLogsOutFirst) {
  LogIn(u"alice@example.com", u"secret");
  // Drops the states of Alice's login, leaving the logout and Bob's login to be compared.
  states_.clear();
  LogIn(u"bob@example.com", u"hunter2");
  EXPECT_EQ(
      (std::vector<string16>{kLoginStateNotLoggedIn, kLoginStateAuthorizing, kLoginStateLoggedIn}),
      states_);
  // Nine requests in sending order. Alice's Logout has to go out before Bob's Challenge, while her
  // keys can still sign it.
  EXPECT_EQ(
      (std::vector<std::string>{
          "/login/Auth/Challenge/", "/login/Auth/Authenticate/", "/sharing/Contacts/List/",
          "/sharing/Collections/List/", "/login/Auth/Logout/", "/login/Auth/Challenge/",
          "/login/Auth/Authenticate/", "/sharing/Contacts/List/", "/sharing/Collections/List/"}),
      SentOrder());
  EXPECT_EQ(bob_, manager()->login().userId_);
  // Alice's session ended on the server too.
  EXPECT_EQ(1u, server_.live_sessions());
}

TEST_F(AccountSessionTest, AnonymousThenRealLoginMergesOnce) {
  manager()->CreateAnonymousAccount();
  ASSERT_TRUE(RunUntil([this] { return Ended(); }));
  Settle();
  // IsLoggedIn(true) accepts an anonymous session and IsLoggedIn(false) does not. An anonymous
  // login also shows no notice and leaves the "logged in at least once" preference empty.
  ASSERT_TRUE(manager()->IsLoggedIn(true));
  EXPECT_FALSE(manager()->IsLoggedIn(false));
  EXPECT_TRUE(manager()->login().anonymous_);
  const uint64_t anonymous = manager()->login().userId_;
  EXPECT_EQ(anonymous, manager()->anonymous_login().userId_);
  EXPECT_EQ(0, notices_.loggedIn);
  EXPECT_EQ(u"", Pref(u"Misc", u"LoggedInAtLeastOnce"));
  EXPECT_EQ((std::vector<string16>{kLoginStateCreatingAnonymousAccount, kLoginStateAuthorizing,
                                   kLoginStateLoggedIn}),
            states_);

  // Switched on after the anonymous account was created, so Create was sent uncompressed while
  // later requests are compressed. The table below expects Content-Encoding accordingly.
  ConfigSettings::Instance()->Set(u"TSServerRequest", u"Gzip", u"true");
  LogIn(u"alice@example.com", u"secret");
  ASSERT_TRUE(manager()->IsLoggedIn(false));
  // The real user comes first in the pair and the anonymous one second. Once merged, the
  // remembered anonymous id is zero, which leaves nothing to merge at the next login.
  EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{alice_, anonymous}}), server_.merges());
  EXPECT_EQ(0u, manager()->anonymous_login().userId_);
  EXPECT_TRUE(server_.errors().empty());

  // The headers of each request, in the order they are added.
  struct Case {
    const char* target;
    std::vector<std::string> headers;
  } const kCases[] = {
      {"/login/Auth/Create/", {"Content-Type"}},
      {"/login/Auth/Logout/", {"Session", "Signature", "Content-Type", "Content-Encoding"}},
      {"/login/Auth/Challenge/", {"Content-Type", "Content-Encoding"}},
      {"/login/Auth/Merge/",
       {"Session", "Signature", "AnonSignature", "Content-Type", "Content-Encoding"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    const auto requests = RequestsTo(c.target);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(c.headers, ProtocolHeaders(requests.back()));
  }
  // Compressed on the wire, signed over the document itself.
  const auto merge = RequestsTo("/login/Auth/Merge/");
  ASSERT_EQ(1u, merge.size());
  // The received bytes differ from the document because they are compressed. The signature below
  // is checked against xml, so signing has to come before compression.
  EXPECT_NE(merge[0].body, merge[0].xml);
  EXPECT_EQ(std::to_string(alice_), AccountServer::Element(merge[0].xml, "UserId"));
  EXPECT_EQ(std::to_string(anonymous), AccountServer::Element(merge[0].xml, "AnonUserId"));
  EXPECT_EQ(AccountServer::HmacHex(Utf16ToUtf8(manager()->login().secretKey_), merge[0].xml),
            HeaderOf(merge[0], "Signature"));

  // Never merged again, and no second anonymous account once a real one
  // logged in.
  LogIn(u"alice@example.com", u"secret");
  manager()->CreateAnonymousAccount();
  Settle();
  // The counts are still one after another full login and another request for an anonymous
  // account, so neither a second Merge nor a second Create was sent.
  EXPECT_EQ(1u, RequestsTo("/login/Auth/Merge/").size());
  EXPECT_EQ(1u, RequestsTo("/login/Auth/Create/").size());
}

TEST_F(AccountSessionTest, WrongPasswordFails) {
  LogIn(u"alice@example.com", u"wrong");
  ExpectLoginFailedAndErased();
  EXPECT_EQ(std::vector<int>{2}, server_.errors());
  // Exactly one notice is expected; a second one, for instance from a state change following the
  // error, would fail here.
  ASSERT_EQ(1u, notices_.messages.size());
  EXPECT_EQ(u"Unknown user or password", notices_.messages[0].first);
  EXPECT_EQ("icon.servererr", notices_.messages[0].second);
  EXPECT_EQ(UserActivityLog_LoginEvent::kLoginEventFailure, events_.events.back());
  EXPECT_EQ(0, notices_.loggedIn);
}

// Every way an Auth reply can fail ends in "Login Failed" with the password
// and keys gone, and the notice tells the server's text or the
// unable-to-connect text (code 1000).
TEST_F(AccountSessionTest, EveryFailedChallengeEndsTheLogin) {
  const string16 unable = Localize("notification-panel.unable-to-connect");
  // An empty text would let the comparisons below pass for a notice without a message.
  ASSERT_FALSE(unable.empty());
  // The client gives up after 1 second while a slow reply takes 2.5, so the kSlow case fails by
  // timeout and not by a late answer.
  ConfigSettings::Instance()->Set(u"Http", u"TotalTimeoutSeconds", u"1");
  server_.SetSlowDelay(std::chrono::milliseconds(2500));
  struct Case {
    Fault fault;
    string16 message;
  } const kCases[] = {
      {Fault::kError5, u"Session not accepted"},
      {Fault::kError6, u"Try again later"},
      // Errors win over Data, whose challenge is not used.
      {Fault::kError7WithData, u"Quota & limits"},
      {Fault::kError0NoData, unable},
      {Fault::kNoData, unable},
      {Fault::kBadXml, unable},
      {Fault::kHttp500, unable},
      {Fault::kDropped, unable},
      {Fault::kSlow, unable},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    notices_.messages.clear();
    server_.ScriptFault("Auth/Challenge", c.fault);
    LogIn(u"alice@example.com", u"secret");
    // The slow case leaves a reply waiting at the server after the client has given up. It is
    // released here so that it cannot reach into the next round or the teardown.
    server_.Release();
    Settle();
    ExpectLoginFailedAndErased();
    ASSERT_EQ(1u, notices_.messages.size());
    EXPECT_EQ(c.message, notices_.messages[0].first);
  }
  // The configuration is shared by the whole process, so the short timeout must not stay behind
  // for later tests.
  ConfigSettings::Instance()->Remove(u"Http", u"TotalTimeoutSeconds");
  // Covers all the cases together. One of them carried a challenge next to its error, and even
  // that one must not lead to an Authenticate request.
  EXPECT_TRUE(RequestsTo("/login/Auth/Authenticate/").empty());
}

// Code 5 ends the session whatever the request; other codes of requests
// that are not Auth only show the notice.
TEST_F(AccountSessionTest, FailuresOfOtherRequests) {
  struct Case {
    const char16* type;
    int code;
    bool ends_session;
  } const kCases[] = {
      {u"Collections", 5, true},
      {u"Collections", 6, false},
      {u"Contacts", 1000, false},
      {u"Auth", 6, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    // Logs in afresh in each round, because the previous case may have ended the session. If it
    // did not, Login logs out first.
    LogIn(u"alice@example.com", u"secret");
    ASSERT_TRUE(manager()->IsLoggedIn(false));
    notices_.messages.clear();
    TSServerError error;
    error.code = c.code;
    error.message = u"text";
    // The failure is handed straight to the API object, without a faulty reply from the server, so
    // type and code can be combined freely.
    TSServerApi::Instance()->OnRequestFailed(c.type, u"Edit", error);
    // Both directions are checked: the state must be "failed" when ends_session is true and must
    // not be when it is false. One notice is shown in either case.
    EXPECT_EQ(c.ends_session, manager()->state() == kLoginStateLoginFailed);
    EXPECT_EQ(1u, notices_.messages.size());
  }
}

// The base addresses come from downloaded configuration: a refused
// connection, an untrusted or missing address all end the login, and an
// untrusted one is never sent anything.
TEST_F(AccountSessionTest, UnusableLoginAddressesEndTheLogin) {
  const string16 unable = Localize("notification-panel.unable-to-connect");
  struct Case {
    std::string base;
  } const kCases[] = {
      {"http://127.0.0.1:1/login/"},
      {"http://attacker.example/login/"},
      {server_.LocalhostLoginBase()},
      {"ftp://127.0.0.1/login/"},
      {""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.base);
    notices_.messages.clear();
    // Only the login base is replaced. The other addresses keep pointing at the test server.
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceLogin", Utf8ToUtf16(c.base));
    LogIn(u"alice@example.com", u"secret");
    ExpectLoginFailedAndErased();
    ASSERT_EQ(1u, notices_.messages.size());
    EXPECT_EQ(unable, notices_.messages[0].first);
  }
  // Checked once after the loop: none of the addresses may have led to a request at the test
  // server.
  EXPECT_TRUE(server_.requests().empty());
}

// A request that cannot be signed is not sent, still uses its correlation
// number, and fails as code 1000.
TEST_F(AccountSessionTest, UnsignableRequestIsDroppedWithItsNumber) {
  const uint64_t first = TSServerRequest::PeekCorrelationCounter();
  // Puts the session in the middle of a login, so that the failure of the unsigned request has a
  // state to end.
  manager()->SetState(kLoginStateAuthorizing);
  // No session keys: Auth / Logout cannot be signed.
  TSServerApi::Instance()->Logout();
  Settle();
  EXPECT_EQ(first + 1, TSServerRequest::PeekCorrelationCounter());
  EXPECT_EQ(string16(kLoginStateLoginFailed), manager()->state());
  EXPECT_TRUE(server_.requests().empty());
  LogIn(u"alice@example.com", u"secret");
  const auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  // If the dropped Logout used number 1000, the next request to arrive carries 1001. Numbers are
  // therefore unique but may have gaps on the server's side.
  EXPECT_EQ(std::to_string(first + 1), AccountServer::Element(requests[0].body, "CorrelationId"));
}

TEST_F(AccountSessionTest, SignerRefusesUntrustedUrls) {
  LoginStore session;
  // Usable keys are set first, so in the loop the address alone decides whether a signature is
  // added.
  session.Set(alice_, u"session", u"secret", false);
  manager()->set_login_for_testing(session);
  // The last address begins with the loopback host's text but belongs to another domain, so
  // comparing just the beginning of the host would wrongly accept it.
  struct Case {
    const char16* url;
    bool signed_;
  } const kCases[] = {
      {u"http://127.0.0.1:9/sharing/Contacts/List/", true},
      {u"http://attacker.example/sharing/Contacts/List/", false},
      {u"http://127.0.0.1.attacker.example/x/", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    HttpRequest* request = HttpRequest::Create(u"POST", c.url);
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(c.signed_, TSServerRequest::AddSessionSignature(request, "<Request/>"));
    // The request is never sent, so the test gives up its own reference. AddSessionSignature does
    // not do that, whichever result it returns.
    request->Release();
  }
  // The opposite case: the address is one that was signed above, but without session keys there is
  // nothing to sign with and the call returns false.
  manager()->set_login_for_testing(LoginStore());
  HttpRequest* request = HttpRequest::Create(u"POST", u"http://127.0.0.1:9/x/");
  EXPECT_FALSE(TSServerRequest::AddSessionSignature(request, "<Request/>"));
  request->Release();
  loop_.RunOnce(0.0);
}

// A reply for Alice's login that arrives after she logged out and Bob logged
// in is dropped unread.
TEST_F(AccountSessionTest, StaleReplyIsNotAppliedToTheNextLogin) {
  server_.ScriptFault("Auth/Authenticate", Fault::kSlow);
  // Long enough for the reply to stay held through Alice's logout and the whole of Bob's login;
  // the test releases it itself.
  server_.SetSlowDelay(std::chrono::seconds(10));
  manager()->Login(u"alice@example.com", u"secret", false);
  ASSERT_TRUE(RunUntil([this] { return server_.held() == 1; }));
  manager()->Logout();
  LogIn(u"bob@example.com", u"hunter2");
  ASSERT_EQ(bob_, manager()->login().userId_);
  // Cleared just before the release, so any state announced from here on would come from the stale
  // reply. The stored row is checked too, as a late write could replace Bob's session without any
  // state change.
  states_.clear();
  server_.Release();
  Settle();
  EXPECT_EQ(bob_, manager()->login().userId_);
  EXPECT_TRUE(manager()->IsLoggedIn(false));
  EXPECT_TRUE(states_.empty());
  LoginStore stored;
  ASSERT_TRUE(db_.LoadLogin(stored));
  EXPECT_EQ(bob_, stored.userId_);
}

// Replies the session cannot use end the login instead of finishing it or
// leaving it "Authorizing".
TEST_F(AccountSessionTest, UnusableAuthenticateRepliesFail) {
  const std::string kHead = "<Reply><CorrelationId>1</CorrelationId><Data>";
  const std::string kTail = "</Data></Reply>";
  const std::string kKeys = "<Session>s1</Session><Secret>k1</Secret>";
  // The ids are zero, negative, not a number, too large for 64 bits (23 digits, where the maximum
  // has 20) and missing. The keys are empty, contain a tab or line break, or are 2000 characters
  // long. The tab is written as a character reference, so it appears only once the XML has been
  // parsed.
  const std::string kCases[] = {
      "<UserId>0</UserId>" + kKeys,
      "<UserId>-3</UserId>" + kKeys,
      "<UserId>abc</UserId>" + kKeys,
      "<UserId>99999999999999999999999</UserId>" + kKeys,
      kKeys,
      "<UserId>5</UserId><Session></Session><Secret>k1</Secret>",
      "<UserId>5</UserId><Session>s1</Session><Secret/>",
      "<UserId>5</UserId><Session>s&#9;1</Session><Secret>k1</Secret>",
      "<UserId>5</UserId><Session>s1</Session><Secret>k\n1</Secret>",
      "<UserId>5</UserId><Session>s1</Session><Secret>" + std::string(2000, 'k') + "</Secret>",
  };
  for (const std::string& data : kCases) {
    // Shortened so that the case with the 2000-character key does not flood a failure message.
    SCOPED_TRACE(data.substr(0, 80));
    server_.SetScriptedBody(kHead + data + kTail);
    server_.ScriptFault("Auth/Authenticate", Fault::kBody);
    LogIn(u"alice@example.com", u"secret");
    ExpectLoginFailedAndErased();
    EXPECT_EQ(0u, manager()->login().userId_);
    LoginStore stored;
    // LoadLogin succeeds although no session was stored. A user id of zero is what tells that
    // there is none.
    EXPECT_TRUE(db_.LoadLogin(stored));
    EXPECT_EQ(0u, stored.userId_);
  }
}

TEST_F(AccountSessionTest, UnusableChallengeAndReauthenticateRepliesFail) {
  server_.SetScriptedBody("<Reply><Data><Other>x</Other></Data></Reply>");
  server_.ScriptFault("Auth/Challenge", Fault::kBody);
  LogIn(u"alice@example.com", u"secret");
  ExpectLoginFailedAndErased();

  // The scripted fault was used up by the first login, so this one succeeds without clearing
  // anything. It supplies the session that Reauthenticate needs.
  LogIn(u"alice@example.com", u"secret");
  ASSERT_TRUE(manager()->IsLoggedIn(false));
  server_.SetScriptedBody("<Reply><Data><Session/></Data></Reply>");
  server_.ScriptFault("Auth/Reauthenticate", Fault::kBody);
  manager()->Reauthenticate();
  ASSERT_TRUE(RunUntil([this] { return Ended(); }));
  Settle();
  ExpectLoginFailedAndErased();
}

TEST_F(AccountSessionTest, OversizedReplyIsNotParsed) {
  std::string body = "<Reply><Data><Challenge>c</Challenge><Pad>";
  // The padding alone reaches the limit and the tags push the reply beyond it. The challenge
  // stands at the front, so reading just the first part would find it; the missing Authenticate
  // request shows that it was not used.
  body.append(TSServerRequest::kMaxReplyBytes, 'x');
  body += "</Pad></Data></Reply>";
  server_.SetScriptedBody(std::move(body));
  server_.ScriptFault("Auth/Challenge", Fault::kBody);
  LogIn(u"alice@example.com", u"secret");
  ExpectLoginFailedAndErased();
  EXPECT_TRUE(RequestsTo("/login/Auth/Authenticate/").empty());
}

// Truncated and randomly changed replies to Authenticate end the login
// cleanly, or (when the change left it usable) log in.
TEST_F(AccountSessionTest, MangledRepliesFailCleanly) {
  const std::string valid =
      "<?xml version=\"1.0\"?>\n<Reply><CorrelationId>7</CorrelationId><Data><UserId>41</UserId>"
      "<Session>abc</Session><Secret>def</Secret><ServerSchema>3</ServerSchema></Data></Reply>";
  // A fixed seed repeats the same sequence on each run with the same standard library, so a
  // failing round can be reproduced.
  std::mt19937 random(4611);
  for (int round = 0; round < 40; ++round) {
    std::string body = valid;
    if (round % 2 == 0) {
      // Even rounds cut the reply to between 0 and size - 1 bytes, so at least one byte is always
      // missing and an empty reply is possible.
      body.resize(std::uniform_int_distribution<size_t>(0, valid.size() - 1)(random));
    } else {
      // Odd rounds overwrite three positions. The same position may be drawn twice or receive the
      // byte it already had, so a changed reply can still be usable.
      for (int i = 0; i < 3; ++i) {
        body[std::uniform_int_distribution<size_t>(0, body.size() - 1)(random)] =
            static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      }
    }
    SCOPED_TRACE(body);
    server_.SetScriptedBody(body);
    server_.ScriptFault("Auth/Authenticate", Fault::kBody);
    LogIn(u"alice@example.com", u"secret");
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(manager()->has_password());
    // A login is allowed, but only with a non-zero user id and a session key that passes
    // IsUsableKey.
    if (manager()->IsLoggedIn(false)) {
      EXPECT_NE(0u, manager()->login().userId_);
      EXPECT_TRUE(LoginManager::IsUsableKey(manager()->login().sessionKey_));
    }
  }
}

// The password is overwritten on every path that leaves it unused.
TEST_F(AccountSessionTest, PasswordIsErasedOnEveryPath) {
  // Each path receives the running test so that it can use the fixture's server and manager. It
  // returns at the moment when the password should already be gone.
  struct Case {
    const char* name;
    std::function<void(AccountSessionTest*)> path;
  } const kCases[] = {
      {"failed challenge",
       [](AccountSessionTest* t) {
         t->server_.ScriptFault("Auth/Challenge", Fault::kError6);
         t->LogIn(u"alice@example.com", u"secret");
       }},
      {"logout while waiting for the challenge",
       [](AccountSessionTest* t) {
         t->LoginHeldAtChallenge();
         t->manager()->Logout();
       }},
      {"new login while waiting",
       [](AccountSessionTest* t) {
         t->LoginHeldAtChallenge();
         // Alice's held challenge has used up the slow fault, so this one meets Bob's challenge
         // and ends his login as well.
         t->server_.ScriptFault("Auth/Challenge", Fault::kError6);
         t->LogIn(u"bob@example.com", u"other");
       }},
      {"session handed in while waiting",
       [](AccountSessionTest* t) {
         t->LoginHeldAtChallenge();
         t->manager()->SetSession(u"7", u"s", u"k");
       }},
  };
  // Keeps the challenge held until Release below, so the reply cannot arrive by itself while a
  // path is running.
  server_.SetSlowDelay(std::chrono::seconds(10));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.path(this);
    // Checked before the held reply is released, so the path itself must erase the password. The
    // second check shows that the late reply does not bring it back.
    EXPECT_FALSE(manager()->has_password());
    server_.Release();
    Settle();
    EXPECT_FALSE(manager()->has_password());
  }
}

// Only the first row is usable. The others have an id that is not a number, zero or empty, an
// empty key, or a key with a control character, and nothing may be stored for them.
TEST_F(AccountSessionTest, SetSessionCases) {
  struct Case {
    const char16* user_id;
    const char16* session;
    const char16* secret;
    uint64_t stored;
  } const kCases[] = {
      {u"7", u"s7", u"k7", 7},   {u"x7", u"s", u"k", 0},    {u"0", u"s", u"k", 0},
      {u"", u"s", u"k", 0},      {u"8", u"", u"k", 0},      {u"8", u"s", u"", 0},
      {u"8", u"s\x01", u"k", 0}, {u"8", u"s", u"k\x7F", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(string16(c.user_id) + u"/" + c.session));
    // A new database for each case, so a row stored by the first cannot be mistaken for the result
    // of a later one.
    DsObjectDb fresh;
    ScopedTempDir folder("vistrama-session");
    fresh.OpenInFolder(Utf8ToUtf16(folder.path()));
    fresh.CreateTables();
    DsObjectManager::set_database(&fresh);
    manager()->ResetForTesting();
    // Starting from "logged in" makes the change to "not logged in" visible. Even usable values
    // are just stored: SetSession neither logs in nor sends a request.
    manager()->SetState(kLoginStateLoggedIn);
    manager()->SetSession(c.user_id, c.session, c.secret);
    EXPECT_EQ(string16(kLoginStateNotLoggedIn), manager()->state());
    LoginStore stored;
    EXPECT_TRUE(fresh.LoadLogin(stored));
    EXPECT_EQ(c.stored, stored.userId_);
    EXPECT_EQ(c.stored, manager()->login().userId_);
    // Put back before fresh is destroyed at the end of the round, so the manager never points at a
    // dead database.
    DsObjectManager::set_database(&db_);
  }
  EXPECT_TRUE(server_.requests().empty());
}

// A second engine process resumes the stored session: its first envelope
// carries correlation id 1000 and a signature the server accepts.
TEST_F(AccountSessionTest, SecondProcessResumesTheStoredSession) {
  LogIn(u"alice@example.com", u"secret");
  ASSERT_TRUE(manager()->IsLoggedIn(false));
  int out[2];
  // Close-on-exec removes both pipe ends from the new program. Only the copy that dup2 places on
  // descriptor 1 survives, so the pipe closes when the program exits.
  ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    execl(VISTRAMA_STORE_SESSION_RESUMER, VISTRAMA_STORE_SESSION_RESUMER, temp_.path().c_str(),
          server_.LoginBase().c_str(), server_.SharingBase().c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stream buffers inherited from
    // the test process, and 127 shows up in the status check below.
    _exit(127);
  }
  // The parent's own write end must be closed, or read would never report the end of the output.
  close(out[1]);
  // The output is read to its end before waitpid, so the child cannot block on a full pipe while
  // the parent waits for it. The server answers the child from its own thread while this one
  // blocks.
  std::string printed;
  char buffer[256];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof(buffer))) > 0) printed.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("Logged In " + std::to_string(alice_) + "\n", printed);
  const auto reauthenticate = RequestsTo("/login/Auth/Reauthenticate/");
  // This process never calls Reauthenticate in this test, so the single request came from the
  // child.
  ASSERT_EQ(1u, reauthenticate.size());
  EXPECT_EQ("1000", AccountServer::Element(reauthenticate[0].body, "CorrelationId"));
  EXPECT_EQ((std::vector<std::string>{"Session", "Signature", "Content-Type"}),
            ProtocolHeaders(reauthenticate[0]));
  EXPECT_TRUE(server_.errors().empty());
}

}  // namespace
}  // namespace tesselo
