// The element layer of a layout's filter menu: it hosts the window's one
// filter menu panel while it is in that window.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_FILTER_MENU_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_FILTER_MENU_H_

#include <string>

#include "core/layout/layer/vs_layout_element.h"

namespace tesselo {

class PanelLayer;

// Entering a window it takes that window's filter menu (from its layout
// layer's owner) as its only child and shows it; about to leave the window
// it gives the menu up again. The element ignores the mouse; the menu takes
// it. Main thread only.
class VsLayoutFilterMenu : public VsLayoutElement {
 public:
  Type GetKind() override;
  std::string GetClassName() override;
  void DidMoveToWindow(Window* window) override;
  void WillMoveToWindow(Window* window) override;

 private:
  // The menu of the owner's window; null without one.
  PanelLayer* FindMenu() const;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_FILTER_MENU_H_
