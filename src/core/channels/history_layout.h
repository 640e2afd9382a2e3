// The copy of a channel layout that a navigation history entry keeps.
#ifndef VISTRAMA_CORE_CHANNELS_HISTORY_LAYOUT_H_
#define VISTRAMA_CORE_CHANNELS_HISTORY_LAYOUT_H_

#include <memory>

#include "core/channels/layout.h"

namespace tesselo {

// A copy of `layout` without its action, so that going back to the entry
// restores the layout without running the action again. Any thread.
std::shared_ptr<const Layout> CopyLayoutForHistory(const Layout& layout);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_HISTORY_LAYOUT_H_
