/*
 * Copies the whole layout first, then blanks the action on the copy alone.
 */
#include "core/channels/history_layout.h"

namespace tesselo {

std::shared_ptr<const Layout> CopyLayoutForHistory(const Layout& layout) {
  auto copy = std::make_shared<Layout>(layout);
  copy->action = LayoutAction();
  return copy;
}

}  // namespace tesselo
