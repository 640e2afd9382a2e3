/*
 * Classifies this start as new install, update or same version by comparing the running version
 * with the stored one, which it reads but doesn't overwrite. MigrateLocalConfig then works from
 * that record, so Check must have filled it first.
 */
#include "core/service/version_check.h"

#include "core/foundation/build_info.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

void VersionCheck::Check() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Check(Storage::Instance());
}

void VersionCheck::Check(Storage* store) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  currentVersion = GetClientVersion();
  previousVersion = store ? store->GetVersion() : string16();
  kind = KindOf(previousVersion, currentVersion);
}

int32_t VersionCheck::KindOf(const string16& previous, const string16& current) {
  if (previous.empty()) return kNewInstall;
  return EqualsIgnoreCase(previous, current) ? kSameVersion : kUpdate;
}

void MigrateLocalConfig(const VersionCheck& check) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MigrateLocalConfig(check, Storage::Instance());
}

void MigrateLocalConfig(const VersionCheck& check, Storage* store) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!store) return;
  string16 effects;
  if (!store->Get(u"Prefs", u"LocalConfig", u"EffectsMode", &effects)) return;
  string16 partner;
  // A missing partner id counts as empty, so it still differs from a non-empty built-in id, and a
  // previous version starting with "1.8.0" then loses its stored EffectsMode.
  if (!store->Get(u"Prefs", u"DownloadPartner", u"dlpId", &partner)) partner.clear();
  if (StartsWith(check.previousVersion, u"1.8.0") && partner != GetBuiltInPartnerId()) {
    store->Delete(u"Prefs", u"LocalConfig", u"EffectsMode");
  }
}

}  // namespace tesselo
