#include "host/gecko/plugin.h"

#include <cstring>
#include <utility>

#include "core/feeds/javascript_page_handler.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "host/gecko/engine_startup.h"

namespace tesselo {

namespace {

Plugin::PlatformStartup g_platform_startup = nullptr;
bool g_platform_started = false;

}  // namespace

void Plugin::SetPlatformStartup(PlatformStartup startup) {
  g_platform_startup = startup;
  g_platform_started = false;
}

Plugin* Plugin::Instance() {
  // Lives for the process: page handlers may release loads at exit.
  static auto* plugin = [] {
    // Script feeds and property groups named by URL are served through the
    // pages the host knows and the pages it loads.
    JavaScriptPageHandler::InstallScriptLookups();
    return new Plugin;
  }();
  // Marked before the start-up runs, so that what it calls may ask for the
  // host object again.
  if (!g_platform_started && g_platform_startup != nullptr) {
    g_platform_started = true;
    g_platform_startup(plugin);
  }
  return plugin;
}

void Plugin::SetBrowserLoader(BrowserLoader loader) {
  loader_ = std::move(loader);
  PageLoader::Install(loader_.load ? this : nullptr);
}

void Plugin::Shutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SharedStatsLog* log = SharedStatsLog::Get();
  log->LogBrowserProcessEnd();
  log->SaveBrowserLog();
  ShutdownEngine();
}

bool Plugin::Load(const string16& url, PageCallback ready) {
  return loader_.load && loader_.load(url, std::move(ready));
}

void Plugin::Release(int page_id) {
  if (loader_.release) loader_.release(page_id);
}

void SetPreferenceUtf8(const char* name, const char* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name == nullptr || value == nullptr) return;
  string16 key;
  string16 text;
  if (!ConvertUtf8ToUtf16(name, std::strlen(name), &key) ||
      !ConvertUtf8ToUtf16(value, std::strlen(value), &text)) {
    return;
  }
  if (StoredPropertyGroup* group = EngineGlobals::Instance()->preferences.get())
    group->Set(key, text, PropertyGroup::kChangeExternal);
}

}  // namespace tesselo
