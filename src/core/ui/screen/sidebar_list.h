// What the sidebar shows of a channel layout's list: its rows of buttons
// and the items of its selected group. The channel layouts live above the
// screen library; the layout manager describes one in these records, and
// hands each button description over as the function that dresses a new
// button from it.
#ifndef VISTRAMA_CORE_UI_SCREEN_SIDEBAR_LIST_H_
#define VISTRAMA_CORE_UI_SCREEN_SIDEBAR_LIST_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace tesselo {

class Button;

// One button description: its own offset and its dressing (images, size,
// text, tooltip, click).
struct SidebarButtonSpec {
  TSPoint offset;
  std::function<void(Button*)> configure;
};

// One category of the selected group.
struct SidebarItemSpec {
  int link = -1;  // the row reported instead of this one; -1 none
  string16 text;
  TSColor textColor{1.0f, 1.0f, 1.0f, 1.0f};
  int count = -1;  // negative: none shown
  // The first descriptions of the "il" and "ir" groups; empty: no icon.
  std::vector<SidebarButtonSpec> leftIcon;
  std::vector<SidebarButtonSpec> rightIcon;
  float indent = 0.0f;
  float gapBefore = 0.0f;
  float gapAfter = 0.0f;
  bool pinRight = false;  // the right icon lines up with the widest row's
};

// One group of the list: a row of buttons, and its items.
struct SidebarSubheaderSpec {
  TSPoint offset;
  bool stretchLast = false;
  // The group has its own "sb" buttons (maybe none); otherwise its row holds
  // one button dressed from the group itself.
  bool hasOwnButtons = false;
  std::vector<SidebarButtonSpec> ownButtons;
  SidebarButtonSpec self;
  std::vector<SidebarItemSpec> items;
  int selectedItem = -1;
};

struct SidebarListSpec {
  static constexpr size_t kNoSubheader = static_cast<size_t>(-1);

  string16 layoutName;  // the sidebar entry whose section shows the list
  string16 headerText;  // shown as the entry's badge; empty: none
  std::vector<SidebarSubheaderSpec> subheaders;
  size_t selectedSubheader = kNoSubheader;

  // No header text and no groups.
  bool IsEmpty() const { return headerText.empty() && subheaders.empty(); }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SIDEBAR_LIST_H_
