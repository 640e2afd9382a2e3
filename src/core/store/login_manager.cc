/*
 * Drives the login session through its named states. Login keeps the credentials and asks for a
 * challenge, OnChallenge answers it, and OnAuthenticated stores the session and calls OnLoggedIn,
 * which prepares the user's own contact, tells "Logged In" and starts polling. Reauthenticate
 * reaches the same OnLoggedIn from stored keys, through OnReauthenticated. Logout goes the other
 * way through Reset, which ends the conversation before it tells the state. Listeners are called
 * from inside SetState, so what they may query has to be in place before that call.
 */
#include "core/store/login_manager.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/digest.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/store/contact.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/message_threads.h"
#include "core/store/poll_manager.h"
#include "core/store/ts_server_api.h"

namespace tesselo {

sigslot::signal1<const string16&> LoginManager::StateChanged;

LoginManager* LoginManager::Instance() {
  static LoginManager* const instance = new LoginManager();
  return instance;
}

// The attachment feeds hear the state through StoreMessageThreads.
LoginManager::LoginManager() : state_(kLoginStateNotLoggedIn) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StoreMessageThreads::Instance();
}

void LoginManager::SetState(const string16& state_name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_name == state_) return;
  state_ = state_name;
  // A listener may set another state: each hears the name it was told.
  const string16 emitted = state_;
  StateChanged.emit(emitted);
}

bool LoginManager::IsLoggedIn(bool allow_anonymous) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return state_ == kLoginStateLoggedIn && (allow_anonymous || !login_.anonymous_);
}

bool LoginManager::IsLoggedOut(bool anonymous_counts_as_logged_in) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (state_ == kLoginStateNotLoggedIn || state_ == kLoginStateLoginFailed) return true;
  // Not the opposite of IsLoggedIn: while "Authorizing", IsLoggedIn(true) and IsLoggedOut(true)
  // are both false.
  return anonymous_counts_as_logged_in ? false : login_.anonymous_;
}

bool LoginManager::HasLoggedInAtLeastOnce() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 value;
  return Storage::Instance()->Get(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", &value) &&
         value == u"true";
}

string16 LoginManager::GetUserDisplayName() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<Contact> self = ContactManager::Instance()->Get(selfContactId_);
  return self ? self->GetDisplayName() : string16();
}

bool LoginManager::IsUsableKey(const string16& key) {
  if (key.empty() || key.size() > kMaxKeyLength) return false;
  for (char16 unit : key) {
    // A space and units from 0x80 up pass; a key of exactly 1024 units is still accepted, one of
    // 1025 is not.
    if (unit < 0x20 || unit == 0x7F) return false;
  }
  return true;
}

void LoginManager::LogLoginEvent(UserActivityLog_LoginEvent_LoginEventType type) {
  if (LoginEventLog* log = LoginEventLog::Get()) log->LogLoginEvent(type);
}

void LoginManager::SetLoggedInUser(const string16& name) {
  Storage::Instance()->Set(u"Prefs", u"User", u"LoggedInUser", name);
}

void LoginManager::Login(const string16& username, const string16& password, bool anonymous) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Has to come before the new credentials are stored, because the Reset inside Logout wipes the
  // name and password.
  if (state_ == kLoginStateAuthorizing || state_ == kLoginStateLoggedIn) Logout();
  // A new conversation: whatever the previous one still has under way is
  // stale (Logout's Reset advanced it already; a login from any other state
  // must not take the replies of an earlier attempt either).
  sessions_.EndSession();
  username_ = username;
  password_.Wipe();
  password_.assign(password.data(), password.size());
  loginAnonymous_ = anonymous;
  SetState(kLoginStateAuthorizing);
  TSServerApi::Instance()->Challenge();
}

void LoginManager::LoginAnonymous(const string16& username, const string16& password) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Login(username, password, true);
}

void LoginManager::OnChallenge(const string16& challenge) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 response = ComputeChallengeResponse(challenge);
  // The response is computed by now, so the password can go; username_ stays, since
  // OnAuthenticated still records it.
  password_.Wipe();
  TSServerApi::Instance()->Authenticate(username_, challenge, response);
  WipeText(response);
}

string16 LoginManager::ComputeChallengeResponse(const string16& challenge) {
  // The hash stands for the password on the wire: it and the text that
  // carries it live only in wiped buffers.
  const SecureString16 password_hash = SecureSha256Hex(password_.view());
  // Only A to Z are folded: "Ann" is hashed as "ann", while an accented capital stays as typed.
  const string16 name = LowerAscii(username_);
  SecureString16 text;
  // Room for every part and the two colons, so that the buffer need not grow while it holds the
  // hash: a 3-unit name, 64 hash digits and a 10-unit challenge take 79 units.
  text.reserve(name.size() + password_hash.size() + challenge.size() + 2);
  text.append(name.data(), name.size());
  text.append(u":");
  text.append(password_hash);
  text.append(u":");
  text.append(challenge.data(), challenge.size());
  return Sha256Hex(text.view());
}

void LoginManager::SetLogin(const LoginStore& login) {
  // A login that fails this check is ignored as a whole: login_ and the database keep what they
  // had.
  if (login.userId_ == 0 || !IsUsableKey(login.sessionKey_) || !IsUsableKey(login.secretKey_)) {
    return;
  }
  login_ = login;
  DsObjectManager::database()->SaveLogin(login_);
}

void LoginManager::SetSessionKey(const string16& session_key) {
  // A session key alone makes no login: it is only added to one that already has a user and a
  // secret key.
  if (!IsUsableKey(session_key) || login_.userId_ == 0 || login_.secretKey_.empty()) return;
  // Plain assignment could release or reuse the old buffer with parts of the previous key still in
  // it.
  WipeText(login_.sessionKey_);
  login_.sessionKey_ = session_key;
  DsObjectManager::database()->SaveLogin(login_);
}

void LoginManager::LoadLogin() { DsObjectManager::database()->LoadLogin(login_); }

void LoginManager::ClearSession() {
  login_.WipeKeys();
  // Saving the wiped login replaces the stored keys too, so that Reauthenticate, which loads from
  // the database, has none to resume with. User id 0 means there is no login to save.
  if (login_.userId_ != 0) DsObjectManager::database()->SaveLogin(login_);
}

// Logout passes true to drop the keys. Reauthenticate and SetSession pass false, because the
// stored session must outlive the reset.
void LoginManager::Reset(bool clear_session) {
  sessions_.EndSession();
  // A login under way is abandoned with the session.
  WipeText(username_);
  password_.Wipe();
  if (clear_session) ClearSession();
  PollManager::Instance()->Reset();
  // Told last, when the keys and polling are already dealt with; on this state the object managers
  // drop all they hold.
  SetState(kLoginStateNotLoggedIn);
}

void LoginManager::OnAuthenticated(const LoginStore& login) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // OnLoggedIn reads the user id and the anonymous flag from login_, so the new login is stored
  // first.
  SetLogin(login);
  OnLoggedIn();
  SetLoggedInUser(username_);
  WipeText(username_);
  loginAnonymous_ = false;
  SharedStatsLog::Get()->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureLogin);
  LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventLogin);
  if (!login_.anonymous_) {
    if (AccountNotices* notices = AccountNotices::Get()) notices->ShowLoggedIn();
  }
}

void LoginManager::OnLoggedIn() {
  UpdateSelfContact();
  if (!login_.anonymous_) {
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", u"true");
    MergeAnonymousAccount();
  } else {
    anonymousLogin_ = login_;
  }
  SetState(kLoginStateLoggedIn);
  PollManager::Instance()->Connect();
}

void LoginManager::UpdateSelfContact() {
  ContactManager* contacts = ContactManager::Instance();
  // The object managers are emptied on "Not Logged In", so the user's own contact is added at each
  // login and its LocalId looked up again.
  contacts->AddSelfContact(login_.userId_);
  selfContactId_ = contacts->GetLocalId(login_.userId_);
}

void LoginManager::MergeAnonymousAccount() {
  // Id 0 means no anonymous session came before in this process. Otherwise anonymous user 7
  // followed by account 42 sends Merge(42, 7), and the Clear below keeps a later login from
  // sending it again.
  if (anonymousLogin_.userId_ == 0) return;
  TSServerApi::Instance()->Merge(login_.userId_, anonymousLogin_.userId_);
  anonymousLogin_.Clear();
}

void LoginManager::Reauthenticate() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsLoggedIn(true)) Reset(false);
  LoadLogin();
  // Without both keys nothing is sent and the state stays as it is, which is "Not Logged In" if
  // the reset above ran.
  if (!IsUsableKey(login_.sessionKey_) || !IsUsableKey(login_.secretKey_)) return;
  SetState(kLoginStateAuthorizing);
  TSServerApi::Instance()->Reauthenticate();
}

void LoginManager::OnReauthenticated(const string16& session_key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventRelogin);
  SetSessionKey(session_key);
  OnLoggedIn();
}

void LoginManager::SetSession(const string16& user_id, const string16& session_key,
                              const string16& secret_key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LoginStore login;
  login.Set(StringToUInt64(user_id), session_key, secret_key, false);
  SetLogin(login);
  // Keeps the keys just stored, so a later Reauthenticate can load them. The reset runs even when
  // SetLogin ignored the values.
  Reset(false);
}

void LoginManager::Logout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventLogout);
  SetLoggedInUser(string16());
  PollManager::Instance()->Stop();
  // Sent before Reset, while the keys and the session that the request belongs to still exist.
  TSServerApi::Instance()->Logout();
  Reset(true);
}

void LoginManager::OnLoginFailed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogLoginEvent(UserActivityLog_LoginEvent::kLoginEventFailure);
  SetLoggedInUser(string16());
  WipeText(username_);
  password_.Wipe();
  ClearSession();
  // Set directly, not through Reset: the object managers react only to "Not Logged In", so their
  // objects stay after a failed login.
  SetState(kLoginStateLoginFailed);
}

void LoginManager::CreateAnonymousAccount() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // OnLoggedIn sets this flag for real accounts only, so earlier anonymous sessions do not stop a
  // new request.
  if (HasLoggedInAtLeastOnce()) return;
  SetState(kLoginStateCreatingAnonymousAccount);
  TSServerApi::Instance()->CreateAccount();
}

void LoginManager::ResetForTesting() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  sessions_.EndSession();
  WipeText(username_);
  password_.Wipe();
  // Assigned without SetState, so no listener hears of it and the object managers keep their
  // objects.
  state_ = kLoginStateNotLoggedIn;
  login_.Clear();
  anonymousLogin_.Clear();
  selfContactId_ = 0;
  loginAnonymous_ = false;
}

}  // namespace tesselo
