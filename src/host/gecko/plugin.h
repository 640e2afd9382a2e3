// The process-wide host object: what the page objects and page handlers need
// of it. Only the page-loading seam and the launch button's (empty) action
// are here so far; the browser-side script component comes with the host.
#ifndef VISTRAMA_HOST_GECKO_PLUGIN_H_
#define VISTRAMA_HOST_GECKO_PLUGIN_H_

#include <functional>

#include "core/feeds/page_loader.h"
#include "core/foundation/string16.h"
#include "core/service/service_host.h"

namespace tesselo {

class UIController;
class WebPage;

// The engine's PageLoader while the browser side gives its loader, and the
// service client's host (start-up installs it). Main thread only.
class Plugin : public PageLoader, public ServiceHost {
 public:
  // The browser side's loader of pages of the engine's own, with the
  // contract of PageLoader::Load and PageLoader::Release.
  struct BrowserLoader {
    std::function<bool(const string16& url, PageCallback ready)> load;
    std::function<void(int page_id)> release;
  };

  // The process's host object, made on the first call; then, once, the
  // platform start-up (SetPlatformStartup) runs with it. Main thread.
  static Plugin* Instance();

  // What a program that embeds the engine installs around it before the
  // engine starts (the platform, the main loop, the resources): runs at the
  // next Instance after it is set, once. Null sets none.
  using PlatformStartup = void (*)(Plugin* plugin);
  static void SetPlatformStartup(PlatformStartup startup);

  // Installs the plugin as the engine's PageLoader, over `loader`; a loader
  // without `load` uninstalls it, and page loads then never complete.
  void SetBrowserLoader(BrowserLoader loader);

  // Hides the launch button when it stands over `page`. Nothing to hide yet.
  void HideLaunchButton(WebPage* page) {}
  // The launch button's action (start-up sets it as the button's handler).
  // Nothing yet: opening the wall for the page under the button comes with
  // the rest of the host object.
  void OnLaunchButtonClicked() {}

  // The browser quits: the shared usage log ends the browser session and
  // keeps what it did not upload, then the engine shuts down. The host calls
  // it once; an override runs its own shut-down first, then this one.
  virtual void Shutdown();

  // The browser opens `url`; the flags are the controller host's. Nothing
  // here: the browser side's host object opens it.
  virtual void OpenUrl(const string16& url, bool in_new_tab, bool in_foreground, int flags) {}
  // A wall window closed. Nothing here yet.
  virtual void OnControllerClosed(UIController* controller) {}

  // PageLoader:
  bool Load(const string16& url, PageCallback ready) override;
  void Release(int page_id) override;

  // ServiceHost: a newer client version is not offered to the user here.
  void OnVersionUpdateAvailable(const string16& new_version, const string16& update_url,
                                const string16& binary_signature) override {}
  // There is no browser application whose version could be asked: empty.
  string16 GetBrowserVersion() override { return string16(); }

 private:
  Plugin() = default;

  BrowserLoader loader_;
};

// The host's set-preference entry: stores `value` under the preference
// `name` (both UTF-8) in the engine's preference group with kChangeExternal,
// so that listeners act on it and the settings store keeps it for later
// runs. Nothing when either is null, is not UTF-8, or the group does not
// exist yet (before start-up). Main thread.
void SetPreferenceUtf8(const char* name, const char* value);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_PLUGIN_H_
