#include "core/store/login_manager.h"

#include "core/foundation/storage.h"

namespace tesselo {

sigslot::signal1<const string16&> LoginManager::StateChanged;

LoginManager* LoginManager::Instance() {
  static LoginManager* const instance = new LoginManager();
  return instance;
}

LoginManager::LoginManager() : state_(kLoginStateNotLoggedIn) {}

void LoginManager::SetState(const string16& state_name) {
  if (state_name == state_) return;
  state_ = state_name;
  // A listener may set another state: each hears the name it was told.
  const string16 emitted = state_;
  StateChanged.emit(emitted);
}

bool LoginManager::IsLoggedIn(bool allow_anonymous) const {
  return state_ == kLoginStateLoggedIn && (allow_anonymous || !login_.anonymous_);
}

bool LoginManager::IsLoggedOut(bool anonymous_counts_as_logged_in) const {
  if (state_ == kLoginStateNotLoggedIn || state_ == kLoginStateLoginFailed) return true;
  return anonymous_counts_as_logged_in ? false : login_.anonymous_;
}

bool LoginManager::HasLoggedInAtLeastOnce() const {
  string16 value;
  return Storage::Instance()->Get(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", &value) &&
         value == u"true";
}

}  // namespace tesselo
