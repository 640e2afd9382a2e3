// The wall controller's seam upwards. The host object, the layout manager,
// the sidebar controller, the login manager and the usage-log uploaders lie
// above the screen library; the controller reaches them only through the
// interfaces here. The host program installs a UIControllerHost; without one
// the fallback makes placeholders that do nothing, and links opened in the
// browser go nowhere.
#ifndef VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_HOST_H_
#define VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_HOST_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/ui/screen/sidebar_list.h"

namespace tesselo {

struct DragInfo;
class FargroveFeedConfig;
// A channel layout (channels library); the screen only passes it on.
class Layout;
class StatsLog;
class UIController;

// Loads the channel layouts of one wall window. Main thread only.
class LayoutManager {
 public:
  virtual ~LayoutManager() = default;
  // Drops the current channel layout.
  virtual void ClearLayout() {}
  // Opens the layout of a "layout:" link under the current layout's name;
  // nothing while no layout is current. `from_url` marks the feed it opens
  // as a reload of the window's feed.
  virtual void OpenLayoutUrl(const string16& url, bool from_url) {}
  // A layout is current and its name is `name`.
  virtual bool IsCurrentLayout(const string16& name) { return false; }
  // The current layout; null when none. Owned by the manager.
  virtual const Layout* GetCurrentLayout() { return nullptr; }
  // The copy of `layout` a history entry keeps: its action cleared, so that
  // restoring it never runs the action again.
  virtual std::shared_ptr<const Layout> CopyLayoutForHistory(const Layout& layout) {
    return nullptr;
  }
  // Clears, then applies the layout a history entry kept.
  virtual void RestoreLayout(const Layout& layout) {}
  // Applies item `index` of the current layout's selected group; quiet skips
  // the usage statistic. -1 does nothing.
  virtual void SelectItem(int index, bool quiet) {}
  // What the sidebar shows of `layout`'s list; the buttons dress themselves
  // through this manager. Base: an empty list.
  virtual SidebarListSpec DescribeSidebarList(const Layout& layout) { return SidebarListSpec(); }
  // Deletes the manager once its pending work is done; the caller lets go.
  // Base: at once.
  virtual void DestroyLater() { delete this; }
};

// Fills the sidebar of one wall window from the service configuration.
// Deleted by its controller. Main thread only.
class SidebarMenuController {
 public:
  virtual ~SidebarMenuController() = default;
  // Builds the sidebar's headers and sections; the controller's layer tree
  // exists.
  virtual void Refresh() {}
  // Opens the section `name` with the layout at `layout_url` (empty: the
  // section's own), `query_tail` appended to it.
  virtual void OpenSection(const string16& name, const string16& layout_url,
                           const string16& query_tail) {}
  // Opens the layout of a layout search provider; the layout manager's next
  // feed is a search.
  virtual void OpenSearchLayout(const string16& name, const string16& layout_url) {}
  // Activates the sidebar's current item again: its feed or layout is
  // loaded anew. The way home.
  virtual void ReactivateCurrentItem() {}
  // The position of the first configured entry whose key is `key` (any case);
  // the number of entries when none has it. Base: no entries.
  virtual size_t FindEntryIndex(const string16& key) { return 0; }
  // A drop on a header that takes content items: true when the dragged item
  // was added to the favourites. Base: declined.
  virtual bool OnContentItemDropped(const DragInfo& info) { return false; }
  // A configured entry has the key `key` (any case). Base: none has.
  virtual bool HasEntry(const string16& key) { return false; }
  // Builds the local layout of the layout (name, uri) and hands it to the
  // layout manager. Base: nothing.
  virtual void BuildLocalLayout(const string16& name, const string16& uri) {}
  // Opens the local place at `path` for the layout (name, uri). Base:
  // nothing.
  virtual void OpenLocalFeed(const string16& path, const string16& name, const string16& uri) {}
};

// Uploads one wall window's usage log. Main thread only.
class StatsLogUpdater {
 public:
  virtual ~StatsLogUpdater() = default;
  // The next Update uploads whatever the log holds.
  virtual void SetForceFlush(bool force) {}
  // Uploads the log when forced or when it is full.
  virtual void Update() {}
  // Deletes the uploader, and with it the window's usage log and feed
  // configuration (the last upload reads both), once no upload is running;
  // the caller lets go of all three. Base: at once.
  virtual void DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                              std::unique_ptr<FargroveFeedConfig> feed_config);
};

// Uploads the process-wide usage log. Main thread only.
class SharedStatsLogUpdater {
 public:
  virtual ~SharedStatsLogUpdater() = default;
  // Sends the log now unless a request is pending.
  virtual void Update() {}
  // Engine shut-down: stops the periodic upload. Base: nothing.
  virtual void StopTimer() {}
};

// What the wall controller asks of the layers above it. Main thread only.
// The objects it makes belong to the controller that asked (and end as each
// class says above).
class UIControllerHost : public InstalledService<UIControllerHost>, public sigslot::has_slots<> {
 public:
  ~UIControllerHost() override = default;

  // The host's slot for the controller's opened/closed signal (connected by
  // every controller while it initializes). Base: nothing.
  virtual void OnControllerClosed(UIController* controller) {}
  // Opens a page in the host browser; the flags word is passed through.
  // Base: nothing.
  virtual void OpenUrl(const string16& url, bool in_new_tab, bool in_foreground, int flags) {}
  // The login manager's hook, once per process, when the first wall window
  // opens. Base: nothing.
  virtual void OnFirstOpen() {}

  // The window's usage log, made first in the controller's initialization
  // (the controller's feed configuration and feed controller do not exist
  // yet). Base: a RecordingStatsLog, which uploads nothing.
  virtual std::unique_ptr<StatsLog> CreateStatsLog(UIController* controller);
  // Base: placeholders that do nothing.
  virtual LayoutManager* CreateLayoutManager(UIController* controller);
  virtual SidebarMenuController* CreateSidebarMenuController(UIController* controller);
  virtual StatsLogUpdater* CreateStatsLogUpdater(UIController* controller);
  // The process-wide uploader; never null. Base: one that does nothing.
  virtual SharedStatsLogUpdater* GetSharedStatsLogUpdater();

  // Used while no host is installed.
  static UIControllerHost* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_HOST_H_
