#include "core/layout/vs_layout.h"

#include "core/layout/text_nodes.h"

namespace vistrama_layout {

// No destructor follows a link (flow, owner, neighbours), so either tree may
// go first; the text roots do.
VsLayout::~VsLayout() {
  for (TextContainerNode* text_root : textRoots) delete text_root;
  delete root;
}

}  // namespace vistrama_layout
