// The sidebar's channels: one header per sidebar entry of the service
// configuration under the sidebar's fixed header, the default entry, the
// layout search provider of each entry's name, the user's local places
// (LocalLayout) and the favourites channel "Places", which asks for a login
// before it opens and takes content items dropped on its header.
#ifndef VISTRAMA_CORE_CHANNELS_SIDEBAR_MENU_CONTROLLER_CHANNELS_H_
#define VISTRAMA_CORE_CHANNELS_SIDEBAR_MENU_CONTROLLER_CHANNELS_H_

#include <memory>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout.h"
#include "core/channels/local_layout.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/store/ds_object_manager.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {

class ContentItem;
class LayoutManagerChannels;
class SearchProviders;
class UIController;

extern const char16 kPlacesLayoutName[];  // "Places"

// One per wall window, made by the controller's host and deleted by the
// controller. Everything runs on the main thread; the local layout posts its
// results there.
class SidebarMenuControllerChannels final : public SidebarMenuController,
                                            public LocalLayout::Listener,
                                            public sigslot::has_slots<> {
 public:
  using Params = LayoutBase::Params;

  // The account panel's place when a channel or a drop asks for a login.
  static constexpr float kAccountPanelX = 130.0f;
  static constexpr float kAccountPanelY = 110.0f;

  // `controller` (not owned) outlives this object; `registry` (not owned)
  // holds the search providers, null: the process's.
  explicit SidebarMenuControllerChannels(UIController* controller,
                                         SearchProviders* registry = nullptr);
  ~SidebarMenuControllerChannels() override;
  SidebarMenuControllerChannels(const SidebarMenuControllerChannels&) = delete;
  SidebarMenuControllerChannels& operator=(const SidebarMenuControllerChannels&) = delete;

  // ---- What the screen and the layout manager call ----
  // The headers from the configuration, then the search provider pairing.
  void Refresh() override;
  size_t FindEntryIndex(const string16& key) override;
  bool HasEntry(const string16& key) override;
  // The query tail is appended to the section's layout URI.
  void OpenSection(const string16& name, const string16& layout_url,
                   const string16& query_tail) override;
  void OpenSearchLayout(const string16& name, const string16& layout_url) override;
  // The current layout's entry again, else the default one, with the search
  // provider kept; a current layout is cleared first so that the same
  // layout loads anew.
  void ReactivateCurrentItem() override;
  // A drag with a content item under "com.tesselo.contentitem" stars it.
  bool OnContentItemDropped(const DragInfo& info) override;
  void BuildLocalLayout(const string16& name, const string16& uri) override;
  void OpenLocalFeed(const string16& path, const string16& name, const string16& uri) override;

  // ---- Channels ----
  // The entry's layout_type; empty past the entries.
  string16 GetEntryKey(size_t index) const;
  // The same name; a non-empty uri unchanged, else "Local"'s default place,
  // else the entry's layout_url, else empty.
  Params MakeParams(const Params& params);
  void OpenLayout(const Params& params, bool keep_search_provider);
  void OpenSearchLayout(const Params& params);
  void OpenSection(const Params& params, const string16& query_tail);
  // Entry `index`'s layout, the search box emptied; nothing past the
  // entries.
  void ActivateItem(size_t index, bool keep_search_provider);
  void ActivateDefaultItem();
  void BuildLocalLayout(const Params& params);
  void OpenLocalFeed(const string16& path, const Params& params);
  // Adds the item to the favourites (broadcast: the public collection).
  // Logged out: asks for a login, keeps the item for the next collection
  // notice and gives false; false too when the collection holds it.
  bool StarItem(bool broadcast, const std::shared_ptr<ContentItem>& item);

  // ---- Slots ----
  void OnConfigChanged();
  void OnSearchProvidersChanged();
  void OnHeaderClicked(size_t index);
  void OnLoginStateChanged(const string16& state_name);
  void OnCollectionsChanged(const DsObjectManager::Notifications& notifications);

  // ---- LocalLayout::Listener ----
  void OnLocalLayoutReady(LocalLayout* local, const Layout& layout) override;
  void OnLocalLayoutRequested(LocalLayout* local, const Params& params) override;
  void OnLocalLayoutFeed(LocalLayout* local, const std::shared_ptr<ContentFeed>& feed,
                         const Params& params) override;

  // Tests.
  int default_index() const { return defaultIndex_; }
  size_t entry_count() const { return entries_.size(); }
  bool open_places_after_login() const { return openPlacesAfterLogin_; }
  const std::shared_ptr<ContentItem>& pending_item() const { return pendingItem_; }
  const std::shared_ptr<LocalLayout>& local_layout() const { return localLayout_; }

 private:
  LayoutManagerChannels* Manager() const;
  SearchProviders* Registry() const;
  void ShowAccountPanel();

  UIController* controller_;
  SearchProviders* registry_;
  bool openPlacesAfterLogin_ = false;
  std::shared_ptr<ContentItem> pendingItem_;
  int defaultIndex_ = -1;
  std::vector<ClientConfig_SidebarConfig> entries_;
  std::shared_ptr<LocalLayout> localLayout_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_CHANNELS_SIDEBAR_MENU_CONTROLLER_CHANNELS_H_
