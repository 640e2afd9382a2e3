// What the filter menu shows of a channel layout's filter, read from the
// layout for the screen library, which cannot read layouts itself.
#ifndef VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_
#define VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_

#include "core/channels/layout.h"
#include "core/ui/screen/filter_menu.h"

namespace tesselo {

class LayoutManagerChannels;

// Per item, in order: its "filter" value, title, tooltip, text colour,
// default flag and the task of its action, run through `manager` (may be
// null: only actions that need no manager run).
FilterMenuSpec DescribeFilterMenu(const LayoutFilter& filter, LayoutManagerChannels* manager);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_FILTER_MENU_DESCRIPTION_H_
