// The one login session of the process: its state, told to every listener
// through one static signal, and the queries the engine asks of it. Main
// thread only.
#ifndef VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_
#define VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_

#include <cstddef>
#include <cstdint>

#include "core/foundation/post_reply.h"
#include "core/foundation/secure_string.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/store/account_notices.h"
#include "core/store/login_store.h"

namespace tesselo {

// The state names, compared by value.
inline constexpr char16 kLoginStateNotLoggedIn[] = u"Not Logged In";
inline constexpr char16 kLoginStateCreatingAnonymousAccount[] = u"Creating Anonymous Account";
inline constexpr char16 kLoginStateAuthorizing[] = u"Authorizing";
inline constexpr char16 kLoginStateLoggedIn[] = u"Logged In";
inline constexpr char16 kLoginStateLoginFailed[] = u"Login Failed";

class LoginManager {
 public:
  // Made on first use, never destroyed.
  static LoginManager* Instance();

  // Emitted with the new state name after state_ changed; listeners are
  // called in the order they connected.
  static sigslot::signal1<const string16&> StateChanged;

  LoginManager(const LoginManager&) = delete;
  LoginManager& operator=(const LoginManager&) = delete;

  // Assigns and emits only when the name differs from the current one.
  void SetState(const string16& state_name);
  const string16& state() const { return state_; }

  // "Logged In", and an anonymous session only when allowed.
  bool IsLoggedIn(bool allow_anonymous) const;
  // "Not Logged In" and "Login Failed" are logged out; in the other states an
  // anonymous session counts as logged out unless the argument says otherwise.
  bool IsLoggedOut(bool anonymous_counts_as_logged_in) const;
  // "Prefs"/"Misc"/"LoggedInAtLeastOnce" reads exactly "true".
  bool HasLoggedInAtLeastOnce() const;
  uint64_t GetSelfContactId() const { return selfContactId_; }
  void set_self_contact_id(uint64_t local_id) { selfContactId_ = local_id; }

  // The display name of the user's own contact; empty when there is none.
  string16 GetUserDisplayName() const;

  // Starts a login: logs out first while "Authorizing" or "Logged In", keeps
  // the name, password and anonymous flag, goes "Authorizing" and asks for a
  // challenge. Every login starts a new generation: replies to requests of
  // earlier ones are dropped.
  void Login(const string16& username, const string16& password, bool anonymous);
  // The credentials the server made for an anonymous account.
  void LoginAnonymous(const string16& username, const string16& password);
  // Answers the challenge (Auth / Authenticate), then overwrites the password.
  void OnChallenge(const string16& challenge);
  // The authenticate reply's session; the reply reader has checked it.
  void OnAuthenticated(const LoginStore& login);
  void OnReauthenticated(const string16& session_key);
  // A failed Auth request, or any request failing with code 5.
  void OnLoginFailed();
  void Logout();
  // Resumes the stored session (Auth / Reauthenticate) when it has both keys.
  void Reauthenticate();
  // A session handed in by a page: stored when the user id is a positive
  // number and both keys are usable; then "Not Logged In" without a request.
  void SetSession(const string16& user_id, const string16& session_key, const string16& secret_key);
  // The host's entry for a session handed in by a trusted page: SetSession.
  void SetLogin(const string16& user_id, const string16& session_key, const string16& secret_key) {
    SetSession(user_id, session_key, secret_key);
  }
  // Auth / Create, unless a real account has logged in before.
  void CreateAnonymousAccount();

  // Non-empty, at most kMaxKeyLength units, no control unit: the only keys
  // taken from a reply or a page.
  static bool IsUsableKey(const string16& key);
  static constexpr size_t kMaxKeyLength = 1024;

  const LoginStore& login() const { return login_; }
  const LoginStore& anonymous_login() const { return anonymousLogin_; }
  bool login_anonymous() const { return loginAnonymous_; }
  const string16& username() const { return username_; }
  bool has_password() const { return !password_.empty(); }
  // The login conversation now under way, ended by Login and Reset: requests
  // carry the session they were made in, and replies of an ended one are
  // dropped.
  SessionToken session() const { return sessions_.Current(); }
  uint64_t generation() const { return sessions_.number(); }
  // Replaces the in-memory session without saving it; tests only.
  void set_login_for_testing(const LoginStore& login) { login_ = login; }
  // Back to the state of a new process (keys wiped, nothing sent or saved);
  // tests only.
  void ResetForTesting();

 private:
  LoginManager();

  void SetLogin(const LoginStore& login);
  void SetSessionKey(const string16& session_key);
  void LoadLogin();
  void ClearSession();
  void Reset(bool clear_session);
  void OnLoggedIn();
  void UpdateSelfContact();
  void MergeAnonymousAccount();
  string16 ComputeChallengeResponse(const string16& challenge);
  void SetLoggedInUser(const string16& name);
  static void LogLoginEvent(UserActivityLog_LoginEvent_LoginEventType type);

  string16 username_;
  // Wiped when dropped, and so is every buffer it ever grew out of.
  SecureString16 password_;
  string16 state_;
  LoginStore login_;
  LoginStore anonymousLogin_;
  uint64_t selfContactId_ = 0;
  bool loginAnonymous_ = false;
  SessionCounter sessions_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_
