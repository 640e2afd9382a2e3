// The element layer that carries the tooltip text of a plain part of a
// layout.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TOOLTIP_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TOOLTIP_H_

#include <string>

#include "core/layout/layer/vs_layout_element.h"

namespace tesselo {

// Draws nothing; carries the tooltip text of a plain part of the layout. It
// is hit over its frame, so the tooltip shows, but takes no input event:
// presses and scrolls go on to the owner's parents.
class VsLayoutTooltip : public VsLayoutElement {
 public:
  Type GetKind() override;
  std::string GetClassName() override;
  bool IgnoresMouse() override;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_TOOLTIP_H_
