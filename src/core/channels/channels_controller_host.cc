#include "core/channels/channels_controller_host.h"

#include "core/channels/layout_manager_channels.h"
#include "core/channels/sidebar_menu_controller_channels.h"

namespace tesselo {

LayoutManager* ChannelsControllerHost::CreateLayoutManager(UIController* controller) {
  return LayoutManagerChannels::Create(controller, registry_);
}

SidebarMenuController* ChannelsControllerHost::CreateSidebarMenuController(
    UIController* controller) {
  return new SidebarMenuControllerChannels(controller, registry_);
}

}  // namespace tesselo
