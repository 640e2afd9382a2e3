// Start-up's filling of the preference defaults and the system properties.
#ifndef VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_
#define VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_

#include "core/foundation/string16.h"

namespace tesselo {

class EngineGlobals;
class Storage;

// The client OS reported in "sys.client-os".
inline constexpr char16_t kClientOs[] = u"linux";

// Registers the default of every "com.vistrama." preference on the preference
// group of `globals`, in a fixed order; the download folder default is the
// user's desktop folder as it is now. False only when there is no group.
// Main thread.
bool RegisterPreferenceDefaults(EngineGlobals* globals);

// Sets the "sys." properties on the system-property group of `globals` with
// kChangeInitialize. "sys.usage-profile" reads "Prefs"/"Misc"/
// "ShowWelcomeOnUpdate" from `store` (Storage::Instance() in the first form):
// absent "new"; "true" and `version_changed` "upgrade"; otherwise "repeat".
// False only when there is no group. Main thread.
bool InitSystemProperties(EngineGlobals* globals, bool version_changed);
bool InitSystemProperties(EngineGlobals* globals, bool version_changed, Storage* store);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_
