/*
 * Fills two property groups of an EngineGlobals with their starting values: fallback texts for the
 * "com.vistrama." preferences, and "sys." properties that describe the build, the host, the locale
 * and how the client is being used. Both entry points look up their group first and return false
 * before writing anything when the globals or the group is null. Preferences go in through
 * SetDefault, while system properties go in through Set with kChangeInitialize.
 */
#include "core/foundation/preference_defaults.h"

#include <string>

#include "core/foundation/app_data.h"
#include "core/foundation/build_version.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/locale.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr char16_t kPrefsTable[] = u"Prefs";

}  // namespace

bool RegisterPreferenceDefaults(EngineGlobals* globals) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  StoredPropertyGroup* group = globals ? globals->preferences.get() : nullptr;
  if (!group) return false;
  group->SetDefault(u"com.vistrama.slideshow.speed", u"2.618");
  group->SetDefault(u"com.vistrama.wall.tilt", u"45.0");
  group->SetDefault(u"com.vistrama.wall.viscosity", u"1.0");
  group->SetDefault(u"com.vistrama.wall.rows", u"0");
  group->SetDefault(u"com.vistrama.wall.zoom", u"1");
  // Not a number: a reader using GetIntPreference or GetFloatPreference would fail on "auto", so
  // it has to be handled as text.
  group->SetDefault(u"com.vistrama.gfx.effects", u"auto");
  group->SetDefault(u"com.vistrama.gfx.background", u"");
  group->SetDefault(u"com.vistrama.gfx.ditheredgradients", u"1");
  group->SetDefault(u"com.vistrama.gfx.maxthumbnailsize", u"auto");
  group->SetDefault(u"com.vistrama.gfx.multisampling", u"auto");
  group->SetDefault(u"com.vistrama.debug.performanceoverlay", u"0");
  group->SetDefault(u"com.vistrama.debug.logcontentlatency", u"0");
  group->SetDefault(u"com.vistrama.controls.invertscroll", u"0");
  // "yes" and "no" are not what Preferences::GetBool parses, which is "1" or "0" alone. Readers of
  // these keys have to compare the text.
  group->SetDefault(u"com.vistrama.launcher.createdesktopshortcut", u"no");
  group->SetDefault(u"com.vistrama.launcher.createstartmenushortcut", u"no");
  group->SetDefault(u"com.vistrama.folder.download", AppData::Get()->GetDesktopFolder());
  group->SetDefault(u"com.vistrama.launching.newtab", u"yes");
  group->SetDefault(u"com.vistrama.launching.startfullscreen", u"no");
  group->SetDefault(u"com.vistrama.linkout.newtab", u"yes");
  group->SetDefault(u"com.vistrama.debug.fpslimit", u"1");
  group->SetDefault(u"com.vistrama.env.site", u"");
  group->SetDefault(u"com.vistrama.sidebar.pinned", u"1");
  group->SetDefault(u"com.vistrama.hovericon.show", u"1");
  return true;
}

bool InitSystemProperties(EngineGlobals* globals, bool version_changed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return InitSystemProperties(globals, version_changed, Storage::Instance());
}

bool InitSystemProperties(EngineGlobals* globals, bool version_changed, Storage* store) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PropertyGroup* group = globals ? globals->systemProperties.get() : nullptr;
  if (!group) return false;
  // Every write below shares this one mode, so slots on the group's signal can tell start-up
  // values from later changes.
  const auto set = [group](const string16& name, const string16& value) {
    group->Set(name, value, PropertyGroup::kChangeInitialize);
  };
  set(u"sys.client-version", IntToString16(kBuildVersionNumber));
  set(u"sys.client-revision", IntToString16(kBuildRevision));
  set(u"sys.client-browser", GetHostGeneration());
  set(u"sys.build-locale", kBuildLocale);
  set(u"sys.locale", DetectLocale());
  set(u"sys.client-os", kClientOs);
  set(u"sys.client-os-version", Utf8ToUtf16(GetOsVersionString()));
  set(u"sys.solid-color-background", u"true");
  set(u"sys.full-screen", u"false");
  set(u"sys.config-cookie", ConfigCookieSource::Get()->GetCookie());
  // The two probes are independent, so a version may be set without the enabled flag. When a probe
  // fails its property is left alone, not set to "false"; readers must take absence as no.
  std::string flash_version;
  if (GetFlashPluginVersion(&flash_version)) set(u"sys.flash-version", Utf8ToUtf16(flash_version));
  if (IsFlashPluginAvailable()) set(u"sys.flash-enabled", u"true");
  set(u"sys.filter-menu.items", u"0");
  set(u"sys.filter-menu.height", u"0");
  set(u"sys.filter-menu.width", u"0");

  // A failed read counts as not stored.
  string16 welcome;
  // A null store also counts as not stored and ends in "new".
  const bool stored = store && store->Get(kPrefsTable, u"Misc", u"ShowWelcomeOnUpdate", &welcome);
  const char16_t* profile = u"repeat";
  if (!stored) {
    profile = u"new";
  } else if (welcome == u"true" && version_changed) {
    // The match is exact: a stored "True" or "1" stays "repeat" even after a version change. With
    // nothing stored the profile is "new" whatever version_changed says.
    profile = u"upgrade";
  }
  set(u"sys.usage-profile", profile);
  return true;
}

}  // namespace tesselo
