#include "core/layout/description.h"

#include "core/layout/text_nodes.h"

namespace vistrama_layout {

// Stands in for the text line layout, which is not built yet: a description
// reports nothing and, keeping Node::Render, draws nothing.
void Description::Layout(LayoutContext& context, const LayoutBounds& bounds,
                         LayoutMetrics& metrics) const {}

void Description::Prepare(std::set<const Node*>* keys) const {
  Node::Prepare(keys);
  if (flow_ && (previous_ || next_)) keys->insert(flow_);
}

}  // namespace vistrama_layout
