/*
 * Keeps both sides of group membership in step, the element's pointer and the group's list, so
 * that an element belongs to one group at a time and does not point to a destroyed one.
 */
#include "core/layout/layer/element_group.h"

#include <algorithm>

#include "core/foundation/thread_check.h"
#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/vs_layout.h"

namespace tesselo {

ElementGroup::~ElementGroup() {
  for (VsLayoutElement* element : members) element->group_ = nullptr;
}

void ElementGroup::Add(VsLayoutElement* element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (element == nullptr || element->group_ == this) return;
  // Must come before group_ is overwritten, or the old group would keep listing the element.
  if (element->group_ != nullptr) element->group_->Remove(element);
  element->group_ = this;
  members.push_back(element);
}

void ElementGroup::Remove(VsLayoutElement* element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (element == nullptr) return;
  if (element->group_ == this) element->group_ = nullptr;
  auto it = std::find(members.begin(), members.end(), element);
  if (it != members.end()) members.erase(it);
}

}  // namespace tesselo
