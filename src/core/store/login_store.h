// The login session as a record: the one row of the object database's Login
// table, and the session the login manager holds in memory.
#ifndef VISTRAMA_CORE_STORE_LOGIN_STORE_H_
#define VISTRAMA_CORE_STORE_LOGIN_STORE_H_

#include <cstdint>

#include "core/foundation/string16.h"
#include "core/store/db_util.h"

namespace tesselo {

// The keys are secrets handed out by the server: opaque text, never built,
// inspected, printed or logged. A plain value; any thread that owns it.
class LoginStore : public Persistable {
 public:
  LoginStore() = default;
  LoginStore(const LoginStore&) = default;
  LoginStore& operator=(const LoginStore&) = default;

  void Set(uint64_t user_id, const string16& session_key, const string16& secret_key,
           bool anonymous) {
    userId_ = user_id;
    sessionKey_ = session_key;
    secretKey_ = secret_key;
    anonymous_ = anonymous;
  }
  // Back to the default: no user, no keys, not anonymous.
  void Clear() { Set(0, string16(), string16(), false); }

  // 0: no login.
  uint64_t userId_ = 0;
  string16 sessionKey_;
  string16 secretKey_;
  bool anonymous_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_LOGIN_STORE_H_
