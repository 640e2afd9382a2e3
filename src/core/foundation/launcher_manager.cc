/*
 * Turns two stored flags into shortcuts that are tried once. Start and OnPreferenceChanged both
 * lead to UpdateShortcuts, which converts the older flag first, then asks IsWanted about each
 * shortcut and writes "no" after trying it. The object listens to the preferences from
 * construction to destruction.
 */
#include "core/foundation/launcher_manager.h"

#include "core/foundation/localized_strings.h"
#include "core/foundation/shortcuts.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {

namespace {

constexpr char16 kTable[] = u"Prefs";
constexpr char16 kGroup[] = u"Misc";
constexpr char16 kNo[] = u"no";

}  // namespace

LauncherManager* LauncherManager::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static LauncherManager* const launcher =
      new LauncherManager(Storage::Instance(), Preferences::Instance());
  return launcher;
}

LauncherManager::LauncherManager(Storage* store, Preferences* preferences)
    : store_(store), preferences_(preferences) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (preferences_) preferences_->AddListener(this);
}

LauncherManager::~LauncherManager() {
  if (preferences_) preferences_->RemoveListener(this);
}

void LauncherManager::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateShortcuts();
}

string16 LauncherManager::GetLaunchPageUrl() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 host = GetVendorHost();
  if (host.empty()) return string16();
  return u"https://" + host + u"/launch/index.php";
}

bool LauncherManager::IsWanted(const string16& key) {
  string16 value;
  // Absence counts as a request; a present value other than "yes", even an empty one, does not.
  if (!store_->Get(kTable, kGroup, key, &value)) return true;
  return EqualsIgnoreCase(value, u"yes");
}

void LauncherManager::UpdateShortcuts() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A closed store answers every read "absent": that must not count as a
  // fresh installation's request.
  if (!store_->IsOpen()) return;
  string16 old_value;
  // Only the older flag's presence matters; its value is not looked at. The conversion must come
  // before the IsWanted calls, which would take absent newer flags for requests. The older flag is
  // deleted last, so a run cut short before that converts again.
  if (store_->Get(kTable, kGroup, kOldDesktopShortcutKey, &old_value)) {
    store_->Insert(kTable, kGroup, kDesktopShortcutKey, kNo);
    store_->Insert(kTable, kGroup, kStartMenuShortcutKey, kNo);
    store_->Delete(kTable, kGroup, kOldDesktopShortcutKey);
  }
  const string16 url = GetLaunchPageUrl();
  // Returning here leaves the newer flags unanswered, so a later call that has a URL can still
  // make the shortcuts.
  if (url.empty()) return;
  const string16 title = Localize("core.launch-vistrama");
  Shortcuts* shortcuts = Shortcuts::Get();
  if (IsWanted(kDesktopShortcutKey)) {
    shortcuts->CreateDesktopShortcut(url, title);
    // Written after the attempt, so a run that ends during it leaves the request standing.
    store_->Set(kTable, kGroup, kDesktopShortcutKey, kNo);
  }
  if (IsWanted(kStartMenuShortcutKey)) {
    shortcuts->CreateStartMenuShortcut(url, kShortcutName, title, false);
    store_->Set(kTable, kGroup, kStartMenuShortcutKey, kNo);
  }
}

void LauncherManager::OnPreferenceChanged(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A change to "no" also gets here, but IsWanted then turns that shortcut down.
  if (EqualsIgnoreCase(key, kDesktopShortcutKey) || EqualsIgnoreCase(key, kStartMenuShortcutKey)) {
    UpdateShortcuts();
  }
}

}  // namespace tesselo
