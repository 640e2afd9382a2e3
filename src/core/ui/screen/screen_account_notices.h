// The account notices of the login session and the server protocol, shown
// in the notification panel of the first open wall window.
#ifndef VISTRAMA_CORE_UI_SCREEN_SCREEN_ACCOUNT_NOTICES_H_
#define VISTRAMA_CORE_UI_SCREEN_SCREEN_ACCOUNT_NOTICES_H_

#include "core/store/account_notices.h"

namespace tesselo {

class NotificationPanel;

// Main thread only. Shows nothing while no wall window is open.
class ScreenAccountNotices : public AccountNotices {
 public:
  // The process's one; lives until exit.
  static ScreenAccountNotices* Instance();

  void ShowMessage(const string16& message, const char* icon_name) override;
  void ShowLoggedIn() override;

 private:
  // The first controller's, in set order, whose window is open; or null.
  static NotificationPanel* FindPanel();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SCREEN_ACCOUNT_NOTICES_H_
