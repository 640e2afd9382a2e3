// What the login session and the server protocol tell the interface and the
// usage log above them. The wall's screen installs AccountNotices and the
// service client LoginEventLog (InstalledService); until they do, Get() is
// null and nothing is shown or logged.
#ifndef VISTRAMA_CORE_STORE_ACCOUNT_NOTICES_H_
#define VISTRAMA_CORE_STORE_ACCOUNT_NOTICES_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The usage log's login event type, from the service schema
// ("common/proto/FargroveInterface.pb.h").
enum UserActivityLog_LoginEvent_LoginEventType : int;

// Notices in the notification panel of the first wall window; an
// implementation shows nothing while no wall window is open. Main thread.
class AccountNotices : public InstalledService<AccountNotices> {
 public:
  virtual ~AccountNotices() = default;
  // The message with the named interface part, hidden again after 5 s.
  virtual void ShowMessage(const string16& message, const char* icon_name) = 0;
  // The logged-in notice, hidden again after 3 s.
  virtual void ShowLoggedIn() = 0;
};

// The login events of the process-wide usage log; each names the user of
// "Prefs"/"User"/"LoggedInUser" at the time. Main thread.
class LoginEventLog : public InstalledService<LoginEventLog> {
 public:
  virtual ~LoginEventLog() = default;
  virtual void LogLoginEvent(UserActivityLog_LoginEvent_LoginEventType type) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_ACCOUNT_NOTICES_H_
