// The engine as the browser loads it, for both libraries (libvistrama.so and
// the older build's libvistramastub.so; each adds its module entry). The library brings
// its own platform and installs it itself, at the first use of the host
// object, before the engine starts; it takes nothing from its host but the
// component services. It exports the module record, its own path and the
// two tables of the embedding plug-in's C interface (host/gecko/embed_api.h).
#include <dlfcn.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "core/channels/channels_controller_host.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/clipboard.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/http_request.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/engine_platform.h"
#include "core/ui/screen/ui_controller_host.h"
#include "host/gecko/main_thread_dispatcher_firefox.h"
#include "host/gecko/plugin.h"
#include "host/gecko/web_page.h"
#include "platform/linux/channels/local_layout_posix.h"
#include "platform/linux/clipboard_x11.h"
#include "platform/linux/launch_button_x11.h"
#include "platform/linux/linux_platform.h"

extern "C" const char* vistrama_library_path();

namespace tesselo {
namespace {

// The wall's requests to the browser go to the host object.
class LibraryControllerHost : public ChannelsControllerHost {
 public:
  void OpenUrl(const string16& url, bool in_new_tab, bool in_foreground, int flags) override {
    Plugin::Instance()->OpenUrl(url, in_new_tab, in_foreground, flags);
  }
  void OnControllerClosed(UIController* controller) override {
    Plugin::Instance()->OnControllerClosed(controller);
  }
};

// The extension's folder: the library lies in its "libs" folder.
std::string ExtensionFolder() {
  std::string path = vistrama_library_path();
  for (int up = 0; up < 2; ++up) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash);
  }
  return path.empty() ? "/" : path;
}

void StartLibraryPlatform(Plugin* plugin) {
  // Every service, the launcher's entry included: this is the browser
  // component's installation.
  InstallLinuxPlatform(kAllLinuxServices);
  InstallLinuxLocalPlaces();
  // The browser's loop is the main loop; never uninstalled, as the queue
  // and the timers live as long as the process.
  static auto* dispatcher = new MainThreadDispatcherFirefox();
  MainThreadDispatcher::Install(dispatcher);
  // The display connections answer other clients from the browser's loop.
  if (auto* button = dynamic_cast<LaunchButtonX11*>(LaunchButton::Get()))
    button->WatchOn(dispatcher);
  if (auto* clipboard = dynamic_cast<ClipboardX11*>(Clipboard::Get()))
    clipboard->WatchOn(dispatcher);

  // The extension's resource folder, as the host object tells it; the
  // library's own place while the extension's helper does not answer.
  string16 resources = plugin->GetResourcePath(string16());
  if (!resources.empty() && resources.back() == u'/') resources.pop_back();
  if (resources == u"/chrome/content")
    resources = Utf8ToUtf16(ExtensionFolder() + "/chrome/content");
  SetResourceFolder(resources);
  BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
  ConfigSettings::Instance()->Set(u"Localization", u"File", resources + u"/strings.xml");

  static LibraryControllerHost controller_host;
  UIControllerHost::Install(&controller_host);
  HttpRequest::SetRedirectVeto(&ContentFeed::IsUnavailablePhotoUrl);
  // Pages of the engine's own load in the browser, through the helper.
  plugin->SetBrowserLoader({[plugin](const string16& url, PageLoader::PageCallback ready) {
                              plugin->LoadUrlInPage(
                                  url, [ready = std::move(ready)](WebPage* page) { ready(page); });
                              return true;
                            },
                            [plugin](int page_id) { plugin->CancelPageLoads(page_id); }});
  // Everything installed: the engine starts.
  plugin->Initialize();
}

// Set when the library is loaded, before anything can ask for the host
// object.
[[maybe_unused]] const bool g_startup_set =
    (Plugin::SetPlatformStartup(&StartLibraryPlatform), true);

// The embedding plug-in finds the loaded engine by this variable, whatever
// the host process: the library's own file, overwriting any value; left
// alone when the file cannot be told.
[[maybe_unused]] const bool g_library_path_set = [] {
  const char* path = vistrama_library_path();
  if (path[0] != '\0') setenv("VISTRAMA_LIBRARY_PATH", path, 1);
  return true;
}();

}  // namespace
}  // namespace tesselo

extern "C" const char* vistrama_library_path() {
  static const std::string path = [] {
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&vistrama_library_path), &info) == 0 ||
        info.dli_fname == nullptr)
      return std::string();
    return std::string(info.dli_fname);
  }();
  return path.c_str();
}
