/*
 * Backs the browser host object: it starts and stops the engine, makes the single wall controller,
 * places the hover button and turns launches into URLs. A hover stores a page and element, a click
 * turns them into a URL through BuildLaunchUrl, and toolbar and script launches join the same path
 * at OpenLaunchUrl, which ends in the browser side's OpenUrl. State is confined to the main thread
 * except the host-present flag and the controller slot, which use atomics and a lock. Initialize
 * has to run before the preference functions at the end have a group to work on.
 */
#include "host/gecko/plugin.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_version.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/preferences.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/url_template.h"
#include "core/foundation/utf.h"
#include "core/render/engine_platform.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/service/usage/install_notice_updaters.h"
#include "core/ui/screen/ui_controller.h"
#include "host/flashbridge/flash_media_cell_plugin.h"
#include "host/flashbridge/http_request_mgr.h"
#include "host/flashbridge/plugin_bridge.h"
#include "host/gecko/cookie_jar.h"
#include "host/gecko/engine_startup.h"
#include "host/gecko/tesselo_context.h"
#include "host/gecko/web_page.h"

namespace tesselo {

namespace {

// Set by Initialize and not cleared by Shutdown, so it tells that the host was started, not that
// it still runs.
std::atomic<bool> g_host_present{false};

// The code a page answers when its feed needs no code in the URL.
constexpr int kNoFeedCode = 35;

// A null page gives a default LaunchPage; LogLaunch then passes null to the log instead, so "no
// page" stays distinct from a page with empty fields.
LaunchPage DescribeLaunchPage(WebPage* page) {
  LaunchPage described;
  if (page != nullptr) {
    described.url = page->url();
    described.launchable = page->launchable();
  }
  return described;
}

void LogLaunch(LaunchMode mode, WebPage* page) {
  SharedStatsLog* log = SharedStatsLog::Get();
  const LaunchPage described = DescribeLaunchPage(page);
  log->LogLaunch(mode, page != nullptr ? &described : nullptr);
  log->RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent::kFeatureLaunch);
}

string16 TabServiceUrl() { return FargroveConfig::Instance()->GetServiceUrl(kServiceVistramaTab); }

}  // namespace

// Made once, on the main thread (a controller is a main-thread object):
// `controller` goes from null to set once, under `mutex`, and waiters are
// woken then.
struct Plugin::ControllerSlot {
  // Atomic so that GetController can take its fast path without the mutex. The release store pairs
  // with the acquire loads, so a thread that sees the pointer also sees the finished controller.
  std::atomic<UIController*> controller{nullptr};
  std::once_flag once;
  std::mutex mutex;
  std::condition_variable made;

  UIController* MakeOnMainThread() {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    // Several threads may each post a making task before the first one runs; the later tasks find
    // the flag done and just return the same pointer. CreateController must not come back here for
    // the same slot, since a nested call_once on one flag deadlocks.
    std::call_once(once, [this] {
      // Without the lock: making one may run the engine's start-up.
      UIController* new_controller = CreateController();
      {
        // Storing under the lock closes the gap between a waiter's check of the pointer and its
        // sleep; without it the notification could fall in that gap and be lost.
        std::lock_guard<std::mutex> lock(mutex);
        controller.store(new_controller, std::memory_order_release);
      }
      made.notify_all();
    });
    return controller.load(std::memory_order_acquire);
  }
};

bool Plugin::IsHostPresent() { return g_host_present.load(std::memory_order_acquire); }

Plugin::Plugin() : controllerSlot_(std::make_shared<ControllerSlot>()) {}

Plugin::~Plugin() = default;

// The presence flags are set first, so whatever the engine start-up runs already sees a host. The
// bridge gets its host callbacks before the request relay and the cell factory are set up on it.
// Those callbacks capture this object, so it must outlive the bridge's use of them.
void Plugin::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  g_host_present.store(true, std::memory_order_release);
  LaunchButton::Get()->SetHostPresent(true);
  // The helper program lies in the extension's libraries and is told the
  // browser's user agent: both are known only to the host.
  PluginBridge::Instance()->SetHost({[this](const string16& name) { return GetLibraryPath(name); },
                                     [this] { return GetUserAgent(); }});
  // The relay of the helper's requests, on the same bridge, and the Flash
  // cells of layouts over it.
  HttpRequestMgr::Instance();
  InstallFlashMediaCellFactory();
  EnsureEngineInitialized(EngineGlobals::Instance());
  SharedStatsLog::Get()->MarkBrowserStart();
}

UIController* Plugin::GetController() {
  ControllerSlot& slot = *controllerSlot_;
  if (UIController* existing = slot.controller.load(std::memory_order_acquire)) return existing;
  ThreadQueue* main = ThreadQueue::Main();
  // The main thread makes the controller directly: if it posted the task and waited, it would
  // block the very thread that has to run it. For the same reason, a caller on another thread must
  // not hold a lock the main thread needs to get to that task.
  if (main->IsCurrentThread()) return slot.MakeOnMainThread();
  // The slot, not the host object, goes with the task: it may run after the
  // object is gone.
  main->Post([kept = controllerSlot_] { kept->MakeOnMainThread(); });
  std::unique_lock<std::mutex> lock(slot.mutex);
  // The predicate is checked before sleeping, so a controller made between the post and this line
  // is not waited for, and a spurious wake-up goes back to sleep.
  slot.made.wait(lock, [&slot] { return slot.controller.load(std::memory_order_acquire); });
  return slot.controller.load(std::memory_order_acquire);
}

void Plugin::SetBrowserLoader(BrowserLoader loader) {
  loader_ = std::move(loader);
  // Tests the stored member, because `loader` has been moved from.
  PageLoader::Install(loader_.load ? this : nullptr);
}

void Plugin::ShowLaunchButton(WebPage* page, const std::shared_ptr<DomNode>& element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  bool show = true;
  // A preference that can't be read counts as true, whatever the failed read left in `show`.
  if (!Preferences::Instance()->GetBool(kHoverIconShowKey, &show)) show = true;
  if (!show) return;
  LaunchButton* button = LaunchButton::Get();
  TSRect rect;
  rect.size = button->GetSize();
  // A controller not made yet shows no wall, so none in full screen: hovering
  // makes none.
  UIController* controller = controllerSlot_->controller.load(std::memory_order_acquire);
  const bool full_screen = controller != nullptr && controller->IsFullScreenMode();
  if (page != nullptr && element != nullptr && page->GetLaunchRect(element, &rect) &&
      !full_screen) {
    // The page's rectangle is relative to the element, so the element's origin is added: a
    // rectangle at (5, 5) in an element at (100, 200) puts the button at (105, 205).
    const DomRect bounds = element->GetBoundingRect();
    rect.origin.x += bounds.x;
    rect.origin.y += bounds.y;
    button->ShowInRect(rect);
    launchPage_ = page;
    launchElement_ = element;
    return;
  }
  // Moving from the element onto the button also reports a new hover; the mouse test keeps the
  // button from vanishing just before the click.
  if (launchElement_ != nullptr && !button->ContainsMouse()) DismissLaunchButton();
}

// The page is held as a plain pointer that a later click dereferences, so this must be called
// before a page under the button is destroyed. Calls for other pages leave the button alone.
void Plugin::HideLaunchButton(WebPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (page != nullptr && page == launchPage_) DismissLaunchButton();
}

void Plugin::DismissLaunchButton() {
  LaunchButton::Get()->Hide();
  launchPage_ = nullptr;
  launchElement_.reset();
}

void Plugin::OnLaunchButtonClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (launchPage_ == nullptr || launchElement_ == nullptr) return;
  LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchDom, launchPage_);
  // Kept: dismissing clears them.
  WebPage* page = launchPage_;
  std::shared_ptr<DomNode> element = launchElement_;
  OpenLaunchUrl(BuildLaunchUrl(page, element));
  DismissLaunchButton();
}

void Plugin::LaunchFromToolbar(WebPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchToolbar, page);
  OpenLaunchUrl(BuildLaunchUrl(page, nullptr));
}

// The launch is logged against the selected tab's page, and even when the missing service URL then
// stops it. Each value is escaped on its own, so the separators between the fields stay intact.
void Plugin::LaunchWithUrl(const string16& url, const string16& k, const string16& v) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LogLaunch(UserActivityLog_VistramaLaunchEvent::kLaunchJavascript, GetSelectedWebPage());
  const string16 service = TabServiceUrl();
  if (service.empty()) return;
  OpenLaunchUrl(service + u"#url=" + UrlEscape(url) + u"&k=" + UrlEscape(k) + u"&v=" +
                UrlEscape(v));
}

// An element selects the image's launch info, no element the page's. The page variant fills no
// guid, so a toolbar launch carries an empty "&guid=".
string16 Plugin::BuildLaunchUrl(WebPage* page, const std::shared_ptr<DomNode>& element) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 service = TabServiceUrl();
  string16 url = service;
  string16 feed_url;
  string16 guid;
  int code = 0;
  const bool described =
      page != nullptr &&
      (element != nullptr ? page->GetImageLaunchInfo(element, &feed_url, &code, &guid)
                          : page->GetPageLaunchInfo(&feed_url, &code));
  url += LaunchUrlFragment(described, feed_url, guid, code);
  // Counts on every call with a page, even when the page described no feed or the result is empty,
  // so call this once per launch and not merely to look at the URL.
  if (page != nullptr) {
    CookieJar::Instance()->IncrementCounter(
        ParsedUrl(page->url()).authority,
        element != nullptr ? kThumbnailLaunchCountCookie : kToolbarLaunchCountCookie);
  }
  // Without the service's address there is nothing to open.
  return service.empty() ? string16() : url;
}

void Plugin::OpenLaunchUrl(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (url.empty()) return;
  string16 value;
  if (!Preferences::Instance()->Get(kLaunchNewTabKey, &value)) value.clear();
  // An unset preference compares as empty text and gives false; "Yes" and "YES" give true. The one
  // answer feeds both flags of OpenUrl.
  const bool new_tab = LowerAscii(value) == u"yes";
  OpenUrl(url, new_tab, new_tab, 0);
}

VariantPtr Plugin::GetPageObject(WebPage* page, const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return page != nullptr ? page->GetObject(name) : nullptr;
}

void Plugin::NotifyUninstall(int mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FargroveUninstallUpdater* updater = FargroveUninstallUpdater::Instance();
  updater->set_install_mode(mode);
  updater->Update();
  if (mode != UserActivityLog_VistramaInstallEvent::kUninstall) return;
  const std::map<string16, string16> values = {
      {u"\\{vsVersion\\}", string16(kBuildVersionText)},
      {u"\\{vsBrowser\\}", GetHostGeneration()},
  };
  OpenUrl(ExpandUrlTemplate(kUninstallUrlTemplate, values), true, true, 0);
}

// A null controller passes the window test and is handled as a closed wall.
void Plugin::OnControllerClosed(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (controller != nullptr && controller->GetWindow() != nullptr) return;
  OnWallClosed(controller);
  if (UIController::GetOpenWindowCount() == 0) CancelPendingLoads();
}

string16 Plugin::GetCachedBrowserVersion() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An empty answer isn't kept, so the browser is asked again on the next call.
  if (browserVersion_.empty()) browserVersion_ = GetBrowserVersion();
  return browserVersion_;
}

void Plugin::OpenUrlInNewTab(const string16& url) { OpenUrl(url, true, true, 0); }

void Plugin::Shutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // First, so that the helper ends its instances while the engine still runs.
  PluginBridge::PostShutdownRequest();
  SharedStatsLog* log = SharedStatsLog::Get();
  // The end of the session is logged before the save, so that the saved log includes it, and both
  // come before the engine goes down.
  log->LogBrowserProcessEnd();
  log->SaveBrowserLog();
  ShutdownEngine();
}

// Without a loader this returns false and drops `ready` uncalled.
bool Plugin::Load(const string16& url, PageCallback ready) {
  return loader_.load && loader_.load(url, std::move(ready));
}

void Plugin::Release(int page_id) {
  if (loader_.release) loader_.release(page_id);
}

// With feed "f", guid "g" and code 7 the result is "#url=f&guid=g&cs=7"; with code 35 it is
// "#url=f&guid=g". Code 0 is still written, as "&cs=0". When `described` is false the other
// arguments are ignored.
string16 LaunchUrlFragment(bool described, const string16& feed_url, const string16& guid,
                           int code) {
  if (!described) return u"#f=Home";
  string16 fragment = u"#url=" + UrlEscape(feed_url) + u"&guid=" + UrlEscape(guid);
  if (code != kNoFeedCode) fragment += u"&cs=" + Utf8ToUtf16(std::to_string(code));
  return fragment;
}

void SetPreferenceUtf8(const char* name, const char* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (name == nullptr || value == nullptr) return;
  string16 key;
  string16 text;
  // Both texts are converted before the group is touched, so a bad value can't leave a half-made
  // change.
  if (!ConvertUtf8ToUtf16(name, std::strlen(name), &key) ||
      !ConvertUtf8ToUtf16(value, std::strlen(value), &text)) {
    return;
  }
  if (StoredPropertyGroup* group = EngineGlobals::Instance()->preferences.get())
    group->Set(key, text, PropertyGroup::kChangeExternal);
}

void GetPreferenceUtf8(const char* name, char* out, int size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (out == nullptr || size <= 0) return;
  // Terminated first, so that each early return below leaves an empty text and not the caller's
  // old bytes.
  out[0] = '\0';
  if (name == nullptr || name[0] == '\0') return;
  // Before start-up there is no group, and Preferences must not bind to none.
  if (EngineGlobals::Instance()->preferences == nullptr) return;
  string16 key;
  if (!ConvertUtf8ToUtf16(name, std::strlen(name), &key)) return;
  string16 value;
  if (!Preferences::Instance()->Get(key, &value) || value.empty()) return;
  // One byte is reserved for the NUL: with size 4, "abcdef" becomes "abc" and the NUL lands in
  // out[3]. A two-byte character that would straddle the limit is dropped whole, and size 1 yields
  // only the NUL.
  const std::string cut = CutUtf8(Utf16ToUtf8(value), static_cast<size_t>(size) - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

}  // namespace tesselo
