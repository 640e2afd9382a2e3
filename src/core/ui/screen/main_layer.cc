/*
 * Puts the window's three layers together and turns window-level keys into calls on the HUD, the
 * controller and its focus manager. Children are added from the bottom up, while the HUD is
 * constructed before the content because members follow declaration order. The focus manager gets
 * the window on entry and loses it before the layer leaves.
 */
#include "core/ui/screen/main_layer.h"

#include "core/foundation/thread_check.h"
#include "core/render/focus_behavior.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

MainLayer::MainLayer(UIController* controller)
    : hud_(controller), content_(controller), controller_(controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddChild(&content_);
  AddChild(&hud_);
  AddChild(&dragPane_);
}

MainLayer::~MainLayer() = default;

void MainLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  window->Clear(0.05f, 0.05f, 0.05f, 1.0f);
}

bool MainLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Window* window = GetWindow()) window->SetFocus(nullptr);
  return true;
}

void MainLayer::ToggleToolbarLock() { hud_.SetToolbarsHiddenLocked(!hud_.AreToolbarsLocked()); }

bool MainLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Tested before the switch, so even Tab and F8 are reported as unhandled during a transition.
  if (content_.IsInTransition()) return false;
  const unsigned mods = event.modFlags;
  switch (event.character) {
    case kKeyTab:
      // Shift is left out of this mask, so Shift-Tab gets through to the backward move.
      if (mods & (kModControl | kModOption | kModCommand)) return true;
      if (FocusMgr* focus = controller_->GetFocusMgr()) {
        if (mods & kModShift) {
          focus->FocusPreviousContainer();
        } else {
          focus->FocusNextContainer();
        }
      }
      return true;
    case kKeyEscape:
    case kKeyQuitOrHide:
      // Option is tested first, so Option-Esc toggles the lock even in full screen and never
      // leaves it.
      if (mods & kModOption) {
        ToggleToolbarLock();
      } else if (controller_->IsWindowOpen() && controller_->IsFullScreenMode()) {
        controller_->ToggleFullScreen();
      }
      return true;
    case kKeyF8:
      ToggleToolbarLock();
      return true;
    default:
      return false;
  }
}

void MainLayer::DidMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (FocusMgr* focus = controller_->GetFocusMgr()) focus->SetWindow(window);
}

void MainLayer::WillMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (FocusMgr* focus = controller_->GetFocusMgr()) focus->SetWindow(nullptr);
}

}  // namespace tesselo
