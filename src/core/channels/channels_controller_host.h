// The part of a host that the channels library provides: the wall
// controller's layout manager and sidebar controller are the channels ones. Programs derive their
// host from this class.
#ifndef VISTRAMA_CORE_CHANNELS_CHANNELS_CONTROLLER_HOST_H_
#define VISTRAMA_CORE_CHANNELS_CHANNELS_CONTROLLER_HOST_H_

#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {

class SearchProviders;

// Main thread only.
class ChannelsControllerHost : public UIControllerHost {
 public:
  // `registry` (not owned) holds the search providers the managers use;
  // null: the process's.
  explicit ChannelsControllerHost(SearchProviders* registry = nullptr) : registry_(registry) {}

  // A LayoutManagerChannels for the controller.
  LayoutManager* CreateLayoutManager(UIController* controller) override;
  // A SidebarMenuControllerChannels for the controller.
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override;
  // The process's SharedLogUploader.
  SharedStatsLogUpdater* GetSharedStatsLogUpdater() override;
  // The window's UserActivityStatsLog and its SessionLogUploader.
  std::unique_ptr<StatsLog> CreateStatsLog(UIController* controller) override;
  StatsLogUpdater* CreateStatsLogUpdater(UIController* controller) override;

 private:
  SearchProviders* registry_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_CHANNELS_CONTROLLER_HOST_H_
