// What a button, text field or text link does when used.
#ifndef VISTRAMA_CORE_LAYOUT_LAYOUT_ACTION_H_
#define VISTRAMA_CORE_LAYOUT_LAYOUT_ACTION_H_

#include <vector>

#include "core/foundation/string16.h"

namespace vistrama_layout {

// One action of a layout, kept by value in its node. The parser always sets
// kind and scope; a fresh record sets a property of the item.
struct LayoutAction {
  enum Kind { kSetProperty = 0, kRemoveProperty = 1, kCallMethod = 2, kGotoUrl = 3 };
  // The property group the action works on.
  enum Scope { kScopeItem = 0, kScopeFeed = 1, kScopeUser = 2 };

  int kind = kSetProperty;
  int scope = kScopeItem;
  tesselo::string16 name;                    // property or method name
  tesselo::string16 value;                   // kSetProperty: the value; kGotoUrl: the resolved URL
  tesselo::string16 selectItem;              // kGotoUrl: handed on with the URL
  std::vector<tesselo::string16> arguments;  // kCallMethod, in document order
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_LAYOUT_ACTION_H_
