/*
 * Converts a layout's list into plain values for the screen code, going from the list to its
 * groups and from each group to its rows. Buttons become callbacks that dress a target button
 * later, when the screen calls them. The callbacks keep the manager as a plain pointer, so a
 * manager that is not null must outlive the result.
 */
#include "core/channels/sidebar_list_description.h"

#include <memory>

namespace tesselo {
namespace {

TSPoint OffsetOf(const LayoutOffset& offset) { return TSPoint{offset.width, offset.height}; }

SidebarButtonSpec ButtonSpec(const LayoutButton& button, LayoutManagerChannels* manager) {
  // The callback holds this description through a shared pointer, so copies of the spec share one
  // description.
  auto copy = std::make_shared<const LayoutButton>(button);
  return SidebarButtonSpec{OffsetOf(button.offset), [copy, manager](Button* target) {
                             copy->ConfigureButton(target, manager);
                           }};
}

// The first description of the group `key`; none when the group is absent
// or empty.
std::vector<SidebarButtonSpec> FirstButton(const LayoutButtonGroups& groups, const char16* key,
                                           LayoutManagerChannels* manager) {
  auto it = groups.find(key);
  if (it == groups.end() || it->second.buttons.empty()) return {};
  return {ButtonSpec(it->second.buttons.front(), manager)};
}

SidebarItemSpec ItemSpec(const LayoutItem& item, LayoutManagerChannels* manager) {
  SidebarItemSpec spec;
  spec.link = item.selectionReplacement;
  spec.text = item.text.title;
  spec.textColor = item.text.color.baseColor;
  spec.count = item.text.count;
  // Each icon list holds one button at most, even if the group describes more.
  spec.leftIcon = FirstButton(item.buttons, u"il", manager);
  spec.rightIcon = FirstButton(item.buttons, u"ir", manager);
  // Only the widths of the three offsets are used; a row takes no vertical offset from its item.
  spec.indent = item.initialOffset.width;
  spec.gapBefore = item.leftOffset.width;
  spec.gapAfter = item.rightOffset.width;
  spec.pinRight = item.rightAlign;
  return spec;
}

SidebarSubheaderSpec SubheaderSpec(const LayoutSubheader& group, LayoutManagerChannels* manager) {
  SidebarSubheaderSpec spec;
  spec.offset = OffsetOf(group.offset);
  spec.stretchLast = group.stretch;
  auto own = group.buttons.find(u"sb");
  // The presence of the group decides, not its contents: an empty "sb" group still counts as own
  // buttons, leaving ownButtons empty and self unset.
  spec.hasOwnButtons = own != group.buttons.end();
  if (spec.hasOwnButtons) {
    for (const LayoutButton& button : own->second.buttons) {
      spec.ownButtons.push_back(ButtonSpec(button, manager));
    }
  } else {
    // The group's own look; its rows are not needed for that.
    auto self = std::make_shared<LayoutSubheader>(group);
    self->items.clear();
    spec.self = SidebarButtonSpec{
        spec.offset, [self, manager](Button* target) { self->ConfigureButton(target, manager); }};
  }
  for (const LayoutItem& item : group.items) spec.items.push_back(ItemSpec(item, manager));
  spec.selectedItem = group.selectedIndex;
  return spec;
}

}  // namespace

SidebarListSpec DescribeSidebarList(const Layout& layout, LayoutManagerChannels* manager) {
  SidebarListSpec spec;
  spec.layoutName = layout.params.name;
  spec.headerText = layout.list.header.text.title;
  for (const LayoutSubheader& group : layout.list.subheaders) {
    spec.subheaders.push_back(SubheaderSpec(group, manager));
  }
  // With three groups, index 2 is kept while 3 becomes kNoSubheader; with no groups, every index
  // does.
  spec.selectedSubheader = layout.list.currentSubheader < layout.list.subheaders.size()
                               ? layout.list.currentSubheader
                               : SidebarListSpec::kNoSubheader;
  return spec;
}

}  // namespace tesselo
