// Line layout: turns a flow's styled runs into lines of positioned items
// within a width and height, around stretches that occluding rectangles cut
// out of the box, and aligns each line. Measures through the layout pass's
// render context; embedded nodes are measured in child contexts.
//
// Geometry: layout units, relative to the text box's top-left corner.
// Threads: the thread of the layout pass; the flow's runs are only read.
#ifndef VISTRAMA_CORE_LAYOUT_TEXT_LAYOUT_H_
#define VISTRAMA_CORE_LAYOUT_TEXT_LAYOUT_H_

#include <utility>
#include <vector>

#include "core/layout/text_box_rendering.h"
#include "core/layout/text_run.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

class LayoutContext;
class Node;

// A stretch (left, right) of a line that text must avoid.
using ExclusionInterval = std::pair<float, float>;

// Appends lines to box while text remains and lines fit in available; used
// gets the widest line and the summed advances. The cursor is left after the
// last line kept, so a rejected line's text goes to whoever reads on.
// occluders (may be null) are rectangles in the box's coordinates;
// style_node gives the box-wide styles.
void ComputeTextLayout(LayoutContext& context, const tesselo::TSSize& available,
                       const std::vector<tesselo::TSRect>* occluders, const Node* style_node,
                       TextFlowCursor& cursor, tesselo::TSSize& used, TextBoxRendering& box);

// Lays out one line of the given width; pushed_by_exclusion tells whether an
// exclusion moved a piece.
void LayoutTextLine(float width, LayoutContext& context,
                    const std::vector<ExclusionInterval>* exclusions, const Node* style_node,
                    TextFlowCursor& cursor, LineRendering& line, bool& pushed_by_exclusion);

// Moves the line's items for a TextAlign value, keeping them out of the
// exclusions (may be null).
void AlignTextLine(LineRendering& line, int alignment,
                   const std::vector<ExclusionInterval>* exclusions);

// The horizontal extents of the occluders that meet band, in order.
void ComputeLineExclusions(const tesselo::TSRect& band,
                           const std::vector<tesselo::TSRect>& occluders,
                           std::vector<ExclusionInterval>& out);

// The first interval that meets span (within 0.001), widened by 0.002 on
// each side, into hit.
bool FindExclusionOverlap(ExclusionInterval span, const std::vector<ExclusionInterval>* intervals,
                          ExclusionInterval& hit);

// A new FontSpec with each field of over when set there, else of base; the
// caller owns it.
tesselo::FontSpec* MergeFontSpecs(const tesselo::FontSpec& base, const tesselo::FontSpec& over);

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_TEXT_LAYOUT_H_
