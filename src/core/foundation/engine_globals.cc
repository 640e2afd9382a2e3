#include "core/foundation/engine_globals.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

EngineGlobals* EngineGlobals::Instance() {
  // Function-local static initialization runs once even under concurrent
  // first calls, so no caller can see a half-built record or a second one.
  static EngineGlobals* const globals = new EngineGlobals;
  return globals;
}

void EngineGlobals::AddController(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  controllers.insert(controller);
}

void EngineGlobals::RemoveController(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  controllers.erase(controller);
}

UIController* EngineGlobals::FirstController() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return controllers.empty() ? nullptr : *controllers.begin();
}

}  // namespace tesselo
