// Start-up's filling of the preference defaults and the system properties,
// and the one-time correction of preferences left by older versions.
#ifndef VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_
#define VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_

#include "core/foundation/install_version_state.h"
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

// After an update from a 1.8.0 version by a build of another distribution
// partner, deletes the stored effects setting ("Prefs"/"LocalConfig"/
// "EffectsMode") carried over from the host. Start-up calls it only when the
// version changed. The first form uses Storage::Instance().
void MigrateLocalConfig(const InstallVersionState& state);
void MigrateLocalConfig(const InstallVersionState& state, Storage* store);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PREFERENCE_DEFAULTS_H_
