// The one login session of the process: its state, told to every listener
// through one static signal, and the queries the engine asks of it. Main
// thread only.
#ifndef VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_
#define VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_

#include <cstdint>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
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

  const LoginStore& login() const { return login_; }
  // Replaces the in-memory session without saving it; tests only, until the
  // server conversation sets it.
  void set_login_for_testing(const LoginStore& login) { login_ = login; }

 private:
  LoginManager();

  string16 username_;
  string16 password_;
  string16 state_;
  LoginStore login_;
  LoginStore anonymousLogin_;
  uint64_t selfContactId_ = 0;
  bool loginAnonymous_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_LOGIN_MANAGER_H_
