// A box of text: xul:description, an XHTML text element or a bare text node
// where a layout element was expected.
#ifndef VISTRAMA_CORE_LAYOUT_DESCRIPTION_H_
#define VISTRAMA_CORE_LAYOUT_DESCRIPTION_H_

#include <set>

#include <string>

#include "core/layout/node.h"
#include "core/layout/text_run.h"

namespace vistrama_layout {

class TextContainerNode;

// The ellipsis (U+2026) shown where text was cut, and its segment; made once
// per process and never changed.
struct SharedEllipsis {
  std::string text;
  TextSegment segment;
};
const SharedEllipsis& GetSharedEllipsis();

class Description : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
  // Draws the text box this context holds for the description.
  void Render(LayoutContext& context, const tesselo::TSRect& content_box) const override;
  // Node's keys, then flow_ when this is one of several boxes of one flow.
  void Prepare(std::set<const Node*>* keys) const override;

  // The text root shown (its own text, or the text flow that lists it); not
  // owned: the VsLayout owns its text roots. Null when it has neither.
  TextContainerNode* flow_ = nullptr;
  // The neighbouring boxes of the same text flow, in document order; null at
  // the ends and outside flows.
  Description* previous_ = nullptr;
  Description* next_ = nullptr;
  // The node of a continuation control in the text; also a child of this
  // description (owned as such).
  Node* continuationControl_ = nullptr;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_DESCRIPTION_H_
