#include "core/layout/layer/vs_layout_filter_menu.h"

#include "core/foundation/thread_check.h"
#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

VsLayoutElement::Type VsLayoutFilterMenu::GetKind() { return kElementFilterMenu; }

std::string VsLayoutFilterMenu::GetClassName() { return "VsLayoutFilterMenu"; }

PanelLayer* VsLayoutFilterMenu::FindMenu() const {
  if (owner_ == nullptr || owner_->layout_owner() == nullptr) return nullptr;
  return owner_->layout_owner()->GetFilterMenu();
}

void VsLayoutFilterMenu::DidMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VsLayoutElement::DidMoveToWindow(window);
  PanelLayer* menu = FindMenu();
  if (menu == nullptr) return;
  AddChild(menu);
  menu->SetPosition(TSPoint{0.0f, 0.0f});
  menu->Show();
}

void VsLayoutFilterMenu::WillMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VsLayoutElement::WillMoveToWindow(window);
  // The menu is the only child. It is not looked up again: the window's
  // layers may already be going when the element leaves.
  while (!GetChildren().empty()) GetChildren().back()->RemoveFromParent();
}

}  // namespace tesselo
