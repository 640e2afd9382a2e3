#include "core/ui/screen/hud_layer.h"

#include "core/foundation/engine_globals.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

void SetToolbarsVisible(bool visible, PropertyGroup::ChangeMode mode) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(u"sys.toolbars-visible", visible ? u"true" : u"false", mode);
  }
}

}  // namespace

HudLayer::HudLayer(UIController* controller) : controller_(controller) {
  AddChild(&sidebarMenu_);
  AddChild(&upperNav_);
  AddChild(&lowerNav_);
  AddChild(&panelContainer_);
  AddChild(&tooltip_);
  if (TooltipMgr* tooltips = controller_->GetTooltipMgr()) tooltips->SetBubble(&tooltip_);
  SetToolbarsVisible(true, PropertyGroup::kChangeInitialize);
}

HudLayer::~HudLayer() {
  if (TooltipMgr* tooltips = controller_->GetTooltipMgr()) tooltips->SetBubble(nullptr);
}

void HudLayer::SetToolbarsHidden(bool hidden, bool lock) {
  if (lock) {
    toolbarsLocked_ = hidden;
  } else if (toolbarsLocked_) {
    return;
  }
  if (toolbarsHidden_ == hidden) return;
  toolbarsHidden_ = hidden;
  SetNeedsLayout();
  SetToolbarsVisible(!hidden, PropertyGroup::kChangeInternal);
}

}  // namespace tesselo
