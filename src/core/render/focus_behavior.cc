#include "core/render/focus_behavior.h"

#include "core/render/layer.h"

namespace tesselo {

bool ControlFocusBehavior::AttachToContainer() {
  for (Layer* l = layer_->GetParent(); l != nullptr; l = l->GetParent()) {
    FocusBehavior* behavior = l->GetFocusBehavior();
    if (behavior != nullptr && behavior->GetKind() == kKindContainer) {
      container_ = behavior;
      return true;
    }
  }
  container_ = nullptr;
  return false;
}

bool ControlFocusBehavior::DetachFromContainer() {
  if (container_ == nullptr) return false;
  container_ = nullptr;
  return true;
}

}  // namespace tesselo
