#include "core/ui/screen/controller_lookup.h"

#include <vector>

#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

UIController* FindKeyController() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (UIController* controller : EngineGlobals::Instance()->controllers) {
    Window* window = controller->GetWindow();
    if (controller->IsFullScreenMode() && window && window->IsRenderTimerRunning()) {
      return controller;
    }
  }
  return nullptr;
}

void LeaveStandaloneFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A copy: each toggle runs window and HUD code, and the walk must not
  // depend on the set staying as it is meanwhile.
  const std::vector<UIController*> controllers(EngineGlobals::Instance()->controllers.begin(),
                                               EngineGlobals::Instance()->controllers.end());
  for (UIController* controller : controllers) {
    if (controller->IsFullScreenMode()) controller->ToggleFullScreen();
  }
}

}  // namespace tesselo
