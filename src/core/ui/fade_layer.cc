/*
 * Covers its bounds with a colour whose opacity follows interactive mode. The mode's signal gives
 * level_ a new target, and each Update copies the level into the layer's opacity and asks for
 * another redraw while the fade runs. A press on the visible layer switches the mode off.
 */
#include "core/ui/fade_layer.h"

#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/window.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
}  // namespace

FadeLayer::FadeLayer(ToolkitOwner* owner) : owner_(owner) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  owner_->GetInteractiveModeMgr()->changed.connect(this, &FadeLayer::OnInteractiveModeChanged);
  SetHidden(true);
}

FadeLayer::~FadeLayer() = default;

void FadeLayer::OnInteractiveModeChanged(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (on) {
    SetHidden(false);
    SetOpacity(0.0f);
    // Jumping to 0 first makes the darkening start from clear, even if a lightening was still
    // under way.
    level_.SetTarget(0.0f, false, 0.0f);
    level_.SetTarget(kDarkLevel, true, kDarkenSeconds);
  } else {
    level_.SetTarget(0.0f, true, kLightenSeconds);
  }
}

void FadeLayer::ApplyTransform(Transform3D& m) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!(overrideMatrix_ == Transform3D::Zero)) m = overrideMatrix_;
}

void FadeLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!level_.IsRunning()) {
    if (level_.to < kEpsilon) {
      SetHidden(true);
      return;
    }
    // Once the level rests above zero, returning here stops the chain of redraws; set_active lets
    // one more update through.
    if (!active_) return;
    SetOpacity(level_.to);
  } else {
    SetOpacity(level_.GetCurrent());
  }
  // Asked again because the animation may have ended since the first check.
  if (!level_.IsRunning()) SetHidden(!owner_->GetInteractiveModeMgr()->IsInteractive());
  active_ = false;
  window->SetNeedsRedraw();
}

void FadeLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->SetColor(color_);
  window->FillQuad(Quad::FromRect(GetBounds()));
}

bool FadeLayer::OnMouseDown(const WindowEvent&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InteractiveModeMgr* mode = owner_->GetInteractiveModeMgr();
  if (!mode->IsInteractive()) return false;
  mode->SetInteractive(false);
  return true;
}

}  // namespace tesselo
