// Decides how a browser page becomes a feed. In script mode a site script
// running in the page registers a page-handler object (the page object's value
// "pageHandler"), which the engine asks for the page's feed, the elements that
// stand for items, property-group handlers and whether the page has something
// to show. In native mode the engine's own page handlers serve the page. A page
// scraper of the service configuration is a site script the engine injects.
//
// Every handler is also entered in a process-wide registry: script feeds and
// property groups named by URL are served by the first live handler whose page
// is trusted or whose scraper pattern covers the URL and whose script answers;
// otherwise the installed PageLoader loads the URL in a page of its own.
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"
#include "core/render/geometry.h"

namespace tesselo {

class ContentFeed;
class BrowserPage;
class WebPageHandler;
class JavaScriptPageHandler;
using JavaScriptPageHandlerPtr = std::shared_ptr<JavaScriptPageHandler>;

// Setting of the build: the site name of the video site whose player covers
// the lower left corner of its images; the launch button moves right there.
extern const char16 kVideoSiteName[];

// Always held by shared pointer; main thread only (page events, host
// questions, script callbacks and page loads all come on it).
//
// States: undecided (neither mode: created, or a scraper was injected and its
// script has not registered yet), native (the first page-ready without
// scraper or script handler), script (a handler object was registered; ends
// native mode for good). Invariant: requests wait in pendingCallbacks_ only
// while there is no script handler, and the handler then keeps itself alive;
// they are answered, with the handler or with null, when the script registers
// or the page goes away.
class JavaScriptPageHandler : public sigslot::has_slots<>,
                              public std::enable_shared_from_this<JavaScriptPageHandler> {
 public:
  using HandlerCallback = std::function<void(const JavaScriptPageHandlerPtr& handler)>;

  // A new handler for the page at `page_url`, entered in the registry (whose
  // expired entries are then dropped).
  static JavaScriptPageHandlerPtr Create(const string16& page_url);
  // Releases the page load made for this handler's page while that page
  // lives; requests still waiting get null.
  ~JavaScriptPageHandler() override;

  // Binds the handler to the page `page_id` and waits for its "pageHandler".
  void Attach(int page_id);
  // The page is being destroyed (it is no longer found by id): requests
  // waiting for its script get null.
  void OnPageDestroyed();

  // Takes the site script's page-handler object; nothing unless it is a
  // script object.
  void SetScriptHandler(const VariantPtr& value);

  // Page events: scraper injection and the native-mode decision, then (in
  // native mode) every engine page handler scans the page; the host's further
  // notification; the page unloads. The last two act in native mode only.
  void OnPageReady(BrowserPage* page);
  void NotifyPage(BrowserPage* page);
  void OnPageUnloaded(BrowserPage* page);

  // The feed the wall opens for the page; a new script feed on every call in
  // script mode. Null when there is none.
  std::shared_ptr<ContentFeed> GetFeed(BrowserPage* page);
  // The page's feed URL ("jsfeed:" URIs for script feeds, the page URL for
  // quick rules) and source; false without a feed.
  bool GetFeedSpec(BrowserPage* page, string16* feed_url, int* source);
  // The feed and item `element` stands for; false unless both are known.
  bool GetElementItem(BrowserPage* page, const DomNodePtr& element, string16* feed_url, int* source,
                      string16* item_id);
  // Where the launch button goes on `element` (element coordinates); `rect`
  // comes in with the button's size. False when nothing claims the element.
  bool GetIconRect(BrowserPage* page, const DomNodePtr& element, TSRect* rect);
  // The script's element descriptor whose "element" is `node_value`; null
  // when none.
  VariantPtr FindScriptElement(const VariantPtr& node_value) const;

  // Call the script's "feedForUrl" / "propertyGroupHandlerForUrl" with `url`
  // in the page: true with *out set when it answers a script object.
  bool CallFeedForUrl(const string16& url, VariantPtr* out);
  bool CallPropertyGroupHandlerForUrl(const string16& url, VariantPtr* out);
  // True for a trusted page; else when the scraper pattern matches the whole
  // UTF-8 `url`. A pattern that does not compile covers nothing.
  bool CoversUrl(const std::string& url) const;

  // The first live handler, in creation order, that covers `url` and whose
  // script answers for it; false when none does.
  static bool FindFeedForUrl(const string16& url, VariantPtr* feed_object,
                             JavaScriptPageHandlerPtr* handler);
  static bool FindPropertyGroupHandler(const string16& url, VariantPtr* handler_object,
                                       JavaScriptPageHandlerPtr* handler);
  // Has the PageLoader load `url` in a page of its own and calls `callback`
  // once with that page's handler when its script has registered, or with
  // null when the load fails or the page goes first (never without a loader). The callback's holder
  // keeps the handler, and with it the loaded page.
  static void RequestPageHandler(const string16& url, HandlerCallback callback);

  // Lets script feeds and property groups named by URL find their script
  // through the registry. Done by the first Create; the engine's start-up may
  // do it earlier.
  static void InstallScriptLookups();

  // Tests only: the engine page handlers of native mode (null: the real list).
  static void SetWebPageHandlersForTesting(const std::vector<WebPageHandler*>* handlers);

  const string16& pageUrl() const { return pageUrl_; }
  int pageId() const { return pageId_; }
  bool nativeMode() const { return nativeMode_; }
  bool scraperInjected() const { return scraperInjected_; }
  bool trusted() const { return trusted_; }
  const VariantPtr& scriptHandler() const { return scriptHandler_; }

 private:
  explicit JavaScriptPageHandler(const string16& page_url);

  static void OnPageLoadedForHandler(const HandlerCallback& callback, BrowserPage* page);
  static const std::vector<WebPageHandler*>& Handlers();

  BrowserPage* Page() const;
  bool CallScriptMethod(const char16* name, const string16& url, VariantPtr* out);
  ObjectWrapperPtr GetLaunchableListener();
  void OnLaunchableChanged(const VariantPtr& args);
  // Answers every waiting request with `handler` (this or null), in order.
  void RunPendingCallbacks(const JavaScriptPageHandlerPtr& handler);

  const string16 pageUrl_;
  bool nativeMode_ = false;
  bool scraperInjected_ = false;
  VariantPtr scriptHandler_;
  ObjectWrapperPtr launchableListener_;
  std::vector<HandlerCallback> pendingCallbacks_;
  // Set while requests wait: the requesters own the handler only once
  // answered.
  JavaScriptPageHandlerPtr selfWhilePending_;
  std::string scraperUrlRegex_;
  const bool trusted_;
  int pageId_ = 0;
};

// Places the launch button (size in rect) at the lower left corner of
// `element`, shrunk, keeping its aspect, to cover at most a quarter of the
// element's box.
void AdjustLaunchIconRect(const DomNodePtr& element, TSRect* rect);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_PAGE_HANDLER_H_
