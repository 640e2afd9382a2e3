// What the sidebar shows of a channel layout's list, read from the layout
// for the screen library, which cannot read layouts itself.
#ifndef VISTRAMA_CORE_CHANNELS_SIDEBAR_LIST_DESCRIPTION_H_
#define VISTRAMA_CORE_CHANNELS_SIDEBAR_LIST_DESCRIPTION_H_

#include "core/channels/layout.h"
#include "core/ui/screen/sidebar_list.h"

namespace tesselo {

class LayoutManagerChannels;

// The layout's name, its list's header text, and per group its offset,
// stretch flag, "sb" buttons, rows ("il" and "ir" icons, offsets, counts)
// and selections. Every button is dressed through `manager` (may be null)
// from a copy of its description, so the result outlives the layout.
SidebarListSpec DescribeSidebarList(const Layout& layout, LayoutManagerChannels* manager);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_SIDEBAR_LIST_DESCRIPTION_H_
