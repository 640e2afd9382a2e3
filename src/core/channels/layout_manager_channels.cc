/*
 * Opens, fetches, caches and applies the channel layouts that fill the wall, the sidebar and the
 * navigation bars. SwitchTo decides whether a request changes the current layout; then the layout
 * comes from the sidebar's local builder, the cache or an HTTP request, and ends in ApplyLayout.
 * currentParams_ is the state that ties this together: answers that arrive for other params are
 * dropped, the cache is keyed by its name, and service events are logged for its URI. Applying a
 * layout can run actions that re-enter OpenLayout or OpenFeed, so layouts and items are copied
 * before their actions run. All of it belongs to the main thread.
 */
#include "core/channels/layout_manager_channels.h"

#include <utility>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/filter_menu_description.h"
#include "core/channels/history_layout.h"
#include "core/channels/layout_action.h"
#include "core/channels/layout_parser.h"
#include "core/channels/search_provider.h"
#include "core/channels/search_providers.h"
#include "core/channels/sidebar_list_description.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/async_timer.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_template.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/store/ts_server_api.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/filter_menu.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/search_menu.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/screen/wall_layer.h"
#include "core/ui/status_panel.h"

namespace tesselo {
namespace {

// These two names change how a layout is loaded: "Local" is built from the file system instead of
// fetched, and "Places" is not taken from the cache.
constexpr char16 kLocalName[] = u"Local";
constexpr char16 kPlacesName[] = u"Places";
constexpr char16 kBackgroundKey[] = u"com.vistrama.gfx.background";

// Cuts at whichever of the two marks comes first: "a/b?x=1#y" becomes "a/b".
string16 WithoutQuery(const string16& uri) {
  const size_t end = uri.find_first_of(u"?#");
  return end == string16::npos ? uri : uri.substr(0, end);
}

}  // namespace

// The manager is created with new and ends through DestroyLater, which deletes it. `registry` may
// be null; the shared one is then looked up on first use.
LayoutManagerChannels* LayoutManagerChannels::Create(UIController* controller,
                                                     SearchProviders* registry) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new LayoutManagerChannels(controller, registry);
}

LayoutManagerChannels* LayoutManagerChannels::Of(LayoutManager* manager) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Gives null when the manager is of another kind, and also for a null `manager`.
  return dynamic_cast<LayoutManagerChannels*>(manager);
}

LayoutManagerChannels::LayoutManagerChannels(UIController* controller, SearchProviders* registry)
    : controller_(controller), registry_(registry) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

// The request was released by DestroyLater (or by whoever deletes a manager
// directly in a test, through CancelRequest); a deferred document dies with
// its timer.
LayoutManagerChannels::~LayoutManagerChannels() {
  // Quiet, so that destruction itself puts no event in the usage log.
  if (request_ != nullptr) CancelRequest(true);
}

void LayoutManagerChannels::DestroyLater() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A second call must not post a second delete.
  if (destroying_) return;
  destroying_ = true;
  // Comes while currentParams_ is still set, because the log entry for the abandoned request is
  // found by its URI.
  CancelRequest(false);
  DropDeferredDocument();
  // The controller is going away: nothing may reach it from here on.
  controller_ = nullptr;
  // Deletion waits for a later turn of the main queue, so a manager method that is still on the
  // call stack can return first.
  ThreadQueue::Main()->Post([this] { delete this; });
}

SearchProviders* LayoutManagerChannels::Registry() {
  if (registry_ == nullptr) registry_ = SearchProviders::Instance();
  return registry_;
}

void LayoutManagerChannels::DropDeferredDocument() { latencyTimer_.reset(); }

// ---- Queries ----

Layout* LayoutManagerChannels::GetCurrentLayout() {
  // Looks in the cache by name alone. While another URI of the same name is loading, this is still
  // the earlier layout, and it is null until a first one has arrived.
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsLayoutCurrent()) return nullptr;
  auto it = layouts_.find(currentParams_.name);
  return it != layouts_.end() ? &it->second : nullptr;
}

bool LayoutManagerChannels::IsCurrentLayout(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const Layout* layout = GetCurrentLayout();
  return layout != nullptr && layout->params.name == name;
}

std::shared_ptr<const Layout> LayoutManagerChannels::CopyLayoutForHistory(const Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The qualification is needed: inside the class the plain name means this very method, which
  // would call itself without end.
  return ::tesselo::CopyLayoutForHistory(layout);
}

SidebarListSpec LayoutManagerChannels::DescribeSidebarList(const Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return ::tesselo::DescribeSidebarList(layout, this);
}

// ---- Expansion and switching ----

LayoutManagerChannels::Params LayoutManagerChannels::ExpandParams(const Params& in) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Incomplete params come back unchanged, so callers can test the result for empty parts.
  if (in.name.empty() || in.uri.empty()) return in;
  // The configuration's variables come first; the assignments below replace those of the same
  // name. With the search text "lamp", "list?q={searchTerms}" becomes "list?q=lamp".
  std::map<string16, string16> variables = FargroveConfig::Instance()->GetUrlVariables();
  MainLayer* main = controller_ != nullptr ? controller_->GetMainLayer() : nullptr;
  string16 terms;
  string16 filter;
  if (main != nullptr) {
    UpperNavLayer* upper = main->hud().GetUpperNav();
    if (SearchLayer* search = upper->GetSearchLayer()) terms = search->GetSearchText();
    if (FilterMenu* menu = upper->GetFilterMenu()) filter = menu->GetSelectedValue();
  }
  // Set even when there is no main layer; the search text and the filter are then empty.
  variables[u"{searchTerms}"] = terms;
  if (const Layout* current = GetCurrentLayout()) {
    variables[u"{layout:vs:prevItem}"] = current->state.prevItem;
    variables[u"{layout:vs:prevQuery}"] = current->state.prevQuery;
    variables[u"{layout:vs:prevStore}"] = current->state.prevStore;
  }
  variables[u"{vsChannel}"] = channel_;
  variables[u"{vsFilter}"] = filter;
  // The name being opened, which during a switch is not yet the current one.
  variables[u"{vsLayoutType}"] = in.name;
  return Params{in.name, ExpandUrlTemplate(in.uri, variables)};
}

// All the tests come before the first change, so a false result leaves the current layout as it
// was. False also covers a layout that is already open.
bool LayoutManagerChannels::SwitchTo(const Params& params) {
  if (controller_ == nullptr || params.name.empty() || params.uri.empty()) return false;
  const Params expanded = ExpandParams(params);
  // The comparison uses the expanded URI, so the same template with a new search text counts as a
  // different layout.
  if (expanded == currentParams_) return false;
  // The expanded address is tested, since the variables are part of what would be fetched. Local
  // layouts are exempt because OpenLayout passes them to the sidebar and sends no request for
  // them.
  if (!IsTrustedUrl(expanded.uri, true) && params.name != kLocalName) return false;
  SidebarMenuController* sidebar = controller_->GetSidebarMenuController();
  if (sidebar == nullptr || !sidebar->HasEntry(params.name)) return false;
  // Must run before currentParams_ is assigned, because it empties them. Within one name the wall,
  // the menus and the channel stay as they are until the next layout is applied.
  if (expanded.name != currentParams_.name) ClearLayout();
  // After ClearLayout this finds nothing to do; it matters when just the URI changes. It has to
  // precede the assignment below so that the abandoned request is logged under its own URI.
  CancelRequest(false);
  DropDeferredDocument();
  currentParams_ = expanded;
  if (controller_->GetMainLayer() != nullptr) {
    controller_->GetStatusPanel()->Hide();
    controller_->GetSidebarMenu()->SelectSection(expanded.name);
  }
  return true;
}

// ---- Opening and closing ----

void LayoutManagerChannels::OpenLayout(const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!SwitchTo(params)) return;
  // The sidebar builds these from the file system, and the result comes back through
  // OnLocalLayout. The cache is not consulted, so changes on disk show up.
  if (params.name == kLocalName) {
    if (controller_->GetMainLayer() != nullptr) {
      controller_->GetStatusPanel()->ShowSearchLoading(Localize("status-panel.loading-local"));
    }
    controller_->GetSidebarMenuController()->BuildLocalLayout(params.name, params.uri);
    return;
  }
  // The cache holds one layout per name, so the URI has to match as well. After "a" and then "b"
  // under one name, going back to "a" is a new request.
  auto cached = layouts_.find(currentParams_.name);
  if (cached != layouts_.end() && cached->second.params == currentParams_ &&
      params.name != kPlacesName) {
    // A copy: the action may replace the cache while the layout applies.
    const Layout layout = cached->second;
    ApplyLayout(layout, false);
    return;
  }
  RequestLayout();
}

void LayoutManagerChannels::OpenLayoutUrl(const string16& url, bool from_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The URL is opened under the current name, so without a current layout there is nothing to open
  // it in.
  if (currentParams_.name.empty()) return;
  constexpr string16::size_type kSchemeLength = 7;  // "layout:"
  const string16 uri =
      url.compare(0, kSchemeLength, u"layout:") == 0 ? url.substr(kSchemeLength) : url;
  // Set before the call because a cached layout is applied inside it, and OpenFeed reads the flag.
  // ApplyLayout clears it at its end.
  openedFromUrl_ = from_url;
  OpenLayout(Params{currentParams_.name, uri});
}

void LayoutManagerChannels::OnLocalLayout(const Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A layout built for a place the user has since left is dropped.
  if (layout.params == currentParams_) StoreAndApply(layout);
}

void LayoutManagerChannels::OnLocalLayoutFeed(const ContentFeedPtr& feed, const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The same test as for a local layout: the feed may arrive after the user has moved on.
  if (controller_ == nullptr || params != currentParams_) return;
  controller_->GetFeedController()->SetLayoutFeed(feed, string16(), kLocalName, false, false);
}

// Leaves the cache alone, so a layout opened again under the same params need not be fetched
// again.
void LayoutManagerChannels::ClearLayout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsLayoutCurrent()) return;
  // Needs the old URI for its log entry, so it runs before the params are emptied.
  CancelRequest(false);
  DropDeferredDocument();
  currentParams_ = Params();
  if (controller_ != nullptr && controller_->GetMainLayer() != nullptr) {
    MainLayer* main = controller_->GetMainLayer();
    main->content().GetWallLayer()->ResetSettings();
    main->hud().GetLayoutButton()->ClearImages();
    main->hud().GetSidebarMenu()->CollapseAll();
    main->hud().GetLowerNav()->ClearButtons();
    // Gives the search providers back the names, icons and URLs that ApplySearchBox replaced.
    RestoreLayoutSearchProviders();
    main->hud().GetUpperNav()->ClearFilterMenu();
  }
  channel_.clear();
  forSearch_ = false;
}

void LayoutManagerChannels::RestoreLayout(const Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without this, SwitchTo would refuse a layout that is already current, and nothing would be
  // restored.
  ClearLayout();
  if (!SwitchTo(layout.params)) return;
  // Restoring skips the selected item, so its action does not run again and its channel and wall
  // are not applied.
  ApplyLayout(layout, true);
  SelectCurrentSearchProvider();
}

// ---- Fetching ----

void LayoutManagerChannels::RequestLayout() {
  if (!IsLayoutCurrent() || controller_ == nullptr) return;
  CancelRequest(false);
  StatusPanel* status =
      controller_->GetMainLayer() != nullptr ? controller_->GetStatusPanel() : nullptr;
  if (status != nullptr) status->ShowLoading();
  request_ = HttpRequest::Create(u"GET", currentParams_.uri);
  if (request_ == nullptr) {
    if (status != nullptr) status->ShowNotFound(u"Invalid Url");
    return;
  }
  // The listener is in place before Start, so no state change can be missed.
  request_->SetListener(this);
  RecordServiceEvent(0);
  // The session's keys go only to the vendor's hosts (and the build's test
  // hosts), never to whatever answers on the local machine.
  if (IsTrustedUrl(currentParams_.uri, false)) {
    TSServerRequest::AddSessionSignature(request_, std::string());
  }
  if (!request_->Start()) {
    // Quiet, because the failure is logged as an error on the next line; otherwise it would also
    // count as a timeout.
    CancelRequest(true);
    RecordServiceEvent(1);
    if (status != nullptr) status->ShowNoConnection();
  }
}

// Gives up the current request, if there is one. Unless `quiet`, the log counts it as a timeout,
// so callers that record an outcome of their own pass true.
void LayoutManagerChannels::CancelRequest(bool quiet) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request_ == nullptr) return;
  if (!quiet) RecordServiceEvent(3);
  HttpRequest* request = request_;
  // The member is cleared before the release, so a callback during Release no longer matches
  // request_ and is ignored.
  request_ = nullptr;
  request->Release();
}

void LayoutManagerChannels::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A late callback from a request that was already replaced or cancelled.
  if (request != request_ || controller_ == nullptr) return;
  // Outside full-screen mode the answer is not waited for. The request is dropped at its next
  // state change and logged as a timeout.
  if (!controller_->IsFullScreenMode()) {
    CancelRequest(false);
    return;
  }
  if (request->GetState() != HttpRequest::kStateDone) return;
  // An error page is no layout, whatever its body.
  uint32_t status_code = 0;
  // 399 passes and 404 does not; a request without a status code fails as well.
  const bool ok_status = request->GetStatusCode(&status_code) && status_code < 400;
  DomDocumentPtr document;
  const std::vector<char>* body = request->GetResponseBuffer();
  if (ok_status && body != nullptr && !body->empty()) {
    document = DomDocument::ParseXml(reinterpret_cast<const uint8_t*>(body->data()), body->size(),
                                     string16(), 0);
  }
  // The body belongs to the request, so this has to follow the parsing. Quiet, since the outcome
  // is recorded below.
  CancelRequest(true);
  // Error statuses, empty bodies and text that is not XML all end here and are shown as a lost
  // connection.
  if (document == nullptr) {
    RecordServiceEvent(1);
    if (controller_->GetMainLayer() != nullptr) controller_->GetStatusPanel()->ShowNoConnection();
    return;
  }
  RecordServiceEvent(2);
  // Milliseconds by which the answer is held back: 250 makes the timer wait 0.25 seconds, and 0 or
  // less applies the layout at once.
  const int latency = ConfigSettings::Instance()->GetInt(u"Layout", u"Latency", 0);
  const DomNodePtr root = document->GetDocumentElement();
  const Params params = currentParams_;
  if (latency <= 0) {
    OnLayoutDocument(params, root, latency);
    return;
  }
  // The timer belongs to the manager: it goes with a switch, a clear or the
  // manager itself, so the document never lands on a deleted manager or in
  // another layout's place.
  latencyTimer_ = AsyncTimer::Create(
      [this, params, document, root, latency] {
        // Taken out of the member first: applying the layout may switch to another one, which
        // resets latencyTimer_ and would destroy this closure while it is running.
        std::unique_ptr<AsyncTimer> done = std::move(latencyTimer_);
        OnLayoutDocument(params, root, latency);
        // `done` is this very callback's timer; it goes once the call ends.
        ThreadQueue::Main()->Post([timer = std::shared_ptr<AsyncTimer>(std::move(done))] {});
      },
      false, latency / 1000.0);
  latencyTimer_->Start();
}

void LayoutManagerChannels::OnLayoutDocument(const Params& params, const DomNodePtr& root, int) {
  if (root == nullptr) return;
  Layout layout;
  ParseLayout(layout, params, root);
  StoreAndApply(layout);
}

// The layout goes into the cache before it is applied, because SelectItem and OpenFeed look it up
// there through GetCurrentLayout.
void LayoutManagerChannels::StoreAndApply(const Layout& layout) {
  if (controller_ == nullptr) return;
  if (controller_->GetMainLayer() != nullptr) controller_->GetStatusPanel()->Hide();
  auto cached = layouts_.find(currentParams_.name);
  if (cached == layouts_.end()) {
    layouts_.emplace(currentParams_.name, layout);
  } else {
    // A later answer under the same name is merged into the cached entry, while ApplyLayout below
    // receives just the newly arrived part.
    cached->second.Merge(layout);
  }
  ApplyLayout(layout, false);
}

// ---- Applying ----

bool LayoutManagerChannels::ApplyWall(const LayoutWall& wall) {
  if (wall.IsEmpty()) return false;
  WallLayer* layer = controller_->GetMainLayer()->content().GetWallLayer();
  layer->ResetSettings();
  if (wall.hasRows) layer->SetRows(wall.rows);
  if (wall.hasEnableZoom) layer->set_zoom_enabled(wall.enableZoom);
  if (wall.hasMaxTilt) layer->set_max_tilt(wall.maxTilt);
  if (wall.hasViscosity) layer->set_viscosity(wall.viscosity);
  return true;
}

bool LayoutManagerChannels::ApplyFilter(const LayoutFilter& filter) {
  if (filter.IsEmpty()) return false;
  controller_->GetMainLayer()->hud().GetUpperNav()->SetFilterMenu(DescribeFilterMenu(filter, this));
  return true;
}

void LayoutManagerChannels::ApplySearchBox(const LayoutSearch& search, const string16& name) {
  if (search.action.IsEmpty()) return;
  // Null when this layout has no provider or the provider has left the menu; the search box then
  // stays as it is.
  SearchProvider* provider = FindLayoutSearchProvider(name);
  if (provider == nullptr) return;
  // Kept once, so that the first look is what comes back.
  renamedProviders_.emplace(provider,
                            ProviderLook{provider->name(), provider->icon(), provider->GetUrl()});
  provider->set_name(search.text.title);
  provider->SetIcon(search.icon.reg);
  // Only the URL in use: an OpenSearch provider keeps its own to go back to.
  if (auto* legacy = dynamic_cast<LegacySearchProvider*>(provider)) {
    // The qualified call bypasses an override in a derived class, so an OpenSearch provider's own
    // URL is not overwritten.
    legacy->LegacySearchProvider::SetUrl(search.action.layout);
  } else {
    provider->SetUrl(search.action.layout);
  }
  SearchMenu* menu = controller_->GetSearchLayer()->GetSearchMenu();
  menu->UpdateProviderItem(provider);
  menu->SelectProvider(provider);
}

void LayoutManagerChannels::ApplySearchText(const LayoutSearchText& text) {
  if (text.IsEmpty()) return;
  controller_->GetSearchLayer()->SetSearchText(text.text.title);
}

// Puts a layout on the screen part by part, then runs its action, then selects its item. The parts
// come first because an action may open another layout, which must not be overlaid afterwards by
// the rest of this one. Does nothing without a main layer.
void LayoutManagerChannels::ApplyLayout(const Layout& layout, bool restoring) {
  if (controller_ == nullptr || controller_->GetMainLayer() == nullptr) return;
  HudLayer& hud = controller_->GetMainLayer()->hud();
  ApplyWall(layout.wall);
  ApplyFilter(layout.filter);
  ApplySearchBox(layout.searchbox, layout.params.name);
  ApplySearchText(layout.searchtext);
  if (const LayoutButtons* group = layout.FindButtons(u"ll")) {
    Button* button = hud.GetLayoutButton();
    // A group without buttons therefore blanks the button, while a layout without the group leaves
    // it as it was.
    button->ClearImages();
    if (!group->buttons.empty()) group->buttons.front().ConfigureButton(button, this);
  }
  if (const LayoutButtons* group = layout.FindButtons(u"ln")) {
    LowerNavLayer* lower = hud.GetLowerNav();
    // With an equal count the existing buttons are dressed again in place; otherwise the row is
    // rebuilt.
    if (group->buttons.size() != lower->layout_button_count()) lower->ClearButtons();
    for (const LayoutButton& description : group->buttons) {
      // Positions run 0, 1, 2 ...; one out of that sequence gets no button.
      if (description.display.position < 0) continue;
      description.ConfigureButton(lower->GetButton(description.display.position), this);
    }
  }
  hud.GetSidebarMenu()->ShowLayoutList(layout);
  if (!layout.action.IsEmpty()) {
    // An empty task converts to false, so an action that yields nothing is skipped.
    if (Task run = BuildLayoutAction(layout.action, this)) run();
  }
  if (!restoring) {
    if (const LayoutSubheader* group = layout.list.GetCurrentSubheader()) {
      // -1 means that nothing is selected. The selection is quiet because the layout made it, not
      // the user, and it must not be logged as a menu choice.
      if (group->selectedIndex != -1) SelectItem(group->selectedIndex, true);
    }
  }
  // Cleared after the actions have run, since a feed they opened had to see it.
  openedFromUrl_ = false;
}

// ---- Items and feeds ----

void LayoutManagerChannels::SelectItem(int index, bool quiet) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index < 0 || controller_ == nullptr || controller_->GetMainLayer() == nullptr) return;
  Layout* layout = GetCurrentLayout();
  if (layout == nullptr) return;
  LayoutSubheader* group = layout->list.GetCurrentSubheader();
  if (group == nullptr || static_cast<size_t>(index) >= group->items.size()) return;
  // A copy, because the item's action may change or replace the cached layout that holds it.
  const LayoutItem item = group->items[static_cast<size_t>(index)];
  if (!quiet) {
    controller_->GetStatsLog()->LogMenuSelection(currentParams_.name, item.subheaderId, item.id);
  }
  // Set before the action runs, because ExpandParams puts it into the {vsChannel} variable of the
  // URI that is opened.
  channel_ = item.channel;
  // The item's settings win, then the layout's, then the defaults, so nothing is left over from
  // the item selected before. The filter menu follows the same order.
  if (!ApplyWall(item.wall) && !ApplyWall(layout->wall)) {
    controller_->GetMainLayer()->content().GetWallLayer()->ResetSettings();
  }
  if (!ApplyFilter(item.filter) && !ApplyFilter(layout->filter)) {
    controller_->GetMainLayer()->hud().GetUpperNav()->ClearFilterMenu();
  }
  // An item that leads to a URL does not become the selected one, since the layout itself stays
  // where it was.
  if (item.action.url.empty()) layout->list.SetCurrentSelection(index);
  if (!item.action.IsEmpty()) {
    if (Task run = BuildLayoutAction(item.action, this)) run();
  }
}

void LayoutManagerChannels::OpenFeed(const string16& feed_uri, const string16& embed_fragment,
                                     const string16& msg) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed_uri.empty() || controller_ == nullptr) return;
  FeedController* feeds = controller_->GetFeedController();
  // The expanded fragment, together with the name, identifies the feed. It is compared with the
  // feed on the wall and stored in the new one further down.
  const Params key = ExpandParams(Params{currentParams_.name, embed_fragment});
  // Avoids reloading what is already shown. Without a fragment there is nothing to compare, so the
  // feed is opened again.
  if (!key.name.empty() && !key.uri.empty()) {
    const ContentFeedPtr& shown = feeds->GetFeed();
    if (shown != nullptr && shown->layoutRef_ == std::make_pair(key.name, key.uri)) return;
  }
  UsageFeature feature = UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureDiscover;
  if (currentParams_.name == kPlacesName) {
    feature = UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureFavorites;
  } else if (currentParams_.name == kLocalName) {
    feature = UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLocal;
  }
  SharedStatsLog::Get()->RecordFeatureUse(feature);
  constexpr string16::size_type kLocalSchemeLength = 6;  // "local:"
  // "local:volume:/mnt/disk" is passed on as "volume:/mnt/disk", which starts with the generator's
  // name. The current name and URI go along, which lets OnLocalLayoutFeed check whether the result
  // is still wanted.
  if (feed_uri.compare(0, kLocalSchemeLength, u"local:") == 0) {
    if (SidebarMenuController* sidebar = controller_->GetSidebarMenuController()) {
      sidebar->OpenLocalFeed(feed_uri.substr(kLocalSchemeLength), currentParams_.name,
                             currentParams_.uri);
    }
    return;
  }
  const ContentFeedPtr feed =
      CreateContentFeedFromUri(ExpandParams(Params{currentParams_.name, feed_uri}).uri);
  if (feed == nullptr || !IsLayoutCurrent()) return;
  // The layout being applied is cached before its actions run; without one
  // the feed goes without background and title.
  const Layout* layout = GetCurrentLayout();
  if (layout != nullptr && !layout->background.image.url.empty()) {
    feed->Set(kBackgroundKey, layout->background.image.url, PropertyGroup::kChangeInitialize);
  }
  if (const LayoutSubheader* group =
          layout != nullptr ? layout->list.GetCurrentSubheader() : nullptr) {
    // selectedIndex may be -1 and the list may be shorter than it says, so both ends are checked
    // before the item is read.
    if (group->selectedIndex >= 0 &&
        static_cast<size_t>(group->selectedIndex) < group->items.size()) {
      feed->title_ = group->items[static_cast<size_t>(group->selectedIndex)].text.title;
    }
  }
  // Lets the next OpenFeed recognize this feed as the one shown.
  feed->layoutRef_ = {key.name, key.uri};
  feeds->SetLayoutFeed(feed, msg, currentParams_.name, forSearch_, openedFromUrl_);
}

// ---- Search providers ----

SearchProvider* LayoutManagerChannels::FindLayoutSearchProvider(const string16& name) {
  auto it = searchProviders_.find(name);
  if (it == searchProviders_.end() || it->second == nullptr) return nullptr;
  // The stored pointer is handed out after the registry confirms it, since a provider may have
  // been taken out of the menu in the meantime.
  return Registry()->IsInMenu(it->second) ? it->second : nullptr;
}

void LayoutManagerChannels::SelectCurrentSearchProvider() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SearchProvider* provider = FindLayoutSearchProvider(currentParams_.name);
  if (provider == nullptr || controller_ == nullptr || controller_->GetMainLayer() == nullptr) {
    return;
  }
  controller_->GetSearchLayer()->GetSearchMenu()->SelectProvider(provider);
}

// Undoes ApplySearchBox for the providers still in the menu. Uses controller_ and its search layer
// unchecked, so it must be called with a main layer present, as ClearLayout does.
void LayoutManagerChannels::RestoreLayoutSearchProviders() {
  SearchProviders* registry = Registry();
  SearchMenu* menu = controller_->GetSearchLayer()->GetSearchMenu();
  bool selected_was_ours = false;
  for (const auto& [name, provider] : searchProviders_) {
    if (provider == nullptr || !registry->IsInMenu(provider)) continue;
    auto look = renamedProviders_.find(provider);
    if (look != renamedProviders_.end()) {
      provider->set_name(look->second.name);
      provider->SetIcon(look->second.icon);
    }
    // These providers kept their own URL and go back to it; the others get the one saved before
    // the first change.
    if (auto* open_search = dynamic_cast<OpenSearchProvider*>(provider)) {
      open_search->ResetUrl();
    } else if (look != renamedProviders_.end()) {
      provider->SetUrl(look->second.url);
    }
    menu->UpdateProviderItem(provider);
    if (menu->GetSelectedProvider() == provider) selected_was_ours = true;
  }
  // Providers of an older registry are gone; so are their looks.
  renamedProviders_.clear();
  // Done after the loop, so that all providers have their own look back before the selection moves
  // to the default one.
  if (selected_was_ours) menu->SelectProvider(registry->GetDefaultProvider());
}

// ---- Monitoring ----

bool LayoutManagerChannels::FindServiceForUrl(const string16& uri, VistramaService* service) {
  // Queries are left out on both sides because they vary: the service address "a/b?x={v}" has to
  // match the expanded "a/b?x=1".
  const string16 address = WithoutQuery(uri);
  if (address.empty()) return false;
  for (VistramaService candidate :
       {kServiceDiscoverChannelSet, kServiceShoppingLayout, kServiceFavoritesLayout}) {
    const string16 pattern = WithoutQuery(FargroveConfig::Instance()->GetServiceUrl(candidate));
    // A service without a configured address must not match.
    if (!pattern.empty() && pattern == address) {
      *service = candidate;
      return true;
    }
  }
  return false;
}

// `kind` is 0 for a start, 1 for an error, 2 for success and 3 for a request given up, which
// counts as a timeout. The service is derived from currentParams_, so callers record before
// changing those. Addresses that belong to none of the three services are not logged.
void LayoutManagerChannels::RecordServiceEvent(int kind) {
  VistramaService service;
  if (!FindServiceForUrl(currentParams_.uri, &service)) return;
  SharedStatsLog* log = SharedStatsLog::Get();
  switch (kind) {
    case 0:
      log->RecordServiceRequestStart(service);
      break;
    case 1:
      log->RecordServiceError(service);
      break;
    case 2:
      log->RecordServiceSuccess(service);
      break;
    case 3:
      log->RecordServiceTimeout(service);
      break;
    default:
      break;
  }
}

}  // namespace tesselo
