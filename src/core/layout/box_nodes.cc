#include "core/layout/box_nodes.h"

namespace vistrama_layout {

// Boxes and stacks do not measure their children yet: they report nothing.
void LinearLayout::Layout(LayoutContext& context, const LayoutBounds& bounds,
                          LayoutMetrics& metrics) const {}

void Stack::Layout(LayoutContext& context, const LayoutBounds& bounds,
                   LayoutMetrics& metrics) const {}

}  // namespace vistrama_layout
