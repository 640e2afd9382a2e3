/*
 * Runs the sidebar menu: it mirrors the configuration's entries as menu sections and opens the
 * layout behind an entry. A header click goes through ActivateItem and OpenLayout, where
 * MakeParams completes the address before the layout manager gets it. Local layouts are built
 * asynchronously, and their results come back through the listener methods, which pass them to the
 * manager. Two actions can wait for a login: opening Places, remembered in openPlacesAfterLogin_,
 * and starring an item, kept in pendingItem_. Entry indexes double as menu section indexes, so
 * entries_ and the menu must be rebuilt together.
 */
#include "core/channels/sidebar_menu_controller_channels.h"

#include <map>
#include <utility>

#include "core/channels/layout_manager_channels.h"
#include "core/channels/search_providers.h"
#include "core/feeds/content_item.h"
#include "core/foundation/preferences.h"
#include "core/foundation/property_group.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/login_manager.h"
#include "core/ui/drag_destination.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/sidebar_menu_header.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

const char16 kPlacesLayoutName[] = u"Places";

namespace {

constexpr char16 kLocalLayoutName[] = u"Local";

}  // namespace

SidebarMenuControllerChannels::SidebarMenuControllerChannels(UIController* controller,
                                                             SearchProviders* registry)
    : controller_(controller), registry_(registry), localLayout_(LocalLayout::Create()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Connecting delivers nothing by itself, so no entries are read here; they arrive with Refresh
  // or with the next configuration change.
  LoginManager::StateChanged.connect(this, &SidebarMenuControllerChannels::OnLoginStateChanged);
  CollectionManager::Changed().connect(this, &SidebarMenuControllerChannels::OnCollectionsChanged);
  FargroveConfig::Instance()->configChanged_.connect(
      this, &SidebarMenuControllerChannels::OnConfigChanged);
  Registry()->providersChanged_.connect(this,
                                        &SidebarMenuControllerChannels::OnSearchProvidersChanged);
  localLayout_->SetListener(this);
}

SidebarMenuControllerChannels::~SidebarMenuControllerChannels() {
  // A build still running delivers to nobody; its worker lets go of the
  // layout on the main thread. One waiting for a place goes on at once.
  localLayout_->Cancel();
  localLayout_->SetListener(nullptr);
  pendingItem_.reset();
  localLayout_.reset();
}

LayoutManagerChannels* SidebarMenuControllerChannels::Manager() const {
  // There is no manager without a controller, so callers test the result. The reverse also holds:
  // a manager that is not null means controller_ is set.
  return controller_ != nullptr ? LayoutManagerChannels::Of(controller_->GetLayoutManager())
                                : nullptr;
}

SearchProviders* SidebarMenuControllerChannels::Registry() const {
  return registry_ != nullptr ? registry_ : SearchProviders::Instance();
}

// ---- Entries ----

void SidebarMenuControllerChannels::Refresh() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The entries come first, because the provider lookup that follows goes by their keys.
  OnConfigChanged();
  OnSearchProvidersChanged();
}

string16 SidebarMenuControllerChannels::GetEntryKey(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return index < entries_.size() ? Utf8ToUtf16(entries_[index].layout_type()) : string16();
}

size_t SidebarMenuControllerChannels::FindEntryIndex(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (EqualsIgnoreCase(GetEntryKey(i), key)) return i;
  }
  // The entry count stands for "not found". ActivateItem ignores such an index, so a result can be
  // passed to it untested.
  return entries_.size();
}

bool SidebarMenuControllerChannels::HasEntry(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return FindEntryIndex(key) < entries_.size();
}

void SidebarMenuControllerChannels::OnConfigChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SidebarMenu* menu = controller_ != nullptr ? controller_->GetSidebarMenu() : nullptr;
  // Sections and entries are cleared together and refilled in the same loop, so that section 2
  // belongs to entry 2. Filling only one of them would make clicks open the wrong layout.
  if (menu != nullptr) menu->RemoveAllSections();
  entries_.clear();
  defaultIndex_ = -1;
  for (const ClientConfig_SidebarConfig& entry : FargroveConfig::Instance()->sidebar_configs()) {
    const size_t index = entries_.size();
    if (menu != nullptr) {
      auto* header = new SidebarMenuHeader;
      // The handler keeps the index and not a reference to the entry, since entries_ may move its
      // elements as it grows; the entry is looked up at the click.
      header->SetClickHandler([this, index] { OnHeaderClicked(index); });
      header->Configure(entry);
      menu->AddSection(header);
    }
    // The last entry marked as default wins; with none marked, the index stays at -1.
    if (entry.is_default()) defaultIndex_ = static_cast<int>(index);
    entries_.push_back(entry);
  }
}

void SidebarMenuControllerChannels::OnSearchProvidersChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::map<string16, SearchProvider*> providers;
  SearchProviders* registry = Registry();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const string16 key = GetEntryKey(i);
    // Keys are compared exactly here, while the registry ignores case: entries "Maps" and "maps"
    // each get a key of their own, both leading to the same provider.
    if (providers.count(key) != 0) continue;
    if (SearchProvider* provider = registry->FindLayoutProvider(key)) providers[key] = provider;
  }
  // The map is handed over even when it is empty, because after a registry rebuild the pointers in
  // the previous map refer to destroyed providers.
  if (LayoutManagerChannels* manager = Manager()) manager->SetSearchProviders(providers);
}

// ---- Opening layouts ----

SidebarMenuControllerChannels::Params SidebarMenuControllerChannels::MakeParams(
    const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Params result{params.name, params.uri};
  // An address given by the caller wins. Otherwise the local layout supplies its default, or the
  // menu entry of that name its URL; a name found in neither way keeps an empty address.
  if (!result.uri.empty()) return result;
  if (EqualsIgnoreCase(params.name, kLocalLayoutName)) {
    result.uri = localLayout_->GetDefaultUri();
  } else {
    const size_t index = FindEntryIndex(params.name);
    if (index < entries_.size()) result.uri = Utf8ToUtf16(entries_[index].layout_url());
  }
  return result;
}

void SidebarMenuControllerChannels::OpenLayout(const Params& params, bool keep_search_provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LayoutManagerChannels* manager = Manager();
  if (manager == nullptr) return;
  // Params that were already completed pass through MakeParams unchanged, so callers such as
  // OpenSection may complete them first.
  manager->OpenLayout(MakeParams(params));
  if (!keep_search_provider) manager->SelectCurrentSearchProvider();
}

void SidebarMenuControllerChannels::OpenSearchLayout(const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenLayout(params, false);
  if (LayoutManagerChannels* manager = Manager()) manager->SetForSearch(true);
}

void SidebarMenuControllerChannels::OpenSearchLayout(const string16& name,
                                                     const string16& layout_url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenSearchLayout(Params{name, layout_url});
}

void SidebarMenuControllerChannels::OpenSection(const Params& params, const string16& query_tail) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The address is completed before the tail is added: a tail appended to an empty address would
  // look like a full one, and the entry's URL would never be looked up. For an entry with the URL
  // "list?a=1", the tail "&b=2" gives "list?a=1&b=2".
  Params made = MakeParams(params);
  // Without a name or an address nothing opens, and the tail is dropped.
  if (made.name.empty() || made.uri.empty()) return;
  made.uri += query_tail;
  OpenLayout(made, false);
}

void SidebarMenuControllerChannels::OpenSection(const string16& name, const string16& layout_url,
                                                const string16& query_tail) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenSection(Params{name, layout_url}, query_tail);
}

void SidebarMenuControllerChannels::ActivateItem(size_t index, bool keep_search_provider) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index >= entries_.size()) return;
  const Params params{Utf8ToUtf16(entries_[index].layout_type()),
                      Utf8ToUtf16(entries_[index].layout_url())};
  if (controller_ != nullptr) {
    // The search text is emptied before the entry's layout opens, so text from an earlier search
    // does not stay beside it.
    if (SearchLayer* search = controller_->GetSearchLayer()) search->SetSearchText(string16());
  }
  OpenLayout(params, keep_search_provider);
}

void SidebarMenuControllerChannels::ActivateDefaultItem() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // -1 becomes an index past every entry.
  ActivateItem(static_cast<size_t>(defaultIndex_), true);
}

void SidebarMenuControllerChannels::ReactivateCurrentItem() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LayoutManagerChannels* manager = Manager();
  if (manager == nullptr) return;
  // The name is read before ClearLayout below, while the manager still has its current params.
  size_t index = FindEntryIndex(manager->GetCurrentParams().name);
  // A layout that is no menu entry, or no layout at all, falls back to the default entry. When
  // there is no default either, the layout is cleared and ActivateItem opens nothing.
  if (manager->GetCurrentParams().name.empty() || index >= entries_.size()) {
    index = static_cast<size_t>(defaultIndex_);
  }
  // The manager refuses to switch to the params it shows.
  manager->ClearLayout();
  ActivateItem(index, true);
}

// ---- Local places ----

void SidebarMenuControllerChannels::BuildLocalLayout(const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Returns before the layout exists; the result arrives in OnLocalLayoutReady.
  localLayout_->BuildLayoutAsync(params);
}

void SidebarMenuControllerChannels::BuildLocalLayout(const string16& name, const string16& uri) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BuildLocalLayout(Params{name, uri});
}

void SidebarMenuControllerChannels::OpenLocalFeed(const string16& path, const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The feed arrives in OnLocalLayoutFeed, together with the params it belongs to.
  localLayout_->OpenFeedAsync(path, params);
}

void SidebarMenuControllerChannels::OpenLocalFeed(const string16& path, const string16& name,
                                                  const string16& uri) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OpenLocalFeed(path, Params{name, uri});
}

void SidebarMenuControllerChannels::OnLocalLayoutReady(LocalLayout*, const Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LayoutManagerChannels* manager = Manager()) manager->OnLocalLayout(layout);
}

void SidebarMenuControllerChannels::OnLocalLayoutRequested(LocalLayout*, const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LayoutManagerChannels* manager = Manager()) manager->SetCurrentParams(params);
}

void SidebarMenuControllerChannels::OnLocalLayoutFeed(LocalLayout*,
                                                      const std::shared_ptr<ContentFeed>& feed,
                                                      const Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LayoutManagerChannels* manager = Manager()) manager->OnLocalLayoutFeed(feed, params);
  // The address is stored even when there is no manager to show the feed.
  if (PropertyGroup* group = Preferences::Instance()->group()) {
    group->Set(kLastLocalLayoutUriKey, params.uri, PropertyGroup::kChangeInternal);
  }
}

// ---- Clicks, logins and the favourites ----

void SidebarMenuControllerChannels::ShowAccountPanel() {
  if (controller_ == nullptr) return;
  if (PanelContainer* panels = controller_->GetPanelContainer()) {
    panels->ShowAccountPanel(TSPoint{kAccountPanelX, kAccountPanelY});
  }
}

void SidebarMenuControllerChannels::OnHeaderClicked(size_t index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 key = GetEntryKey(index);
  LoginManager* login = LoginManager::Instance();
  // Places needs an account, so a user who has logged in before but is logged out now gets the
  // account panel in place of the layout. Someone who never logged in goes on to the normal path.
  // The key is compared exactly here, unlike in FindEntryIndex.
  if (key == kPlacesLayoutName && login->HasLoggedInAtLeastOnce() && login->IsLoggedOut(true)) {
    // An anonymous login does not ask for Places to be opened later, and it clears an earlier
    // request.
    openPlacesAfterLogin_ = !login->login_anonymous();
    // The layout on screen does not change, so the clicked header must not stay selected.
    if (SidebarMenu* menu = controller_->GetSidebarMenu()) menu->DeselectHeader(index);
    ShowAccountPanel();
    return;
  }
  LayoutManagerChannels* manager = Manager();
  // A click on the entry already shown toggles its section and does not load the layout again.
  if (manager != nullptr && manager->IsCurrentLayout(key)) {
    if (SidebarMenu* menu = controller_->GetSidebarMenu()) menu->ToggleSection(index);
    return;
  }
  ActivateItem(index, false);
}

void SidebarMenuControllerChannels::OnLoginStateChanged(const string16&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LoginManager* login = LoginManager::Instance();
  LayoutManagerChannels* manager = Manager();
  // Logging out while Places is shown moves the user to the default entry, as Places cannot stay
  // open without an account.
  if (manager != nullptr && manager->IsCurrentLayout(kPlacesLayoutName) &&
      login->IsLoggedOut(true)) {
    StatsLog* log = controller_->GetStatsLog();
    // The log gets its reasons before ActivateItem switches the layout, so they are in place when
    // the old feed ends.
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndFavorites);
    log->SetViewChangeMode(
        UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeLogoutInFavoritesFeed);
    ActivateItem(static_cast<size_t>(defaultIndex_), true);
  }
  if (login->IsLoggedIn(false) && openPlacesAfterLogin_) {
    // Cleared before the layout opens, so that one request opens Places once, even if another
    // login signal arrives during the call.
    openPlacesAfterLogin_ = false;
    ActivateItem(FindEntryIndex(kPlacesLayoutName), false);
  }
}

// Returns true only when the item has just been added. A null item, a logged-out user and an item
// already in the collection all give false.
bool SidebarMenuControllerChannels::StarItem(bool broadcast,
                                             const std::shared_ptr<ContentItem>& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (item == nullptr) return false;
  if (LoginManager::Instance()->IsLoggedOut(true)) {
    ShowAccountPanel();
    // Only one item waits; starring another while logged out replaces it. OnCollectionsChanged
    // takes it up after the login.
    pendingItem_ = item;
    return false;
  }
  CollectionManager* collections = CollectionManager::Instance();
  // An id other than zero means the item is already attached, so it is neither added nor logged a
  // second time.
  if (collections->FindAttachment(item, broadcast) != 0) return false;
  if (controller_ != nullptr) {
    controller_->GetStatsLog()->LogItemEvent(
        item, broadcast ? UserActivityLog_ItemEvent_ItemEventType_kItemBroadcast
                        : UserActivityLog_ItemEvent_ItemEventType_kItemStar);
  }
  collections->AddAttachments({Attachment(item)}, broadcast);
  if (controller_ != nullptr && controller_->GetMainLayer() != nullptr) {
    // The item may have no cell on the wall, for instance when it is not on display; only an
    // existing cell loses its highlight.
    if (WallCell* cell =
            controller_->GetMainLayer()->content().GetWallLayer()->GetCellForItem(item)) {
      cell->SetHighlighted(false);
    }
  }
  return true;
}

bool SidebarMenuControllerChannels::OnContentItemDropped(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr item = info.GetContentItem();
  if (item == nullptr) return false;
  return StarItem(false, item);
}

void SidebarMenuControllerChannels::OnCollectionsChanged(const DsObjectManager::Notifications&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The waiting item is retried at the first collection change that finds the user logged in, not
  // at the login itself, since StarItem searches the collections for duplicates.
  if (!LoginManager::Instance()->IsLoggedIn(true) || pendingItem_ == nullptr) return;
  // Taken first: starring may ask for a login again and keep it anew.
  std::shared_ptr<ContentItem> item = std::move(pendingItem_);
  pendingItem_.reset();
  StarItem(false, item);
}

}  // namespace tesselo
