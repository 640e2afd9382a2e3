// The layout manager of one wall window: it turns channel layouts into
// screen state. A layout (name, URI template) is expanded, fetched over HTTP,
// read, kept per name and applied to the wall, the filter menu, the search
// box, the heads-up and lower-bar layout buttons and the sidebar list; its
// action and default item run. It also carries out what the current
// layout's items and actions ask for (another layout, a feed, an item), and
// records the monitoring events of the layout services.
#ifndef VISTRAMA_CORE_CHANNELS_LAYOUT_MANAGER_CHANNELS_H_
#define VISTRAMA_CORE_CHANNELS_LAYOUT_MANAGER_CHANNELS_H_

#include <map>
#include <memory>

#include "core/channels/layout.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/http_request.h"
#include "core/foundation/string16.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {

class AsyncTimer;
class SearchProvider;
class SearchProviders;
class UIController;
enum VistramaService : int;

// States: no layout current (both params empty); switching (params set, a
// request pending or a local layout being built); shown (applied, no
// request). Everything runs on the main thread; the manager is deleted only
// through DestroyLater, after the task that asked, so never inside one of
// its own callbacks.
class LayoutManagerChannels final : public LayoutManager, public HttpRequest::Listener {
 public:
  using Params = LayoutBase::Params;

  // A manager with no current layout. `registry` (not owned, outlives the
  // manager) holds the search providers; null: SearchProviders::Instance.
  static LayoutManagerChannels* Create(UIController* controller,
                                       SearchProviders* registry = nullptr);
  // The manager behind a screen-side pointer; null for any other manager.
  static LayoutManagerChannels* Of(LayoutManager* manager);

  ~LayoutManagerChannels() override;

  // ---- What the screen calls ----
  // Cancels the request and any deferred document, then deletes the manager
  // from a task on the main queue.
  void DestroyLater() override;
  // Nothing while no layout is current; otherwise the layout at `url` (a
  // leading "layout:" dropped) replaces the current one under its name.
  void OpenLayoutUrl(const string16& url, bool from_url) override;
  // Only while a layout is current: the screen's layout state back to
  // defaults (wall, buttons, sidebar, providers, filter); the cache stays.
  void ClearLayout() override;
  // Clears, then applies `layout` without its default item when it can be
  // switched to.
  void RestoreLayout(const Layout& layout) override;
  // The cached layout of the current name; null when none.
  Layout* GetCurrentLayout() override;
  bool IsCurrentLayout(const string16& name) override;
  // Applies item `index` of the current layout's current group: its wall
  // and filter (falling back to the layout's, then to defaults), its channel
  // and its action. -1 and indices past the group do nothing; quiet skips
  // the menu-selection log.
  void SelectItem(int index, bool quiet) override;
  std::shared_ptr<const Layout> CopyLayoutForHistory(const Layout& layout) override;
  SidebarListSpec DescribeSidebarList(const Layout& layout) override;

  // ---- Channels ----
  // Switches to `params` and applies the layout: "Local" is built by the
  // sidebar controller, a cached layout of the same params is applied at
  // once (except "Places", fetched every time), else it is fetched.
  void OpenLayout(const Params& params);
  // The params become current, nothing else (a local layout starts).
  void SetCurrentParams(const Params& params) { currentParams_ = params; }
  // A local layout built for `layout.params`: stored and applied when those
  // are still current.
  void OnLocalLayout(const Layout& layout);
  // A local layout's feed: shown when `params` are still current.
  void OnLocalLayoutFeed(const ContentFeedPtr& feed, const Params& params);
  // The task of a "feed" action: the feed at `feed_uri` (expanded) shown as
  // the layout's feed, unless the feed shown already came from the same
  // layout and fragment; "local:" places go to the sidebar controller.
  void OpenFeed(const string16& feed_uri, const string16& embed_fragment, const string16& msg);
  // Selects the current layout's search provider in the search menu.
  void SelectCurrentSearchProvider();
  // Unless quiet, a pending request counts as a service timeout; it is
  // released.
  void CancelRequest(bool quiet);

  // `params` with its URI template expanded: the configuration's URL
  // variables, "{searchTerms}", the current layout's state variables (left
  // as written when no layout is current), "{vsChannel}", "{vsFilter}" and
  // "{vsLayoutType}". Unchanged when a string is empty.
  Params ExpandParams(const Params& params);

  // HttpRequest::Listener.
  void OnHttpRequestStateChanged(HttpRequest* request) override;

  // Set by the sidebar controller: for each section name, the layout search
  // provider of the same name (not owned; checked against the registry
  // before use).
  void SetSearchProviders(const std::map<string16, SearchProvider*>& providers) {
    searchProviders_ = providers;
  }
  // The next feed opened is a search's (cleared by ClearLayout).
  void SetForSearch(bool for_search) { forSearch_ = for_search; }
  UIController* GetController() const { return controller_; }
  const Params& GetCurrentParams() const { return currentParams_; }
  // Tests.
  bool HasPendingRequest() const { return request_ != nullptr; }
  bool HasDeferredDocument() const { return latencyTimer_ != nullptr; }
  const string16& channel() const { return channel_; }

 private:
  LayoutManagerChannels(UIController* controller, SearchProviders* registry);

  bool IsLayoutCurrent() const {
    return !currentParams_.name.empty() && !currentParams_.uri.empty();
  }
  bool SwitchTo(const Params& params);
  void RequestLayout();
  void OnLayoutDocument(const Params& params, const DomNodePtr& root, int latency);
  void StoreAndApply(const Layout& layout);
  void ApplyLayout(const Layout& layout, bool restoring);
  bool ApplyWall(const LayoutWall& wall);
  bool ApplyFilter(const LayoutFilter& filter);
  void ApplySearchBox(const LayoutSearch& search, const string16& name);
  void ApplySearchText(const LayoutSearchText& text);
  void RestoreLayoutSearchProviders();
  SearchProvider* FindLayoutSearchProvider(const string16& name);
  // 0 request start, 1 error, 2 success, 3 timeout, for the service of the
  // current URI; other kinds and URIs record nothing.
  void RecordServiceEvent(int kind);
  // The layout service whose address (without query) the URI's is; false
  // when none.
  static bool FindServiceForUrl(const string16& uri, VistramaService* service);
  SearchProviders* Registry();
  void DropDeferredDocument();

  UIController* controller_;
  SearchProviders* registry_;
  Params currentParams_;
  std::map<string16, Layout> layouts_;
  HttpRequest* request_ = nullptr;
  std::map<string16, SearchProvider*> searchProviders_;
  // The configured name, icon and URL of each provider a layout changed.
  struct ProviderLook {
    string16 name;
    UIPart icon;
    string16 url;
  };
  std::map<SearchProvider*, ProviderLook> renamedProviders_;
  // A document held back by the "Latency" setting; dropped with the next
  // switch, a clear or the manager.
  std::unique_ptr<AsyncTimer> latencyTimer_;
  string16 channel_;
  bool openedFromUrl_ = false;
  bool forSearch_ = false;
  bool destroying_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_LAYOUT_MANAGER_CHANNELS_H_
