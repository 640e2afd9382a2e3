#include "core/ui/screen/ui_controller_host.h"

#include "core/render/stats_log.h"
#include "core/ui/screen/fargrove_feed_config.h"

namespace tesselo {

LayoutManager* UIControllerHost::CreateLayoutManager(UIController*) { return new LayoutManager; }

SidebarMenuController* UIControllerHost::CreateSidebarMenuController(UIController*) {
  return new SidebarMenuController;
}

StatsLogUpdater* UIControllerHost::CreateStatsLogUpdater(UIController*) {
  return new StatsLogUpdater;
}

void StatsLogUpdater::DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                                     std::unique_ptr<FargroveFeedConfig> feed_config) {
  delete this;
}

SharedStatsLogUpdater* UIControllerHost::GetSharedStatsLogUpdater() {
  static SharedStatsLogUpdater* const none = new SharedStatsLogUpdater;
  return none;
}

UIControllerHost* UIControllerHost::Fallback() {
  static UIControllerHost* const none = new UIControllerHost;
  return none;
}

}  // namespace tesselo
