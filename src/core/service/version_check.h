// The installed version against the one stored by the previous run, and the
// correction start-up makes to preferences after an update.
#ifndef VISTRAMA_CORE_SERVICE_VERSION_CHECK_H_
#define VISTRAMA_CORE_SERVICE_VERSION_CHECK_H_

#include <cstdint>

#include "core/foundation/string16.h"

namespace tesselo {

class Storage;

struct VersionCheck {
  enum Kind : int32_t { kSameVersion = 0, kNewInstall = 1, kUpdate = 2 };

  // Fills the record: this build's version (GetClientVersion), the stored
  // one (Storage::GetVersion of `store`, Storage::Instance() in the first
  // form), and the kind: kNewInstall when nothing is stored, kSameVersion
  // when the two are equal ignoring case, else kUpdate. Main thread.
  void Check();
  void Check(Storage* store);
  // The kind for a stored and a running version text.
  static int32_t KindOf(const string16& previous, const string16& current);

  // The version stored by the previous run; empty when none.
  string16 previousVersion;
  string16 currentVersion;
  int32_t kind = kSameVersion;
};

// After an update from a 1.8.0 version by a build of another distribution
// partner, deletes the stored effects setting ("Prefs"/"LocalConfig"/
// "EffectsMode") carried over from the host. Start-up calls it only when the
// version changed. The first form uses Storage::Instance(). Main thread.
void MigrateLocalConfig(const VersionCheck& check);
void MigrateLocalConfig(const VersionCheck& check, Storage* store);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_VERSION_CHECK_H_
