#include "core/foundation/engine_globals.h"

namespace tesselo {

EngineGlobals* EngineGlobals::Instance() {
  // Function-local static initialization runs once even under concurrent
  // first calls, so no caller can see a half-built record or a second one.
  static EngineGlobals* const globals = new EngineGlobals;
  return globals;
}

void EngineGlobals::AddController(UIController* controller) { controllers.insert(controller); }

void EngineGlobals::RemoveController(UIController* controller) { controllers.erase(controller); }

UIController* EngineGlobals::FirstController() const {
  return controllers.empty() ? nullptr : *controllers.begin();
}

}  // namespace tesselo
