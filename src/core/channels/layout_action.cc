/*
 * Turns an action record into a task that can run later, and carries out the kinds that need just
 * the controller. BuildLayoutAction tests the fields in a fixed order and the first one filled in
 * decides, so an action with both a layout and a url opens the layout alone. Layout and feed tasks
 * call back into the manager; the others use the login manager or the three functions below, which
 * do nothing on a null controller.
 */
#include "core/channels/layout_action.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout_manager_channels.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/store/login_manager.h"
#include "core/ui/notification_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

Task BuildLayoutAction(const LayoutAction& action, LayoutManagerChannels* manager) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The url, panel and status tasks keep this pointer and do not ask the manager again, so the
  // controller must outlive them too. Without a manager they are still built, but do nothing when
  // run.
  UIController* controller = manager != nullptr ? manager->GetController() : nullptr;
  if (!action.layout.empty()) {
    if (manager == nullptr) return Task();
    const LayoutBase::Params params{manager->GetCurrentParams().name, action.layout};
    return [manager, params] { manager->OpenLayout(params); };
  }
  if (!action.feed.empty()) {
    if (manager == nullptr) return Task();
    return [manager, feed = action.feed, fragment = action.embedFragment, msg = action.msg] {
      manager->OpenFeed(feed, fragment, msg);
    };
  }
  if (!action.url.empty()) {
    return [url = action.url, controller] { OpenUrlAction(url, controller); };
  }
  if (action.launchRegistrationPanel) {
    return [controller] { ShowAccountPanelAction(controller); };
  }
  if (action.reauthenticate) return [] { LoginManager::Instance()->Reauthenticate(); };
  if (!action.statusMsg.empty()) {
    return
        [message = action.statusMsg, controller] { ShowStatusMessageAction(message, controller); };
  }
  return Task();
}

void OpenUrlAction(const string16& url, UIController* controller) {
  if (controller == nullptr) return;
  StatsLog* log = controller->GetStatsLog();
  log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
  log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseAttribution);
  controller->OpenUrl(url, string16(), false, 0);
}

void ShowAccountPanelAction(UIController* controller) {
  if (controller == nullptr) return;
  controller->GetStatsLog()->LogButtonClick(StatsLog::kButtonMetadataShowRegistrationOrLoginPopup);
  // The click counts in the log even when there is no container to show the panel.
  if (PanelContainer* panels = controller->GetPanelContainer()) {
    panels->ShowAccountPanel(TSPoint{200.0f, 200.0f});
  }
}

void ShowStatusMessageAction(const string16& message, UIController* controller) {
  if (controller == nullptr) return;
  controller->GetStatsLog()->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
  // The feed goes even when there is no notification panel to explain why.
  controller->GetFeedController()->ClearFeed();
  if (NotificationPanel* panel = controller->GetNotificationPanel()) {
    panel->ShowMessage(message, UIPart("icon.servererr"));
  }
}

}  // namespace tesselo
