/*
 * Turns each filter item into a menu entry, keeping order and count, so an entry's index is also
 * its item's index. Items without a title are not dropped.
 */
#include "core/channels/filter_menu_description.h"

#include <utility>

#include "core/channels/layout_action.h"

namespace tesselo {

FilterMenuSpec DescribeFilterMenu(const LayoutFilter& filter, LayoutManagerChannels* manager) {
  FilterMenuSpec spec;
  spec.items.reserve(filter.items.size());
  for (const LayoutFilterItem& item : filter.items) {
    FilterMenuItem entry;
    entry.value = item.filter;
    entry.title = item.text.title;
    entry.tooltip = item.text.tooltip;
    entry.colour = item.text.color.baseColor;
    entry.isDefault = item.isDefault;
    // An item without an action leaves entry.action at its default.
    if (!item.action.IsEmpty()) entry.action = BuildLayoutAction(item.action, manager);
    spec.items.push_back(std::move(entry));
  }
  return spec;
}

}  // namespace tesselo
