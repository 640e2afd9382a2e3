// The login session as a record: the one row of the object database's Login
// table, and the session the login manager holds in memory.
#ifndef VISTRAMA_CORE_STORE_LOGIN_STORE_H_
#define VISTRAMA_CORE_STORE_LOGIN_STORE_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/foundation/string16.h"
#include "core/store/db_util.h"

namespace tesselo {

// Overwrites the text's units before emptying it: erase alone leaves a
// secret's bytes in the buffer.
inline void WipeText(string16& text) {
  volatile char16* units = text.data();
  for (size_t i = 0; i < text.size(); ++i) units[i] = 0;
  text.clear();
}

// The keys are secrets handed out by the server: opaque text, never built,
// inspected, printed or logged. A plain value; any thread that owns it.
class LoginStore : public Persistable {
 public:
  LoginStore() = default;
  LoginStore(const LoginStore&) = default;
  LoginStore& operator=(const LoginStore& other) {
    if (this != &other) Set(other.userId_, other.sessionKey_, other.secretKey_, other.anonymous_);
    return *this;
  }
  ~LoginStore() { WipeKeys(); }

  void Set(uint64_t user_id, const string16& session_key, const string16& secret_key,
           bool anonymous) {
    // The arguments may be this record's own keys.
    string16 session = session_key;
    string16 secret = secret_key;
    WipeKeys();
    userId_ = user_id;
    sessionKey_ = std::move(session);
    secretKey_ = std::move(secret);
    anonymous_ = anonymous;
  }
  // Back to the default: no user, no keys, not anonymous.
  void Clear() { Set(0, string16(), string16(), false); }

  // Overwrites both keys and empties them.
  void WipeKeys() {
    WipeText(sessionKey_);
    WipeText(secretKey_);
  }

  // 0: no login.
  uint64_t userId_ = 0;
  string16 sessionKey_;
  string16 secretKey_;
  bool anonymous_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_LOGIN_STORE_H_
