/*
 * Routes account notices to a wall window's notification panel. Each notice looks the panel up
 * anew, so no pointer to a window is kept between calls; a notice that finds no panel is dropped,
 * not queued.
 */
#include "core/ui/screen/screen_account_notices.h"

#include <string>

#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_check.h"
#include "core/render/ui_part.h"
#include "core/ui/notification_panel.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

ScreenAccountNotices* ScreenAccountNotices::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Created on first use and never deleted, so no destructor runs at exit.
  static ScreenAccountNotices* const instance = new ScreenAccountNotices;
  return instance;
}

NotificationPanel* ScreenAccountNotices::FindPanel() {
  for (UIController* controller : EngineGlobals::Instance()->controllers) {
    if (controller->IsWindowOpen()) return controller->GetNotificationPanel();
  }
  return nullptr;
}

void ScreenAccountNotices::ShowMessage(const string16& message, const char* icon_name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  NotificationPanel* panel = FindPanel();
  if (panel == nullptr) return;
  // A null name must not reach std::string, so it becomes an empty part.
  panel->ShowMessage(message, icon_name != nullptr ? UIPart(std::string(icon_name)) : UIPart());
}

void ScreenAccountNotices::ShowLoggedIn() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (NotificationPanel* panel = FindPanel()) panel->ShowLoggedIn();
}

}  // namespace tesselo
