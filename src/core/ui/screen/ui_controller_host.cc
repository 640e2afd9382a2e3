/*
 * Supplies the default behaviour the wall controller runs on when no host program has installed
 * its own. Each factory makes a fresh object that passes to the calling controller, while the
 * shared uploader and the fallback host are made once, on first use, and are not deleted here.
 */
#include "core/ui/screen/ui_controller_host.h"

#include "core/foundation/thread_check.h"
#include "core/render/recording_stats_log.h"
#include "core/render/stats_log.h"
#include "core/ui/screen/fargrove_feed_config.h"

namespace tesselo {

std::unique_ptr<StatsLog> UIControllerHost::CreateStatsLog(UIController*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return std::make_unique<RecordingStatsLog>();
}

LayoutManager* UIControllerHost::CreateLayoutManager(UIController*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new LayoutManager;
}

SidebarMenuController* UIControllerHost::CreateSidebarMenuController(UIController*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new SidebarMenuController;
}

StatsLogUpdater* UIControllerHost::CreateStatsLogUpdater(UIController*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new StatsLogUpdater;
}

// The log and the configuration go with the parameters, after the uploader itself; no member may
// be touched once it is deleted.
void StatsLogUpdater::DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                                     std::unique_ptr<FargroveFeedConfig> feed_config) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  delete this;
}

SharedStatsLogUpdater* UIControllerHost::GetSharedStatsLogUpdater() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static SharedStatsLogUpdater* const none = new SharedStatsLogUpdater;
  return none;
}

UIControllerHost* UIControllerHost::Fallback() {
  static UIControllerHost* const none = new UIControllerHost;
  return none;
}

}  // namespace tesselo
