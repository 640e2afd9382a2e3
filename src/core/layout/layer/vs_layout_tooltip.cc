/*
 * Gives the tooltip element its kind and name and keeps it open to mouse hits.
 */
#include "core/layout/layer/vs_layout_tooltip.h"

namespace tesselo {

VsLayoutElement::Type VsLayoutTooltip::GetKind() { return kElementTooltip; }

std::string VsLayoutTooltip::GetClassName() { return "VsLayoutTooltip"; }

bool VsLayoutTooltip::IgnoresMouse() { return false; }

}  // namespace tesselo
