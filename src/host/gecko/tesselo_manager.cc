/*
 * Keeps an entry for each HTML document the extension reports and turns the extension's calls and
 * the browser's events into calls on that entry's page and on the plugin. AddPage builds and
 * registers an entry and starts listening for hover events; RemovePage undoes this. Other code,
 * such as the script contexts, reaches pages through FindPage. Deleting an entry and hiding the
 * launch button are posted to the main queue, so that they run after the current call has
 * returned.
 */
#include "host/gecko/tesselo_manager.h"

#include <libxml/tree.h>

#include <cstring>
#include <utility>

#include "core/foundation/dom_node_posix.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "host/gecko/dom_document_firefox.h"
#include "host/gecko/in_memory_page_script.h"
#include "host/gecko/plugin.h"
#include "host/gecko/plugin_firefox.h"

namespace tesselo {
namespace {

// Not a counted reference: the constructor sets it and the destructor clears it.
TesseloManager* g_manager = nullptr;

constexpr char kQuitApplication[] = "quit-application";

const std::u16string kMouseOver = u"mouseover";
const std::u16string kMouseOut = u"mouseout";

string16 ToText16(const std::u16string& text) { return string16(text.data(), text.size()); }

}  // namespace

XpcPtr<IJsHelper> GetJsHelper() { return XpcGetService<IJsHelper>(kJsHelperContract); }

TesseloManager::PageInfo::PageInfo(nsIDOMWindow* window, nsIDOMDocument* document)
    : window_(window), document_(document) {}

// Members are destroyed in reverse order of declaration, so without the explicit reset the
// document and window would be released before the page.
TesseloManager::PageInfo::~PageInfo() {
  // The page first: it may still reach its document.
  page_.reset();
}

void TesseloManager::PageInfo::OnLaunchableChanged(WebPage* page) {
  // An entry can outlast the manager in the task RemovePage posts; its page then no longer touches
  // the button.
  if (TesseloManager::Get() == nullptr) return;
  if (XpcPtr<IJsHelper> helper = GetJsHelper()) {
    helper->SetButtonState(window_.get(), document_.get(),
                           page->launchable() ? u"launchable" : u"default");
  }
}

nsresult TesseloManager::Construct(nsISupports* outer, const nsID& iid, void** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer != nullptr) return NS_ERROR_NO_AGGREGATION;
  auto* manager = new (std::nothrow) TesseloManager();
  if (manager == nullptr) return NS_ERROR_OUT_OF_MEMORY;
  manager->AddRef();
  const nsresult answer = manager->QueryInterface(iid, result);
  manager->Release();
  return answer;
}

TesseloManager* TesseloManager::Get() { return g_manager; }

WebPage* TesseloManager::FindPage(nsIDOMDocument* document) {
  if (g_manager == nullptr || document == nullptr) return nullptr;
  // The map is keyed by the document's address. The entry holds a reference to the document, so
  // the address cannot pass to another document while it is registered.
  auto found = g_manager->pages_.find(document);
  return found == g_manager->pages_.end() ? nullptr : found->second->page();
}

TesseloManager::TesseloManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The observer service's reference is the one that keeps the manager.
  if (XpcPtr<nsIObserverService> observers =
          XpcGetService<nsIObserverService>(kXpcObserverServiceContract)) {
    // The count is still zero during construction. Without this reference, a matched AddRef and
    // Release inside AddObserver would bring it back to zero and delete the half-built manager.
    // The final false asks the service for a strong reference.
    AddRef();
    observers->AddObserver(this, kQuitApplication, false);
    Release();
  }
  g_manager = this;
}

TesseloManager::~TesseloManager() {
  // The test keeps a manager that is going away from clearing the pointer to a newer one.
  if (g_manager == this) g_manager = nullptr;
}

nsresult TesseloManager::AddPage(nsIDOMWindow* window, nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Plugin::Instance();
  // Asked before the document is examined, so even a call that registers nothing can fill it in.
  // While it is empty, each further AddPage asks again.
  if (userAgent_.empty()) {
    if (XpcPtr<IJsHelper> helper = GetJsHelper()) {
      std::u16string agent;
      if (XpcSucceeded(helper->GetUserAgent(window, &agent))) userAgent_ = ToText16(agent);
    }
  }
  // A second report of the same document changes nothing, which keeps it at one page and one set
  // of listeners.
  if (document == nullptr || pages_.count(document) != 0) return NS_OK;
  // Only HTML documents are pages of the engine.
  XpcPtr<nsIDOMHTMLDocument> html = XpcQuery<nsIDOMHTMLDocument>(document);
  if (!html) return NS_OK;
  std::u16string url;
  if (XpcFailed(html->GetURL(&url))) url.clear();

  auto info = std::make_shared<PageInfo>(window, document);
  // The window as the page's opaque handle, holding a reference.
  WebPage::WindowHandle handle;
  if (window != nullptr) {
    // Balanced by the deleter, which casts the opaque pointer back to the window type it was
    // stored from.
    window->AddRef();
    handle = std::shared_ptr<void>(window,
                                   [](void* held) { static_cast<nsIDOMWindow*>(held)->Release(); });
  }
  // The entry is passed as a bare delegate pointer; that holds because it owns the page and
  // destroys it first.
  info->SetPage(std::make_unique<WebPage>(ToText16(url), info.get(), handle));
  info->page()->SetDocument(DomDocumentFirefox::Create(document));
  // The extension's script of every page, stood in for in C++: it gives
  // the page its stub builder.
  InstallInMemoryPageScript(info->page());
  // Registered before the waiting load is answered, so code run by that answer already finds the
  // page.
  pages_[document] = info;

  WebPage* page = info->page();
  // A pending request to load a URL in a page may wait for this one.
  static_cast<PluginFirefox*>(Plugin::Instance())->OnPageAdded(window, document, page);
  // The answer may have removed the page. The local entry keeps the pointer valid for this
  // comparison, and a removed page gets neither the loaded call nor listeners.
  if (TesseloManager::FindPage(document) != page) return NS_OK;
  page->OnPageLoaded();

  XpcPtr<nsIDOMEventTarget> target = XpcQuery<nsIDOMEventTarget>(document);
  if (!target) return NS_ERROR_UNEXPECTED;
  // The last argument asks for the capture phase, so the document hears the events of the elements
  // inside it. RemovePage must pass the same value, or the listeners would stay.
  target->AddEventListener(kMouseOver, this, true);
  target->AddEventListener(kMouseOut, this, true);
  return NS_OK;
}

nsresult TesseloManager::NotifyPageEvent(nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (WebPage* page = FindPage(document)) page->OnPageEvent();
  return NS_OK;
}

nsresult TesseloManager::RemovePage(nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = pages_.find(document);
  if (found == pages_.end()) return NS_OK;
  // This copy keeps the entry alive after the erase, until the posted task lets go of it.
  std::shared_ptr<PageInfo> info = found->second;
  if (XpcPtr<nsIDOMEventTarget> target = XpcQuery<nsIDOMEventTarget>(document)) {
    target->RemoveEventListener(kMouseOver, this, true);
    target->RemoveEventListener(kMouseOut, this, true);
  }
  // Told while the entry is still in the map, so FindPage still answers for the document during
  // the call.
  info->page()->OnPageClosed();
  pages_.erase(found);
  // Deleted later: code still running for the page keeps its objects.
  ThreadQueue::Main()->Post([info]() mutable { info.reset(); });
  return NS_OK;
}

nsresult TesseloManager::UpdateButtonState(nsIDOMWindow* window, nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = document != nullptr ? pages_.find(document) : pages_.end();
  // A registered document shows its page's own state, on the window kept in the entry; the
  // `window` argument counts only for a document without a page, which gets the default state.
  if (found != pages_.end()) {
    found->second->OnLaunchableChanged(found->second->page());
    return NS_OK;
  }
  if (XpcPtr<IJsHelper> helper = GetJsHelper())
    helper->SetButtonState(window, document, u"default");
  return NS_OK;
}

nsresult TesseloManager::LaunchSelectedPage() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Plugin* plugin = Plugin::Instance();
  plugin->LaunchFromToolbar(plugin->GetSelectedWebPage());
  return NS_OK;
}

nsresult TesseloManager::OnDisable() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Plugin::Instance()->NotifyUninstall(kInstallModeDisable);
  return NS_OK;
}

nsresult TesseloManager::OnUninstall() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Plugin::Instance()->NotifyUninstall(kInstallModeUninstall);
  return NS_OK;
}

nsresult TesseloManager::Observe(nsISupports* subject, const char* topic, const char16_t* data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (topic != nullptr && std::strcmp(topic, kQuitApplication) == 0) Plugin::Instance()->Shutdown();
  return NS_OK;
}

// The current target is the document the listener was set on and picks the entry; the target is
// the node under the mouse. Events of a document no longer registered are ignored.
nsresult TesseloManager::HandleEvent(nsIDOMEvent* event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (event == nullptr) return NS_ERROR_UNEXPECTED;
  XpcPtr<nsIDOMEventTarget> current;
  if (XpcFailed(event->GetCurrentTarget(current.Receive()))) current.reset();
  XpcPtr<nsIDOMDocument> document = XpcQuery<nsIDOMDocument>(current.get());
  if (!document) return NS_ERROR_UNEXPECTED;
  auto found = pages_.find(document.get());
  if (found == pages_.end()) return NS_OK;
  // Keeps the entry alive should the calls below remove the page.
  std::shared_ptr<PageInfo> info = found->second;
  std::u16string type;
  if (XpcFailed(event->GetType(&type))) type.clear();
  XpcPtr<nsIDOMEventTarget> target;
  if (XpcFailed(event->GetTarget(target.Receive()))) target.reset();
  XpcPtr<nsIDOMNode> node = XpcQuery<nsIDOMNode>(target.get());
  if (!node) return NS_ERROR_UNEXPECTED;
  // Going from one element to another gives a mouseout, then a mouseover. The mouseout clears the
  // flag and posts the hiding, the mouseover sets it again, and the posted task then leaves the
  // button alone. When the mouse leaves the page, the flag stays false and the button is hidden.
  info->set_mouse_over(type == kMouseOver);
  if (type == kMouseOver) {
    _xmlNode* xml_node = nullptr;
    if (XpcFailed(node->GetXmlNode(&xml_node))) xml_node = nullptr;
    std::shared_ptr<DomNodePosix> element = DomNodePosix::Wrap(xml_node);
    // The node's rectangle in screen coordinates: the page's offset on the
    // screen is where the mouse is on the screen less where it is in the page.
    XpcPtr<nsIDOMMouseEvent> mouse = XpcQuery<nsIDOMMouseEvent>(event);
    int32_t screen_x = 0, screen_y = 0, client_x = 0, client_y = 0;
    // With the mouse at 500 on the screen and 120 in the page, the offset is 380. If a coordinate
    // cannot be had, the offset is left as it was and the button is still requested.
    if (element && mouse && XpcSucceeded(mouse->GetScreenX(&screen_x)) &&
        XpcSucceeded(mouse->GetScreenY(&screen_y)) && XpcSucceeded(mouse->GetClientX(&client_x)) &&
        XpcSucceeded(mouse->GetClientY(&client_y))) {
      element->SetScreenOffset(static_cast<float>(screen_x - client_x),
                               static_cast<float>(screen_y - client_y));
    }
    Plugin::Instance()->ShowLaunchButton(info->page(), element);
  } else {
    // Later, and only when the mouse did not enter another element of the
    // page meanwhile.
    std::weak_ptr<PageInfo> weak = info;
    // The weak pointer lets the entry die while the task waits; the task then does nothing.
    ThreadQueue::Main()->Post([weak] {
      std::shared_ptr<PageInfo> still = weak.lock();
      if (still && !still->mouse_over())
        Plugin::Instance()->ShowLaunchButton(still->page(), nullptr);
    });
  }
  return NS_OK;
}

}  // namespace tesselo
