#include "core/layout/box_nodes.h"

#include <algorithm>
#include <memory>

#include "core/layout/layout_context.h"
#include "core/layout/style_values.h"

namespace vistrama_layout {

namespace {

void RaiseTo(tesselo::TSSize* size, const tesselo::TSSize& other) {
  size->w = std::max(size->w, other.w);
  size->h = std::max(size->h, other.h);
}

void RaiseTo(LayoutMetrics* metrics, const LayoutMetrics& other) {
  RaiseTo(&metrics->minimum, other.minimum);
  RaiseTo(&metrics->wrapMinimum, other.wrapMinimum);
  RaiseTo(&metrics->preferred, other.preferred);
  RaiseTo(&metrics->size, other.size);
}

}  // namespace

// LinearLayout::Layout is in box_layout.cc.

// Children share the stack's bounds. With "-vs-auto-size" the named child
// sets the stack's size: the children are first measured in a scratch
// context, and measured again in that size when the named child is smaller
// than one before it.
void Stack::Layout(LayoutContext& context, const LayoutBounds& bounds,
                   LayoutMetrics& metrics) const {
  const std::string& auto_size = GetStyle("-vs-auto-size", false, kEmptyStyleValue);
  bool pending = !auto_size.empty();
  std::unique_ptr<LayoutContext> scratch;
  if (pending) scratch = std::make_unique<LayoutContext>(&context);
  LayoutBounds child_bounds = bounds;
  bool again = true;
  while (again) {
    again = false;
    metrics = LayoutMetrics();
    LayoutContext* target = pending ? scratch.get() : &context;
    for (const Node* child : children_) {
      LayoutMetrics child_metrics;
      target->Measure(child, child_bounds, child_metrics);
      if (pending && child->id_ == auto_size) {
        child_bounds.maximum.size = child_metrics.size;
        pending = false;
        if (child_metrics.size.w + 0.001f < metrics.size.w ||
            child_metrics.size.h + 0.001f < metrics.size.h) {
          again = true;
          break;
        }
        context.MergeChild(scratch.get(), {});
        target = &context;
      }
      RaiseTo(&metrics, child_metrics);
    }
  }
  // A name that matched no child: the children stay recorded as without it.
  if (pending) context.MergeChild(scratch.get(), {});
}

}  // namespace vistrama_layout
