// The engine's state for the whole process: the start-up result, the
// preference and system-property groups and the live wall controllers.
#ifndef VISTRAMA_CORE_FOUNDATION_ENGINE_GLOBALS_H_
#define VISTRAMA_CORE_FOUNDATION_ENGINE_GLOBALS_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/foundation/property_group.h"
#include "core/foundation/stored_property_group.h"

namespace tesselo {

class UIController;

// One per process, created on first use and never destroyed. Instance() may
// be called from any thread; everything else is main thread only.
class EngineGlobals {
 public:
  // The process-wide record; concurrent first calls all get the same one.
  static EngineGlobals* Instance();

  EngineGlobals() = default;
  EngineGlobals(const EngineGlobals&) = delete;
  EngineGlobals& operator=(const EngineGlobals&) = delete;

  // The controller keeps ownership of itself; it adds itself at the end of its
  // set-up and removes itself in its destructor.
  void AddController(UIController* controller);
  void RemoveController(UIController* controller);
  // The controller with the smallest address; null when there is none.
  UIController* FirstController() const;

  // Start-up's result: true once the preference defaults and the system
  // properties were set up.
  bool initialized = false;
  // The "LocalConfig" preference group; null until start-up makes it.
  std::unique_ptr<StoredPropertyGroup> preferences;
  // The "sys." properties that layouts read; null until start-up makes it.
  std::unique_ptr<PropertyGroup> systemProperties;
  // Every live wall controller, by address; not owned.
  std::set<UIController*> controllers;

  // Raw tick count (GetTicks) of the last frame, first set during start-up.
  inline static uint64_t lastTickCount = 0;
  // The default font family name, filled during start-up; UTF-8.
  inline static std::string defaultFontName;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_ENGINE_GLOBALS_H_
