// The launcher: the shortcuts to the product's launch page that an
// installation asks for, by two flags of the settings store.
#ifndef VISTRAMA_CORE_FOUNDATION_LAUNCHER_MANAGER_H_
#define VISTRAMA_CORE_FOUNDATION_LAUNCHER_MANAGER_H_

#include "core/foundation/preferences.h"
#include "core/foundation/string16.h"

namespace tesselo {

class Storage;

// The flags live in the settings store, table "Prefs", group "Misc". A flag
// that is absent or holds "yes" (any case) asks for its shortcut; once it was
// tried the flag holds "no". Main thread only.
class LauncherManager : public Preferences::Listener {
 public:
  static constexpr char16 kDesktopShortcutKey[] = u"com.vistrama.launcher.createdesktopshortcut";
  static constexpr char16 kStartMenuShortcutKey[] =
      u"com.vistrama.launcher.createstartmenushortcut";
  // The older flag, replaced by both of the above.
  static constexpr char16 kOldDesktopShortcutKey[] = u"CreateDesktopShortcut";
  // The name the start-menu shortcut's file is made after.
  static constexpr char16 kShortcutName[] = u"Vistrama";

  // The process's launcher over Storage::Instance(), listening to
  // Preferences::Instance(); made on first use (after start-up made the
  // preference group), never freed.
  static LauncherManager* Instance();

  // Over `store` (kept by the caller); adds itself to `preferences`'
  // listeners (null: none) and removes itself when destroyed.
  LauncherManager(Storage* store, Preferences* preferences);
  ~LauncherManager();
  LauncherManager(const LauncherManager&) = delete;
  LauncherManager& operator=(const LauncherManager&) = delete;

  // Start-up's call: UpdateShortcuts once.
  void Start();
  // Moves the older flag over, then makes each shortcut its flag asks for
  // and sets that flag to "no". The shortcuts' results are not looked at; a
  // flag that cannot be written stays as it was, so the next start tries
  // again. A store that is not open makes nothing.
  void UpdateShortcuts();

  // Preferences::Listener: either flag's key (any case) updates the shortcuts.
  void OnPreferenceChanged(const string16& key) override;

  // "https://" and the first vendor host of the build, then
  // "/launch/index.php"; empty when the build names no vendor host.
  static string16 GetLaunchPageUrl();

 private:
  // Whether the flag asks for its shortcut.
  bool IsWanted(const string16& key);

  Storage* const store_;
  Preferences* const preferences_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_LAUNCHER_MANAGER_H_
