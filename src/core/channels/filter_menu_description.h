// What the filter menu shows of a channel layout's filter, read from the
// layout for the screen library, which cannot read layouts itself.
#ifndef VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_
#define VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_

#include "core/channels/layout.h"
#include "core/ui/screen/filter_menu.h"

namespace tesselo {

class LayoutManager;

// Per item, in order: its "filter" value, title, tooltip, text colour and
// default flag. The actions are not wired yet: every item's action is empty
// until layout actions can run through `manager` (may be null).
FilterMenuSpec DescribeFilterMenu(const LayoutFilter& filter, LayoutManager* manager);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_
