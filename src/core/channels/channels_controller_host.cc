/*
 * Supplies the channels versions of the objects a wall controller needs. The layout manager and
 * the sidebar controller are both given the same registry_, so they work from one set of search
 * providers; a null is passed on as it is.
 */
#include "core/channels/channels_controller_host.h"

#include "core/channels/layout_manager_channels.h"
#include "core/channels/sidebar_menu_controller_channels.h"
#include "core/foundation/thread_check.h"
#include "core/service/usage/session_log_uploader.h"
#include "core/service/usage/shared_log_uploader.h"
#include "core/service/usage/user_activity_stats_log.h"

namespace tesselo {

LayoutManager* ChannelsControllerHost::CreateLayoutManager(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return LayoutManagerChannels::Create(controller, registry_);
}

SidebarMenuController* ChannelsControllerHost::CreateSidebarMenuController(
    UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new SidebarMenuControllerChannels(controller, registry_);
}

SharedStatsLogUpdater* ChannelsControllerHost::GetSharedStatsLogUpdater() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The one shared object, unlike CreateStatsLogUpdater, which makes a new uploader for each call.
  return SharedLogUploader::Instance();
}

std::unique_ptr<StatsLog> ChannelsControllerHost::CreateStatsLog(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_unique<UserActivityStatsLog>(controller);
}

StatsLogUpdater* ChannelsControllerHost::CreateStatsLogUpdater(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // This host keeps no pointer to the new object, so the caller's side has to manage its lifetime.
  return new SessionLogUploader(controller);
}

}  // namespace tesselo
