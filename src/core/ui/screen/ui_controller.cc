#include "core/ui/screen/ui_controller.h"

#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/fargrove_config.h"
#include "core/foundation/file_revealer.h"
#include "core/foundation/file_url.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/preferences.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/render/focus_behavior.h"
#include "core/render/recording_stats_log.h"
#include "core/render/screen.h"
#include "core/render/window.h"
#include "core/render/window_factory.h"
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

// Links are page or feed text: longer ones are refused whole.
constexpr size_t kMaxLinkLength = 64 * 1024;

// Process-wide, main thread only.
int g_open_window_count = 0;
bool g_first_opening = true;

// The preference's text, else `fallback` when it is not registered.
string16 PreferenceOr(const char16* key, const char16* fallback) {
  string16 value;
  if (!Preferences::Instance()->Get(key, &value)) return fallback;
  return value;
}

void SetSystemProperty(const char16* name, const string16& value) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, value, PropertyGroup::kChangeInternal);
  }
}

bool IsHexDigit(char16 unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
         (unit >= u'A' && unit <= u'F');
}

// A link the wall may act on at all: bounded, no control units (a NUL or a
// line break would let the browser or a file path see another link), and
// every "%" followed by two hexadecimal digits.
bool IsWellFormedLink(const string16& url) {
  if (url.size() > kMaxLinkLength) return false;
  for (size_t i = 0; i < url.size(); ++i) {
    const char16 unit = url[i];
    if (unit < 0x20 || unit == 0x7F) return false;
    if (unit == u'%' &&
        (i + 2 >= url.size() || !IsHexDigit(url[i + 1]) || !IsHexDigit(url[i + 2]))) {
      return false;
    }
  }
  return true;
}

// The schemes a link may name before it is resolved; ResolveUrl takes any
// other ("data:", "ftp:") for a relative path.
bool IsKnownLinkScheme(const string16& url) {
  const ParsedUrl parsed(url);
  if (!(parsed.parts & ParsedUrl::kScheme)) return true;
  for (const char16* scheme : {u"http", u"https", u"file", u"feed", u"jsfeed", u"layout"}) {
    if (EqualsIgnoreCase(parsed.scheme, scheme)) return true;
  }
  return false;
}

bool IsWebUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, u"https://");
}

void RefuseLink(const char* reason, const string16& url) { PrintRefusal("link", reason, url); }

}  // namespace

UIControllerDragEventListener::UIControllerDragEventListener(UIController* controller,
                                                             DragPane* pane)
    : controller_(controller) {
  pane->dragEvent_.connect(this, &UIControllerDragEventListener::OnDragEvent);
}

UIController* UIController::Create() {
  UIController* controller = new UIController;
  if (!controller->Init()) {
    delete controller;
    return nullptr;
  }
  return controller;
}

void UIController::DeleteOnMainThread(UIController* controller) {
  ThreadQueue::Main()->Post([controller] { delete controller; });
}

UIController::UIController() = default;

bool UIController::Init() {
  statsLog_ = std::make_unique<RecordingStatsLog>();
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
  dragListener_ = std::make_unique<UIControllerDragEventListener>(this, &mainLayer_->dragPane_);
  if (focusMgr_ && tooltips_ && interactiveMode_ && feedController_ && layoutManager_ &&
      sidebarController_ && slideshow_ && mainLayer_ && dragListener_) {
    openedClosed_.connect(host, &UIControllerHost::OnControllerClosed);
  }
  FargroveConfig* config = FargroveConfig::Instance();
  config->configChanged_.connect(this, &UIController::OnConfigCookieChanged);
  SetSystemProperty(u"sys.config-cookie", config->GetCookie());
  EngineGlobals::Instance()->AddController(this);
  return true;
}

UIController::~UIController() {
  // The window's root is the main layer deleted below.
  if (window_ != nullptr) Close();
  sidebarController_.reset();
  tooltips_.reset();
  slideshow_.reset();
  mainLayer_.reset();
  dragListener_.reset();
  feedController_.reset();
  focusMgr_.reset();
  if (layoutManager_ != nullptr) layoutManager_->DestroyLater();
  layoutManager_ = nullptr;
  interactiveMode_.reset();
  if (statsUpdater_ != nullptr) {
    statsUpdater_->DeleteWhenIdle(std::move(statsLog_), std::move(feedConfig_));
  }
  statsUpdater_ = nullptr;
  EngineGlobals::Instance()->RemoveController(this);
  FargroveConfig::Instance()->configChanged_.disconnect(this);
  openedClosed_.disconnect_all();
  windowOpenedClosed_.disconnect_all();
}

bool UIController::Open(void* parent, const TSRect* frame) {
  if (IsWindowOpen()) return false;
  statsLog_->SetStartFeedMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
  return OpenOnScreen(parent, frame != nullptr ? *frame : TSRect{});
}

bool UIController::OpenOnScreen(void* parent, const TSRect& frame) {
  if (IsWindowOpen()) return false;
  if (!EnsureWindow(parent, frame)) return false;
  ShowWall();
  return true;
}

bool UIController::EnsureWindow(void* parent, const TSRect& frame) {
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
  window_ = std::move(window);
  window_->SetRootLayer(mainLayer_.get());
  window_->Show();
  const TSSize pixels = window_->GetViewport().size;
  const float size[2] = {pixels.w, pixels.h};
  OnWindowResized(size);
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

void UIController::Close() {
  if (window_ == nullptr) return;
  feedController_->ClearFeed();
  mainLayer_->content_.SetDisplay(nullptr);
  mainLayer_->dragPane_.Cancel();

  SharedStatsLog* shared = SharedStatsLog::Get();
  shared->RecordWindowPerformance(*window_);
  if (window_->HasFrameTimes()) shared->SetFpsSample(window_->GetAverageFps());

  std::unique_ptr<Window> window = std::move(window_);
  window->SetFocus(nullptr);
  window->SetRootLayer(nullptr);
  window->Hide();
  window.reset();

  HudLayer& hud = mainLayer_->hud_;
  hud.SetToolbarsHidden(false);
  hud.GetStatusPanel()->Hide();
  hud.GetAdPanel()->SetShown(false);
  hud.GetPanelContainer()->GetNotificationPanel()->Hide();
  hud.GetUpperNav()->GetSearchLayer()->SetSearchText(string16());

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

void UIController::ToggleFullScreen() {
  if (window_ == nullptr) return;
  const bool was_full_screen = fullScreen_;
  fullScreen_ = !fullScreen_;
  HudLayer& hud = mainLayer_->hud_;
  hud.GetUpperNav()->SetNavButtonsHidden(was_full_screen);
  hud.GetLowerNav()->SetFullScreen(fullScreen_);
  window_->ToggleFullScreen();
  SetSystemProperty(u"sys.full-screen", fullScreen_ ? u"true" : u"false");
}

void UIController::SetFullScreen(bool on) {
  if (fullScreen_ != on) ToggleFullScreen();
}

bool UIController::IsWindowOpen() const { return window_ != nullptr && window_->IsShown(); }

bool UIController::IsFullScreenMode() const {
  return window_ != nullptr && window_->GetWindowMode() == Window::kModeStandalone;
}

int UIController::GetMultisampling() {
  int samples = FargroveConfig::Instance()->GetMultisampleLevel();
  const string16 preference = PreferenceOr(kMultisamplingKey, u"auto");
  int value = 0;
  if (preference != u"auto" && ParseIntOrZero(&value, preference)) samples = value;
  return samples;
}

bool UIController::IsFeedRemote() const {
  const ContentFeedPtr& feed = feedController_->GetFeed();
  if (feed == nullptr) return false;
  const ContentSources source = feed->source();
  if (source == kContentSourceLocalFolder || source == kContentSourceIPhoto) return false;
  return !IsTrustedUrl(feed->GetUrl(), false);
}

std::shared_ptr<ContentItem> UIController::GetFirstSelectedItem() const {
  return feedController_ ? feedController_->GetSelectedItem() : nullptr;
}

void UIController::OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
                           int flags) {
  if (url.empty()) return;
  if (!IsWellFormedLink(url)) {
    RefuseLink("malformed", url);
    return;
  }
  if (!IsKnownLinkScheme(url)) {
    RefuseLink("scheme", url);
    return;
  }
  const ContentFeedPtr feed = feedController_->GetFeed();
  const string16 resolved = feed != nullptr ? ResolveUrl(feed->GetUrl(), url) : url;
  const bool remote = IsFeedRemote();

  const bool is_feed = StartsWithIgnoreCase(resolved, u"feed:");
  if (is_feed || StartsWithIgnoreCase(resolved, u"jsfeed:")) {
    if (remote && (!is_feed || !IsWebUrl(resolved.substr(5)))) {
      RefuseLink("feed from remote content", resolved);
      return;
    }
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureContextualLink);
    feedController_->SetLinkedFeed(CreateContentFeedFromUri(resolved));
  } else if (StartsWithIgnoreCase(resolved, u"layout:")) {
    if (remote) {
      RefuseLink("layout from remote content", resolved);
      return;
    }
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureContextualLink);
    layoutManager_->OpenLayoutUrl(resolved, true);
  } else if (FargroveConfig::Instance()->IsServiceUrl(kServiceVistramaTab, url)) {
    feedController_->SetFeedSpec(ParsedUrl(url).query,
                                 feed != nullptr ? feed->GetUrl() : string16());
  } else {
    const bool is_file = StartsWithIgnoreCase(resolved, u"file:");
    if (is_file ? remote : !IsWebUrl(resolved)) {
      RefuseLink(is_file ? "file from remote content" : "scheme", resolved);
      return;
    }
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
    if (IsFullScreenMode()) ToggleFullScreen();
    if (same_tab_foreground) {
      OpenInBrowser(resolved, false, true, flags);
    } else {
      OpenInBrowser(resolved, in_new_tab, in_foreground, flags);
    }
  }
  if (!item_guid.empty()) feedController_->SetPendingItemGuid(item_guid, false);
}

void UIController::OpenInBrowser(const string16& url, bool in_new_tab, bool in_foreground,
                                 int flags) {
  if (!IsWellFormedLink(url)) {
    RefuseLink("malformed", url);
    return;
  }
  const bool is_file = StartsWithIgnoreCase(url, u"file:");
  if (!is_file && !IsWebUrl(url)) {
    RefuseLink("scheme", url);
    return;
  }
  if (in_new_tab && !in_foreground && IsFullScreenMode()) {
    std::weak_ptr<bool> alive = alive_;
    ThreadQueue::Main()->Post([this, alive] {
      if (!alive.expired()) SetFullScreen(false);
    });
  }
  if (is_file) {
    const string16 path = FileUrlToPath(url);
    if (!path.empty()) RevealInFinder(path);
    return;
  }
  UIControllerHost::Get()->OpenUrl(url, in_new_tab, in_foreground, flags);
}

void UIController::ShowWall() {
  if (IsWallShown()) return;
  slideshow_->SetRunning(false);
  ContentLayer& content = mainLayer_->content_;
  content.ShowDisplay(content.GetWallLayer());
}

void UIController::ShowDetail() {
  if (!IsDetailShown()) {
    ContentLayer& content = mainLayer_->content_;
    content.ShowDisplay(content.GetDetailLayer());
  }
  interactiveMode_->SetInteractive(false);
  interactiveMode_->SetIdleSince(0.0);
}

bool UIController::IsWallShown() const {
  ContentLayer& content = mainLayer_->content_;
  return content.GetCurrentDisplay() == content.GetWallLayer();
}

bool UIController::IsDetailShown() const {
  ContentLayer& content = mainLayer_->content_;
  return content.GetCurrentDisplay() == content.GetDetailLayer();
}

void UIController::BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info) {
  DragPane& pane = mainLayer_->dragPane_;
  if (window_ != nullptr) window_->GetState().active = &pane;
  pane.Begin(std::move(image), std::move(info));
}

void UIController::BeginItemDrag(const ContentItemPtr& item, const BitmapPtr& image) {
  statsLog_->LogItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemDrag);
  BeginDrag(DragImageLayer::Create(image), DragInfo::OfItem(item, image));
}

void UIController::OnWindowResized(const float size[2]) {
  SetSystemProperty(u"sys.window-width", IntToString16(static_cast<int>(size[0])));
  SetSystemProperty(u"sys.window-height", IntToString16(static_cast<int>(size[1])));
  if (mainLayer_ == nullptr) return;
  HudLayer& hud = mainLayer_->hud_;
  hud.SetNeedsLayout();
  mainLayer_->content_.SetNeedsLayout();
  hud.GetSidebarMenu()->SetNeedsLayout();
  hud.GetPanelContainer()->GetNotificationPanel()->SetNeedsLayout();
}

void UIController::UpdateTooltip(const WindowState& state, Layer* layer) {
  tooltips_->Update(state, layer);
}

void UIController::OnHoverChanged(Layer* previous, Layer* current, double time) {
  tooltips_->OnHoverChanged(previous, current, time);
}

void UIController::ForgetTooltipLayer(Layer* layer) { tooltips_->ForgetLayer(layer); }

bool UIController::IsSelectedItemFlash() {
  if (feedController_ == nullptr) return false;
  const ContentItemPtr& item = feedController_->GetSelectedItem();
  return item != nullptr && item->GetPrimaryContent().type == kFlashMimeType;
}

void UIController::OnConfigCookieChanged() {
  SetSystemProperty(u"sys.config-cookie", FargroveConfig::Instance()->GetCookie());
}

NotificationPanel* UIController::GetNotificationPanel() const {
  return mainLayer_->hud_.GetPanelContainer()->GetNotificationPanel();
}

PanelContainer* UIController::GetPanelContainer() const {
  return mainLayer_->hud_.GetPanelContainer();
}

PanelLayer* UIController::GetFilterMenu() {
  if (mainLayer_ == nullptr) return nullptr;
  return mainLayer_->hud_.GetUpperNav()->GetFilterMenu();
}

SearchLayer* UIController::GetSearchLayer() const {
  return mainLayer_->hud_.GetUpperNav()->GetSearchLayer();
}

StatusPanel* UIController::GetStatusPanel() const { return mainLayer_->hud_.GetStatusPanel(); }

AdPanel* UIController::GetAdPanel() const { return mainLayer_->hud_.GetAdPanel(); }

SidebarMenu* UIController::GetSidebarMenu() const { return mainLayer_->hud_.GetSidebarMenu(); }

int UIController::GetOpenWindowCount() { return g_open_window_count; }

void UIController::ResetFirstOpeningForTesting() { g_first_opening = true; }

}  // namespace tesselo

namespace tesselo {

void UIController::GoBack() {
  if (feedController_) feedController_->GoBack();
}

void UIController::ReloadFeed() {
  if (feedController_) feedController_->Reload();
}

void UIController::OnFeedEvent(FeedController* controller, FeedController::FeedEvent event) {
  if (event != FeedController::kSelectedItemChanged) feedContentChanged_.emit();
}

}  // namespace tesselo
