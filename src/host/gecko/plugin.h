// The process-wide host object: the engine's view of the browser that hosts
// it. The engine asks it to open URLs, load pages in the background, find
// the extension's files and tell the browser's version and user agent; the
// host tells it of hovered media, launches, shut-down and uninstallation.
// The browser side's operations are PluginFirefox's (plugin_firefox.h); the
// shared part is here: start-up, the one controller of the host's walls, the
// hover launch button, the launch URLs, the uninstall notice, shut-down.
#ifndef VISTRAMA_HOST_GECKO_PLUGIN_H_
#define VISTRAMA_HOST_GECKO_PLUGIN_H_

#include <functional>
#include <memory>

#include "core/feeds/page_loader.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"
#include "core/service/service_host.h"

namespace tesselo {

class DomNode;
class UIController;
class WebPage;

// The engine's PageLoader while the browser side gives its loader, and the
// service client's host (start-up installs it). Main thread only, but for
// GetController, which racing first callers may call on any thread.
class Plugin : public PageLoader, public ServiceHost, public sigslot::has_slots<> {
 public:
  // The browser side's loader of pages of the engine's own, with the
  // contract of PageLoader::Load and PageLoader::Release.
  struct BrowserLoader {
    std::function<bool(const string16& url, PageCallback ready)> load;
    std::function<void(int page_id)> release;
  };

  using PageDone = std::function<void(WebPage* page)>;

  // The process's host object (a PluginFirefox), made on the first call and
  // never freed. When a platform start-up is set (SetPlatformStartup), the
  // next call runs it once; the library's ends with Initialize, so a process
  // without one (a test of the parts) starts no engine here. Main thread.
  static Plugin* Instance();

  // What a program that embeds the engine installs around it before the
  // engine starts (the platform, the main loop, the resources): runs at the
  // next Instance after it is set, once. Null sets none.
  using PlatformStartup = void (*)(Plugin* plugin);
  static void SetPlatformStartup(PlatformStartup startup);

  // Whether Initialize ran in this process. Any thread.
  static bool IsHostPresent();

  ~Plugin() override;

  // Host present (here and on the launch button), the engine's one-time
  // start-up, the start of the browser session in the shared usage log.
  void Initialize();

  // The controller of the host's walls, made once, on the main thread,
  // never freed here. Any thread: a first call elsewhere has the main queue
  // make it and waits for it; racing first calls all get the one made.
  UIController* GetController();

  // Installs the plugin as the engine's PageLoader, over `loader`; a loader
  // without `load` uninstalls it, and page loads then never complete.
  void SetBrowserLoader(BrowserLoader loader);

  // The mouse entered `element` of `page` (both may be null): shows the
  // launch button where the page places it, unless the preference
  // "com.vistrama.hovericon.show" is false; otherwise dismisses a shown
  // button unless the mouse is over it.
  virtual void ShowLaunchButton(WebPage* page, const std::shared_ptr<DomNode>& element);
  // Dismisses the button when it stands over `page`.
  virtual void HideLaunchButton(WebPage* page);
  // The launch button's action (start-up sets it as the button's handler):
  // opens the wall for the element under the button; nothing when none.
  void OnLaunchButtonClicked();
  // The browser's toolbar button for `page` (null: no page).
  void LaunchFromToolbar(WebPage* page);
  // A launch asked by page script with explicit values.
  void LaunchWithUrl(const string16& url, const string16& k, const string16& v);
  // The wall's tab URL for `page` and `element` (either may be null), and
  // the launch counted in the page site's cookie. Empty when the wall's tab
  // service has no URL.
  string16 BuildLaunchUrl(WebPage* page, const std::shared_ptr<DomNode>& element);
  // Opens a launch URL in the browser, in a new tab when the preference
  // "com.vistrama.launching.newtab" is "yes" in any case; nothing for "".
  void OpenLaunchUrl(const string16& url);

  // The object page script registered under `name` on `page`, else the stub
  // of the built-in of that name; null without a page.
  VariantPtr GetPageObject(WebPage* page, const string16& name);
  // The add-on is disabled (3) or uninstalled (4): the notice is sent; on an
  // uninstall the uninstall page opens in a new tab.
  void NotifyUninstall(int mode);
  // A wall window closed: OnWallClosed, then, with no wall window open any
  // more, CancelPendingLoads. The controllers' signal also tells of each
  // window made: a controller that has its window is ignored.
  void OnControllerClosed(UIController* controller);
  // GetBrowserVersion, asked once it answers something.
  string16 GetCachedBrowserVersion();

  // The browser quits: the shared usage log ends the browser session and
  // keeps what it did not upload, then the engine shuts down. The host calls
  // it once; an override runs its own shut-down first, then this one.
  virtual void Shutdown();

  // The browser side's operations.
  // The page of the browser's selected tab, or null.
  virtual WebPage* GetSelectedWebPage() = 0;
  // Opens `url` in the browser; the flags and `extra` are the host's.
  virtual void OpenUrl(const string16& url, bool in_new_tab, bool second_flag, int extra) = 0;
  // The browser's user agent; empty while unknown.
  virtual string16 GetUserAgent() = 0;
  // Loads `url` in a background page: `done` hears the page once loaded, or
  // null when the load cannot start. `done` must be set.
  virtual void LoadUrlInPage(const string16& url, PageDone done) = 0;
  // Forgets the load made for the page with that id.
  virtual void CancelPageLoads(int page_id) = 0;
  // Forgets every background load.
  virtual void CancelPendingLoads() = 0;
  // A wall window closed. Nothing here.
  virtual void OnWallClosed(UIController* controller) {}
  // Full paths of a resource file and of a file of the library's folder.
  virtual string16 GetResourcePath(const string16& name) = 0;
  virtual string16 GetLibraryPath(const string16& name) = 0;
  virtual int GetHostValue() = 0;
  // OpenUrl with (url, true, true, 0).
  virtual void OpenUrlInNewTab(const string16& url);

  // PageLoader:
  bool Load(const string16& url, PageCallback ready) override;
  void Release(int page_id) override;

  // ServiceHost: a newer client version is not offered to the user here.
  void OnVersionUpdateAvailable(const string16& new_version, const string16& update_url,
                                const string16& binary_signature) override {}

 protected:
  Plugin();

 private:
  // Hides the button and forgets what it stood over.
  void DismissLaunchButton();

  // The controller once made, and how callers off the main thread wait for
  // it; shared with the tasks that make it.
  struct ControllerSlot;
  std::shared_ptr<ControllerSlot> controllerSlot_;
  WebPage* launchPage_ = nullptr;
  std::shared_ptr<DomNode> launchElement_;
  string16 browserVersion_;
  BrowserLoader loader_;
};

// Preference keys of the host object.
inline constexpr char16 kHoverIconShowKey[] = u"com.vistrama.hovericon.show";
inline constexpr char16 kLaunchNewTabKey[] = u"com.vistrama.launching.newtab";
// The cookies that count launches per site.
inline constexpr char16 kToolbarLaunchCountCookie[] = u"toolbarLaunchCount";
inline constexpr char16 kThumbnailLaunchCountCookie[] = u"thumbnailLaunchCount";
// The page the browser opens after an uninstall.
inline constexpr char16 kUninstallUrlTemplate[] =
    u"https://www.vistrama.com/uninstall?v={vsVersion}&b={vsBrowser}";

// The fragment of a launch URL: "#f=Home" when the page described no feed;
// else "#url=", the URL-escaped feed URL, "&guid=", the URL-escaped guid,
// and "&cs=" with the decimal code unless the code is 35.
string16 LaunchUrlFragment(bool described, const string16& feed_url, const string16& guid,
                           int code);

// The host's set-preference entry: stores `value` under the preference
// `name` (both UTF-8) in the engine's preference group with kChangeExternal,
// so that listeners act on it and the settings store keeps it for later
// runs. Nothing when either is null, is not UTF-8, or the group does not
// exist yet (before start-up). Main thread.
void SetPreferenceUtf8(const char* name, const char* value);

// The host's get-preference entry: `out` gets the UTF-8 form of the
// preference `name`, cut at a code point to at most `size` - 1 bytes, and a
// NUL byte; an empty text for a null or empty name or an unknown or empty
// value. Nothing at all when `out` is null or `size` is not positive. Main
// thread.
void GetPreferenceUtf8(const char* name, char* out, int size);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_PLUGIN_H_
