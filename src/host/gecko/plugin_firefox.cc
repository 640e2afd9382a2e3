#include "host/gecko/plugin_firefox.h"

#include <string>
#include <utility>

#include "core/feeds/javascript_page_handler.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "host/gecko/dom_document_firefox.h"
#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_manager.h"
#include "host/gecko/web_page.h"
#include "host/xpc/xpc_services.h"

namespace tesselo {

namespace {

Plugin::PlatformStartup g_platform_startup = nullptr;
bool g_platform_started = false;

string16 ToText16(const std::u16string& text) { return string16(text.data(), text.size()); }
std::u16string FromText16(const string16& text) { return std::u16string(text.data(), text.size()); }

// The browser document the page was made for; null when it has none. Not
// the window's document now: the window may show another page since.
nsIDOMDocument* DocumentOfPage(WebPage* page) {
  DomDocumentFirefox* document = DomDocumentFirefox::OfPage(page);
  return document != nullptr ? document->document() : nullptr;
}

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
    return new PluginFirefox;
  }();
  // Marked before the start-up runs, so that what it calls may ask for the
  // host object again.
  if (!g_platform_started && g_platform_startup != nullptr) {
    g_platform_started = true;
    g_platform_startup(plugin);
  }
  return plugin;
}

PluginFirefox::~PluginFirefox() = default;

void PluginFirefox::Shutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  CancelPendingLoads();
  Plugin::Shutdown();
}

WebPage* PluginFirefox::GetSelectedWebPage() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XpcPtr<IJsHelper> helper = GetJsHelper();
  if (!helper) return nullptr;
  XpcPtr<nsIDOMDocument> document;
  if (XpcFailed(helper->GetSelectedWindow(document.Receive()))) return nullptr;
  return TesseloManager::FindPage(document.get());
}

void PluginFirefox::OpenUrl(const string16& url, bool in_new_tab, bool second_flag, int) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (XpcPtr<IJsHelper> helper = GetJsHelper())
    helper->OpenUrl(FromText16(url), in_new_tab, second_flag);
}

string16 PluginFirefox::GetUserAgent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TesseloManager* manager = TesseloManager::Get();
  return manager != nullptr ? manager->user_agent() : string16();
}

void PluginFirefox::LoadUrlInPage(const string16& url, PageDone done) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XpcPtr<IJsHelper> helper = GetJsHelper();
  uint64_t handle = 0;
  // A load that does not start is answered at once, also without a helper:
  // the asker would otherwise wait for ever.
  if (!helper || XpcFailed(helper->LoadUrl(FromText16(url), &handle))) {
    if (done) done(nullptr);
    return;
  }
  pending_.push_back({handle, std::move(done)});
}

void PluginFirefox::OnPageAdded(nsIDOMWindow*, nsIDOMDocument* document, WebPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pending_.empty()) return;
  XpcPtr<IJsHelper> helper = GetJsHelper();
  if (!helper) return;
  for (PendingLoad& load : pending_) {
    bool mine = false;
    if (XpcFailed(helper->IsLoadForWindow(load.handle, document, &mine)) || !mine || !load.done)
      continue;
    // Cleared before the call: the answer may start other loads.
    PageDone done = std::move(load.done);
    load.done = nullptr;
    done(page);
    return;
  }
}

void PluginFirefox::CancelPageLoads(int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XpcPtr<nsIDOMDocument> document = DocumentOfPage(WebPage::FindById(page_id));
  if (!document || pending_.empty()) return;
  XpcPtr<IJsHelper> helper = GetJsHelper();
  if (!helper) return;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    bool mine = false;
    if (XpcFailed(helper->IsLoadForWindow(it->handle, document.get(), &mine)) || !mine) continue;
    helper->ReleaseLoad(it->handle);
    pending_.erase(it);
    return;
  }
}

void PluginFirefox::CancelPendingLoads() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<PendingLoad> loads;
  loads.swap(pending_);
  if (loads.empty()) return;
  XpcPtr<IJsHelper> helper = GetJsHelper();
  if (!helper) return;
  for (const PendingLoad& load : loads) {
    if (load.handle != 0) helper->ReleaseLoad(load.handle);
  }
}

const string16& PluginFirefox::ExtensionFolder() {
  if (extensionFolder_.empty()) {
    EmptyScriptContextScope scope;
    XpcPtr<IJsHelper> helper = GetJsHelper();
    std::u16string path;
    if (scope.ok() && helper && XpcSucceeded(helper->GetExtensionPath(&path)))
      extensionFolder_ = ToText16(path);
  }
  return extensionFolder_;
}

string16 PluginFirefox::GetResourcePath(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return ExtensionFolder() + u"/chrome/content/" + name;
}

string16 PluginFirefox::GetLibraryPath(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return ExtensionFolder() + u"/libs/" + name;
}

string16 PluginFirefox::GetBrowserVersion() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XpcPtr<nsIXULAppInfo> info = XpcGetService<nsIXULAppInfo>(kXpcAppInfoContract);
  std::string version;
  if (!info || XpcFailed(info->GetVersion(&version))) return string16();
  string16 text;
  if (!ConvertUtf8ToUtf16(version.data(), version.size(), &text)) return string16();
  return text;
}

}  // namespace tesselo
