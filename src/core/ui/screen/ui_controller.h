// One wall window with everything that belongs to it: the root of its layer
// tree, the feed it shows, its managers and its usage log. The host creates
// a controller, opens it into a window, routes links through it and deletes
// it on the main thread.
#ifndef VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_H_

#include <memory>

#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/layout/layer/layout_layer_owner.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"
#include "core/render/window_owner.h"
#include "core/ui/screen/drag_pane.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/link_router.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

class AdPanel;
class FargroveFeedConfig;
class FeedController;
class FocusMgr;
class InteractiveModeMgr;
class LayoutManager;
class MainLayer;
class NotificationPanel;
class PanelContainer;
class SearchLayer;
class SidebarMenu;
class SidebarMenuController;
class SlideshowController;
class StatsLog;
class StatsLogUpdater;
class StatusPanel;
class TooltipMgr;
class Window;

// States: created (no window), open (a window exists; embedded or full
// screen), closed again (no window; it can be opened again). Invariants: the
// full-screen flag, the HUD's full-screen look and "sys.full-screen" follow
// the window's mode, changed by ToggleFullScreen or by the platform on its
// own (OnFullScreenChanged); the process-wide count
// of open windows counts each controller's window once, from its creation to
// the end of Close; the opened/closed signal fires once per window made and
// once per window closed.
//
// Main thread only. Delete through DeleteOnMainThread (or on the main
// thread); close the window first.
class UIController : public WindowOwner,
                     public ToolkitOwner,
                     public LayoutLayerOwner,
                     public sigslot::has_slots<> {
 public:
  // Key of the preference that picks the multisample count.
  static constexpr char16 kMultisamplingKey[] = u"com.vistrama.gfx.multisampling";

  // A new controller, owned by the caller; never null.
  static UIController* Create();
  // Deletes the controller by a task on the main queue. Any thread.
  static void DeleteOnMainThread(UIController* controller);
  // An open window is closed first (its root is the main layer deleted
  // here).
  ~UIController() override;

  UIController(const UIController&) = delete;
  UIController& operator=(const UIController&) = delete;

  // ---- Window ----
  // Opens a window (embedded display mode) on the screen under the mouse and
  // shows the wall. False, doing nothing, when a window is already shown or
  // when no window can be made (then nothing is emitted and the count of open
  // windows stays). `frame` in screen pixels; null for the default.
  bool Open(void* parent, const TSRect* frame = nullptr);
  // Open's body, without the start-feed mode.
  bool OpenOnScreen(void* parent, const TSRect& frame);
  // Makes the window when there is none; false when it cannot be made.
  bool EnsureWindow(void* parent, const TSRect& frame);
  // Clears the feed, logs and uploads, deletes the window and resets the HUD
  // for the next opening. Nothing without a window.
  void Close();
  // Between the embedded and the full-screen display mode, from the mode the
  // window is in now; nothing without a window.
  void ToggleFullScreen();
  void SetFullScreen(bool on);
  // True when a window exists and is shown.
  bool IsWindowOpen() const override;
  // True when a window exists and is in its full-screen display mode.
  bool IsFullScreenMode() const;
  // The multisample exponent for the pixel format (2^n samples): the
  // configured level, or the preference "com.vistrama.gfx.multisampling"
  // when it is a decimal integer (not "auto", empty or other text).
  static int GetMultisampling();

  // ---- Links and content ----
  // Routes a link of the current feed's content as LinkRouter::Route says:
  // feeds and layouts open in the wall, the service-tab URL becomes a feed
  // query, web and file URLs leave the wall through OpenInBrowser (the tab
  // chosen by the preference "com.vistrama.linkout.newtab" and the last
  // event's modifiers; full screen is left first). A refused link opens
  // nothing and prints one line to stderr. `item_guid`, when not empty, is
  // kept as the item to select in the next feed unless the route was
  // nothing or a refusal.
  void OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
               int flags) override;
  // Hands an http or https URL to the host browser, or reveals a "file:"
  // URL's file (LinkRouter::RouteOutside); any other URL is refused.
  void OpenInBrowser(const string16& url, bool in_new_tab, bool in_foreground, int flags);
  void ShowWall();
  void ShowDetail();
  bool IsWallShown() const;
  bool IsDetailShown() const;
  // The drag pane becomes the window's mouse target and carries the image
  // (taken over).
  void BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info) override;
  // A drag of a content item showing `image`.
  void BeginItemDrag(const ContentItemPtr& item, const BitmapPtr& image);

  // ---- WindowOwner ----
  FocusMgr* GetFocusMgr() override { return focusMgr_.get(); }
  // Sets "sys.window-width" and "sys.window-height" and lays out the HUD,
  // the content, the sidebar and the notification panel again.
  void OnWindowResized(const float size[2]) override;
  void UpdateTooltip(const WindowState& state, Layer* layer) override;
  void OnHoverChanged(Layer* previous, Layer* current, double time) override;
  void ForgetTooltipLayer(Layer* layer) override;
  // Sets the full-screen flag, the navigation bars' full-screen look and
  // "sys.full-screen".
  void OnFullScreenChanged(bool full_screen) override;
  // The selected item's primary media is "application/x-shockwave-flash".
  bool IsSelectedItemFlash() override;

  // Slot of the service configuration's change signal.
  void OnConfigCookieChanged();

  // ---- Accessors (members of the controller or of the main layer tree;
  // the controller keeps ownership) ----
  NotificationPanel* GetNotificationPanel() const;
  PanelContainer* GetPanelContainer() const;
  SearchLayer* GetSearchLayer() const;
  StatusPanel* GetStatusPanel() const;
  AdPanel* GetAdPanel() const;
  SidebarMenu* GetSidebarMenu() const;
  Window* GetWindow() const { return window_.get(); }
  MainLayer* GetMainLayer() const { return mainLayer_.get(); }
  FeedController* GetFeedController() const { return feedController_.get(); }
  LayoutManager* GetLayoutManager() const { return layoutManager_; }
  // ToolkitOwner.
  InteractiveModeMgr* GetInteractiveModeMgr() const override { return interactiveMode_.get(); }
  StatsLog* GetStatsLog() const override { return statsLog_.get(); }
  // LayoutLayerOwner.
  std::shared_ptr<ContentItem> GetFirstSelectedItem() const override;
  ToolkitOwner* GetMediaCellOwner() override { return this; }
  // The upper bar's filter menu; null without the main layer.
  PanelLayer* GetFilterMenu() override;
  sigslot::signal0<>& WindowOpenedOrClosed() override { return windowOpenedClosed_; }
  // Through the feed controller; nothing while it is not made.
  void GoBack() override;
  void ReloadFeed() override;
  sigslot::signal0<>& FeedContentChanged() override { return feedContentChanged_; }
  SlideshowController* GetSlideshowController() const { return slideshow_.get(); }
  SidebarMenuController* GetSidebarMenuController() const { return sidebarController_.get(); }
  FargroveFeedConfig* GetFeedConfig() const { return feedConfig_.get(); }
  // Null only while the controller is being made or deleted.
  StatsLogUpdater* GetStatsLogUpdater() const { return statsUpdater_; }
  TooltipMgr* GetTooltipMgr() const { return tooltips_.get(); }
  // The mode the window last told (false before any window).
  bool full_screen_flag() const { return fullScreen_; }

  // Wall windows open in the process now.
  static int GetOpenWindowCount();
  // Tests only: the next opening counts as the process's first again.
  static void ResetFirstOpeningForTesting();

  // Emitted with the controller at the end of making its window and at the
  // end of Close.
  sigslot::signal1<UIController*> openedClosed_;
  // The same moments for the toolkit (the tooltips), emitted first.
  sigslot::signal0<> windowOpenedClosed_;
  // The feed controller's events other than a selection change, for the
  // toolkit's panels.
  sigslot::signal0<> feedContentChanged_;

 private:
  // Makes the managers, the layer tree and the feed controller, and joins
  // the process's set of controllers.
  UIController();
  // Slot of the feed controller's events.
  void OnFeedEvent(FeedController* controller, FeedController::FeedEvent event);
  // OpenUrl's way out of the wall for a web or file URL: the tab from the
  // preference and the last event's modifiers, full screen left first.
  void LeaveWall(const string16& url, bool same_tab_foreground, int flags);

  std::unique_ptr<SlideshowController> slideshow_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<MainLayer> mainLayer_;
  std::unique_ptr<TooltipMgr> tooltips_;
  std::unique_ptr<SidebarMenuController> sidebarController_;
  std::unique_ptr<FeedController> feedController_;
  std::unique_ptr<FocusMgr> focusMgr_;
  // Deletes itself (DestroyLater).
  LayoutManager* layoutManager_ = nullptr;
  std::unique_ptr<InteractiveModeMgr> interactiveMode_;
  // Handed to the uploader at destruction, which releases it after its last
  // upload; so is the feed configuration.
  std::unique_ptr<StatsLog> statsLog_;
  // Deletes itself (DeleteWhenIdle).
  StatsLogUpdater* statsUpdater_ = nullptr;
  std::unique_ptr<FargroveFeedConfig> feedConfig_;
  LinkRouter linkRouter_;
  bool fullScreen_ = false;
  // Last: the handles the controller's posted tasks carry are invalidated
  // before any other member goes.
  WeakPtrFactory<UIController> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_UI_CONTROLLER_H_
