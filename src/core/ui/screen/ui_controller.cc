/*
 * Ties one wall window to the feed, layers, layouts, tooltips, slideshow and usage log behind it.
 * The constructor builds those parts once, while the window comes and goes: EnsureWindow creates
 * it around the existing main layer and Close takes it away, so one controller can be opened
 * repeatedly. Links enter through OpenUrl, which either changes the feed or layout in place or
 * goes out through LeaveWall and OpenInBrowser to the host. Window size, full-screen state and the
 * config cookie are mirrored into process-wide system properties. The work belongs on the main
 * thread, where DeleteOnMainThread also moves a deletion.
 */
#include "core/ui/screen/ui_controller.h"

#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/file_revealer.h"
#include "core/foundation/file_url.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/preferences.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/render/focus_behavior.h"
#include "core/render/screen.h"
#include "core/render/window.h"
#include "core/render/window_factory.h"
#include "core/service/fargrove_config.h"
#include "core/store/account_notices.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/item_ui_delegate.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/refusal.h"
#include "core/ui/screen/screen_account_notices.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/tooltip_mgr.h"

namespace tesselo {

namespace {

constexpr char16 kStartFullScreenKey[] = u"com.vistrama.launching.startfullscreen";
constexpr char16 kLinkoutNewTabKey[] = u"com.vistrama.linkout.newtab";
constexpr char16 kFlashMimeType[] = u"application/x-shockwave-flash";

// Process-wide, main thread only.
int g_open_window_count = 0;
// Stays true when window creation fails, so the host's OnFirstOpen waits for the first window that
// really opens.
bool g_first_opening = true;

// The preference's text, else `fallback` when it is not registered.
string16 PreferenceOr(const char16* key, const char16* fallback) {
  string16 value;
  if (!Preferences::Instance()->Get(key, &value)) return fallback;
  return value;
}

// Does nothing while the engine has no system property group.
void SetSystemProperty(const char16* name, const string16& value) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, value, PropertyGroup::kChangeInternal);
  }
}

void RefuseLink(const LinkRoute& route) { PrintRefusal("link", route.refusal, route.url); }

}  // namespace

UIController* UIController::Create() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new UIController;
}

// The deletion is queued, never done inside this call, so code still running in the controller can
// finish first. The pointer must not be used or queued again afterwards.
void UIController::DeleteOnMainThread(UIController* controller) {
  ThreadQueue::Main()->Post([controller] { delete controller; });
}

// The order matters: parts receive `this` while later members are still null. Code that runs
// during the main layer's construction therefore finds the feed controller and tooltips ready but
// mainLayer_ null.
UIController::UIController() {
  statsLog_ = UIControllerHost::Get()->CreateStatsLog(this);
  focusMgr_ = std::make_unique<FocusMgr>();
  interactiveMode_.reset(InteractiveModeMgr::Create());
  feedConfig_ = std::make_unique<FargroveFeedConfig>();
  // The wall's item actions, unless a host or test installed its own.
  if (ContentItemUIDelegateFactory::Get() == nullptr) {
    ContentItemUIDelegateFactory::Install(ScreenItemUIDelegateFactory::Instance());
  }
  feedController_.reset(FeedController::Create(this));
  feedController_->feedEvent_.connect(this, &UIController::OnFeedEvent);
  // The notification panel of the first open wall window takes the account
  // notices, unless a host or test installed its own.
  if (AccountNotices::Get() == nullptr) AccountNotices::Install(ScreenAccountNotices::Instance());
  UIControllerHost* host = UIControllerHost::Get();
  layoutManager_ = host->CreateLayoutManager(this);
  tooltips_.reset(TooltipMgr::Create(this));
  sidebarController_.reset(host->CreateSidebarMenuController(this));
  slideshow_ = std::make_unique<SlideshowController>(this);
  mainLayer_ = std::make_unique<MainLayer>(this);
  if (sidebarController_ != nullptr) sidebarController_->Refresh();
  statsUpdater_ = host->CreateStatsLogUpdater(this);
  // With a part missing the controller still exists, but the host is not connected. The signal is
  // emitted on opening as well as on closing, so the host's slot runs for both.
  if (focusMgr_ && tooltips_ && interactiveMode_ && feedController_ && layoutManager_ &&
      sidebarController_ && slideshow_ && mainLayer_) {
    openedClosed_.connect(host, &UIControllerHost::OnControllerClosed);
  }
  FargroveConfig* config = FargroveConfig::Instance();
  config->configChanged_.connect(this, &UIController::OnConfigCookieChanged);
  // Publishes the cookie once by hand, since the signal connected above reports only later
  // changes.
  SetSystemProperty(u"sys.config-cookie", config->GetCookie());
  EngineGlobals::Instance()->AddController(this);
}

UIController::~UIController() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The window's root is the main layer deleted below.
  if (window_ != nullptr) Close();
  sidebarController_.reset();
  tooltips_.reset();
  slideshow_.reset();
  mainLayer_.reset();
  feedController_.reset();
  focusMgr_.reset();
  if (layoutManager_ != nullptr) layoutManager_->DestroyLater();
  layoutManager_ = nullptr;
  interactiveMode_.reset();
  // The updater takes ownership of the log and the feed config, so both can outlive this
  // controller until it is idle. Without an updater they are destroyed with the other members.
  if (statsUpdater_ != nullptr) {
    statsUpdater_->DeleteWhenIdle(std::move(statsLog_), std::move(feedConfig_));
  }
  statsUpdater_ = nullptr;
  EngineGlobals::Instance()->RemoveController(this);
  FargroveConfig::Instance()->configChanged_.disconnect(this);
  openedClosed_.disconnect_all();
  windowOpenedClosed_.disconnect_all();
}

// The open check is repeated here, ahead of OpenOnScreen's own, so that a refused call does not
// change the logged start mode. A null frame becomes a default-constructed rectangle.
bool UIController::Open(void* parent, const TSRect* frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsWindowOpen()) return false;
  statsLog_->SetStartFeedMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
  return OpenOnScreen(parent, frame != nullptr ? *frame : TSRect{});
}

// False means that a window was already showing or could not be created. A window that exists but
// is hidden passes the first check, is kept by EnsureWindow, and gets the wall display.
bool UIController::OpenOnScreen(void* parent, const TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsWindowOpen()) return false;
  if (!EnsureWindow(parent, frame)) return false;
  ShowWall();
  return true;
}

// Returns true without side effects when a window exists, even a hidden one. Otherwise the layout
// is cleared before creation is tried, so it is gone even if this returns false.
bool UIController::EnsureWindow(void* parent, const TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ != nullptr) return true;
  layoutManager_->ClearLayout();
  WindowFactory* factory = WindowFactory::Get();
  if (factory == nullptr) return false;
  WindowSpec spec;
  spec.screen = Screens::Get()->GetUnderMouse();
  spec.displayMode = Window::kModeEmbedded;
  spec.parent = parent;
  spec.frame = frame;
  spec.multisampleExponent = GetMultisampling();
  std::unique_ptr<Window> window = factory->Create(this, spec);
  if (window == nullptr) return false;
  ++g_open_window_count;
  // Stored before the steps below because ToggleFullScreen returns early while window_ is null,
  // and listeners of the signals query it too.
  window_ = std::move(window);
  window_->SetRootLayer(mainLayer_.get());
  window_->Show();
  const TSSize pixels = window_->GetViewport().size;
  const float size[2] = {pixels.w, pixels.h};
  // Applies the initial size directly, so the size properties and layer layouts are set before any
  // full-screen switch or listener runs.
  OnWindowResized(size);
  // Only the exact text "yes" starts in full screen; an unregistered key counts as "no".
  if (PreferenceOr(kStartFullScreenKey, u"no") == u"yes") ToggleFullScreen();
  UIControllerHost* host = UIControllerHost::Get();
  if (g_first_opening) {
    g_first_opening = false;
    host->OnFirstOpen();
  }
  SharedStatsLog::Get()->MarkWallOpened();
  windowOpenedClosed_.emit();
  openedClosed_.emit(this);
  return true;
}

// Undoes EnsureWindow and leaves the main layer ready for another opening. A second call finds
// window_ null and returns, which keeps the window count balanced.
void UIController::Close() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr) return;
  // Feed, display and drag are dropped while the window still exists. Clearing the display also
  // matters for the next opening: ShowWall would return early if the wall were still the current
  // display.
  feedController_->ClearFeed();
  mainLayer_->content().SetDisplay(nullptr);
  mainLayer_->drag_pane().Cancel();

  SharedStatsLog* shared = SharedStatsLog::Get();
  // Frame statistics come from the window, so they are read before it is destroyed. The average is
  // taken only if frames were timed.
  shared->RecordWindowPerformance(*window_);
  if (window_->HasFrameTimes()) shared->SetFpsSample(window_->GetAverageFps());

  // From here on window_ is null, so anything called during the teardown sees the controller as
  // closed.
  std::unique_ptr<Window> window = std::move(window_);
  window->SetFocus(nullptr);
  // The root layer belongs to this controller and outlives the window, so it is detached before
  // the window is destroyed.
  window->SetRootLayer(nullptr);
  window->Hide();
  window.reset();

  // The HUD survives the window; its panels, toolbars and search text are reset so that the next
  // opening does not show leftovers.
  HudLayer& hud = mainLayer_->hud();
  hud.SetToolbarsHidden(false);
  hud.GetStatusPanel()->Hide();
  hud.GetAdPanel()->SetShown(false);
  hud.GetPanelContainer()->GetNotificationPanel()->Hide();
  hud.GetUpperNav()->GetSearchLayer()->SetSearchText(string16());

  // Logged ahead of the forced update below, so that the hidden and close events are already in
  // the log when it runs.
  statsLog_->LogAllItemsHidden();
  statsLog_->LogClose();
  shared->LogWallClose();
  if (statsUpdater_ != nullptr) {
    statsUpdater_->SetForceFlush(true);
    statsUpdater_->Update();
  }
  UIControllerHost::Get()->GetSharedStatsLogUpdater()->Update();

  --g_open_window_count;
  windowOpenedClosed_.emit();
  openedClosed_.emit(this);
}

// Flips the fullScreen_ flag and the window together. Entering full screen shows the navigation
// buttons, because was_full_screen is then false; leaving hides them.
void UIController::ToggleFullScreen() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr) return;
  const bool was_full_screen = fullScreen_;
  fullScreen_ = !fullScreen_;
  HudLayer& hud = mainLayer_->hud();
  hud.GetUpperNav()->SetNavButtonsHidden(was_full_screen);
  // The sidebar moves below the back and forward buttons while they show,
  // also when the window keeps its size.
  hud.SetNeedsLayout();
  hud.GetLowerNav()->SetFullScreen(fullScreen_);
  window_->ToggleFullScreen();
  SetSystemProperty(u"sys.full-screen", fullScreen_ ? u"true" : u"false");
}

// Compares with the flag, not the window's mode. Without a window ToggleFullScreen returns at once
// and the request is dropped, not remembered.
void UIController::SetFullScreen(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (fullScreen_ != on) ToggleFullScreen();
}

bool UIController::IsWindowOpen() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return window_ != nullptr && window_->IsShown();
}

// Asks the window for its actual mode, unlike SetFullScreen, which goes by fullScreen_.
bool UIController::IsFullScreenMode() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return window_ != nullptr && window_->GetWindowMode() == Window::kModeStandalone;
}

// The preference overrides the config when it holds a number: "4" gives 4, while "auto", an
// unregistered key or text the parser rejects gives the config's level. It is read when a window
// is created, so a change waits for the next window.
int UIController::GetMultisampling() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int samples = FargroveConfig::Instance()->GetMultisampleLevel();
  const string16 preference = PreferenceOr(kMultisamplingKey, u"auto");
  int value = 0;
  if (preference != u"auto" && ParseIntOrZero(&value, preference)) samples = value;
  return samples;
}

// Null when nothing is selected, and also while the feed controller is still being constructed.
std::shared_ptr<ContentItem> UIController::GetFirstSelectedItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return feedController_ ? feedController_->GetSelectedItem() : nullptr;
}

void UIController::OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
                           int flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Holding a reference keeps the current feed alive while the cases below replace it; its URL is
  // passed along with a new query.
  const ContentFeedPtr feed = feedController_->GetFeed();
  const LinkRoute route = linkRouter_.Route(url, feed.get());
  switch (route.kind) {
    case LinkRoute::kNothing:
      return;
    case LinkRoute::kRefused:
      RefuseLink(route);
      return;
    case LinkRoute::kLinkedFeed:
      SharedStatsLog::Get()->RecordFeatureUse(
          UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureContextualLink);
      feedController_->SetLinkedFeed(CreateContentFeedFromUri(route.url));
      break;
    case LinkRoute::kLayout:
      SharedStatsLog::Get()->RecordFeatureUse(
          UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureContextualLink);
      layoutManager_->OpenLayoutUrl(route.url, true);
      break;
    case LinkRoute::kFeedQuery:
      feedController_->SetFeedSpec(route.query, feed != nullptr ? feed->GetUrl() : string16());
      break;
    case LinkRoute::kBrowser:
    case LinkRoute::kFileManager:
      LeaveWall(route.url, same_tab_foreground, flags);
      break;
  }
  // Set after the switch, so the item is looked for in the feed just installed. Links that lead
  // nowhere or are refused have returned already and leave the pending item alone.
  if (!item_guid.empty()) feedController_->SetPendingItemGuid(item_guid, false);
}

// With the new-tab preference "yes", the default, the link gets a foreground tab whatever keys are
// held. With "no", Command or Control gives a background tab and a plain click reuses the tab in
// front. same_tab_foreground overrides both.
void UIController::LeaveWall(const string16& url, bool same_tab_foreground, int flags) {
  bool modified = false;
  if (window_ != nullptr) {
    const unsigned mods = window_->GetState().lastEvent.modFlags;
    modified = (mods & (kModCommand | kModControl)) != 0;
  }
  bool in_new_tab = modified;
  bool in_foreground = !modified;
  if (PreferenceOr(kLinkoutNewTabKey, u"yes") == u"yes") {
    in_new_tab = true;
    in_foreground = true;
  }
  // Full screen ends before the link is handed over, so OpenInBrowser's own full-screen exit is
  // normally for direct callers.
  if (IsFullScreenMode()) ToggleFullScreen();
  if (same_tab_foreground) {
    OpenInBrowser(url, false, true, flags);
  } else {
    OpenInBrowser(url, in_new_tab, in_foreground, flags);
  }
}

void UIController::OpenInBrowser(const string16& url, bool in_new_tab, bool in_foreground,
                                 int flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Routed again because callers can come here without passing through OpenUrl; the router's URL,
  // not the argument, is what gets opened.
  const LinkRoute route = linkRouter_.RouteOutside(url);
  if (route.kind == LinkRoute::kRefused) {
    RefuseLink(route);
    return;
  }
  // The exit runs as a later main-thread task and goes through a weak pointer, because the
  // controller may be deleted before then.
  if (in_new_tab && !in_foreground && IsFullScreenMode()) {
    PostToMain(weakFactory_.GetWeakPtr(),
               [](UIController& controller) { controller.SetFullScreen(false); });
  }
  if (route.kind == LinkRoute::kFileManager) {
    const string16 path = FileUrlToPath(route.url);
    // A file URL that yields no path is dropped; it does not fall through to the browser.
    if (!path.empty()) RevealInFinder(path);
    return;
  }
  UIControllerHost::Get()->OpenUrl(route.url, in_new_tab, in_foreground, flags);
}

void UIController::ShowWall() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsWallShown()) return;
  // Reached only when the display really changes; a call while the wall is showing leaves the
  // slideshow as it is.
  slideshow_->SetRunning(false);
  ContentLayer& content = mainLayer_->content();
  content.ShowDisplay(content.GetWallLayer());
}

void UIController::ShowDetail() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsDetailShown()) {
    ContentLayer& content = mainLayer_->content();
    content.ShowDisplay(content.GetDetailLayer());
  }
  // Done even if the detail view was already showing, so each call restarts from non-interactive
  // mode.
  interactiveMode_->SetInteractive(false);
  interactiveMode_->SetIdleSince(0.0);
}

bool UIController::IsWallShown() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentLayer& content = mainLayer_->content();
  return content.GetCurrentDisplay() == content.GetWallLayer();
}

bool UIController::IsDetailShown() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ContentLayer& content = mainLayer_->content();
  return content.GetCurrentDisplay() == content.GetDetailLayer();
}

void UIController::BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DragPane& pane = mainLayer_->drag_pane();
  // The pane becomes the window's active layer before the drag begins, replacing the layer where
  // the press started.
  if (window_ != nullptr) window_->GetState().active = &pane;
  pane.Begin(std::move(image), std::move(info));
}

void UIController::BeginItemDrag(const ContentItemPtr& item, const BitmapPtr& image) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  statsLog_->LogItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemDrag);
  BeginDrag(DragImageLayer::Create(image), DragInfo::OfItem(item, image));
}

// Fractions are cut off, so a width of 1279.6 is published as 1279. The properties are set even
// while there is no main layer; only the layout requests need one.
void UIController::OnWindowResized(const float size[2]) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetSystemProperty(u"sys.window-width", IntToString16(static_cast<int>(size[0])));
  SetSystemProperty(u"sys.window-height", IntToString16(static_cast<int>(size[1])));
  if (mainLayer_ == nullptr) return;
  HudLayer& hud = mainLayer_->hud();
  hud.SetNeedsLayout();
  mainLayer_->content().SetNeedsLayout();
  hud.GetSidebarMenu()->SetNeedsLayout();
  hud.GetPanelContainer()->GetNotificationPanel()->SetNeedsLayout();
}

void UIController::UpdateTooltip(const WindowState& state, Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tooltips_->Update(state, layer);
}

void UIController::OnHoverChanged(Layer* previous, Layer* current, double time) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tooltips_->OnHoverChanged(previous, current, time);
}

void UIController::ForgetTooltipLayer(Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  tooltips_->ForgetLayer(layer);
}

bool UIController::IsSelectedItemFlash() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feedController_ == nullptr) return false;
  // The feed controller may be null during construction, and the selection may be null at any
  // time; both count as not Flash.
  const ContentItemPtr& item = feedController_->GetSelectedItem();
  return item != nullptr && item->GetPrimaryContent().type == kFlashMimeType;
}

void UIController::OnConfigCookieChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetSystemProperty(u"sys.config-cookie", FargroveConfig::Instance()->GetCookie());
}

NotificationPanel* UIController::GetNotificationPanel() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetPanelContainer()->GetNotificationPanel();
}

PanelContainer* UIController::GetPanelContainer() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetPanelContainer();
}

PanelLayer* UIController::GetFilterMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Null while the main layer is being built or destroyed, when its own layers may ask. The
  // neighbouring getters have no such check and need a finished main layer.
  if (mainLayer_ == nullptr) return nullptr;
  return mainLayer_->hud().GetUpperNav()->GetFilterMenu();
}

SearchLayer* UIController::GetSearchLayer() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetUpperNav()->GetSearchLayer();
}

StatusPanel* UIController::GetStatusPanel() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetStatusPanel();
}

AdPanel* UIController::GetAdPanel() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetAdPanel();
}

SidebarMenu* UIController::GetSidebarMenu() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return mainLayer_->hud().GetSidebarMenu();
}

int UIController::GetOpenWindowCount() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return g_open_window_count;
}

// Makes the next successful opening call the host's OnFirstOpen again; the window count is
// untouched.
void UIController::ResetFirstOpeningForTesting() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  g_first_opening = true;
}

}  // namespace tesselo

namespace tesselo {

void UIController::GoBack() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feedController_) feedController_->GoBack();
}

void UIController::ReloadFeed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feedController_) feedController_->Reload();
}

void UIController::OnFeedEvent(FeedController* controller, FeedController::FeedEvent event) {
  // A mere change of selection is held back, so feedContentChanged_ listeners do no work when the
  // user steps from item to item.
  if (event != FeedController::kSelectedItemChanged) feedContentChanged_.emit();
}

}  // namespace tesselo
