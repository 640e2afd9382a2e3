#include "core/channels/channels_controller_host.h"

#include "core/channels/layout_manager_channels.h"

namespace tesselo {

LayoutManager* ChannelsControllerHost::CreateLayoutManager(UIController* controller) {
  return LayoutManagerChannels::Create(controller, registry_);
}

}  // namespace tesselo
