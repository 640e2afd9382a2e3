// The usage logs as the interface sees them: the log of one wall window
// (StatsLog) and the process-wide log (SharedStatsLog). The service client,
// built above, implements them: the usage library's UserActivitySharedStatsLog
// is the process-wide log once start-up installs it (until then a fallback
// that records nothing), and its UserActivityStatsLog the log of each window
// that the channels host makes (the base host makes a recording StatsLog,
// recording_stats_log.h).
#ifndef VISTRAMA_CORE_RENDER_STATS_LOG_H_
#define VISTRAMA_CORE_RENDER_STATS_LOG_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ClientInfo;
class ContentItem;
class ObjectWrapper;
class Window;

// The mode enums of the usage-log records, from the service schema
// ("common/proto/FargroveInterface.pb.h").
enum UserActivityLog_StartFeedEvent_StartFeedMode : int;
enum UserActivityLog_EndFeedEvent_EndFeedMode : int;
enum UserActivityLog_VistramaCloseEvent_CloseMode : int;
enum UserActivityLog_ItemEvent_ItemEventType : int;
enum UserActivityLog_RepeatUsageStatusEvent_Feature : int;
enum UserActivityLog_ViewModeChangeEvent_ChangeMode : int;
enum UserActivityLog_ViewModeChangeEvent_ViewMode : int;
enum UserActivityLog_SlideChangeEvent_SlideChangeMode : int;
enum UserActivityLog_StartFeedEvent_FeedOrigin : int;
enum UserActivityLog_MessageEvent_MessageEventType : int;
enum UserActivityLog_BackgroundEvent_BackgroundEventType : int;
enum UserActivityLog_VistramaLaunchEvent_LaunchMode : int;
enum UserActivityLog_LoginEvent_LoginEventType : int;

using StartFeedMode = UserActivityLog_StartFeedEvent_StartFeedMode;
using EndFeedMode = UserActivityLog_EndFeedEvent_EndFeedMode;
using CloseMode = UserActivityLog_VistramaCloseEvent_CloseMode;
using ItemEventType = UserActivityLog_ItemEvent_ItemEventType;
using UsageFeature = UserActivityLog_RepeatUsageStatusEvent_Feature;
using ViewChangeMode = UserActivityLog_ViewModeChangeEvent_ChangeMode;
using ViewMode = UserActivityLog_ViewModeChangeEvent_ViewMode;
using SlideChangeMode = UserActivityLog_SlideChangeEvent_SlideChangeMode;
using MessageEventType = UserActivityLog_MessageEvent_MessageEventType;
using BackgroundEventType = UserActivityLog_BackgroundEvent_BackgroundEventType;
using LaunchMode = UserActivityLog_VistramaLaunchEvent_LaunchMode;
using LoginEventType = UserActivityLog_LoginEvent_LoginEventType;

// The services of the configuration, from the service schema.
enum VistramaService : int;

// The role of the item an image belongs to.
enum ItemRole { kRoleContent = 0, kRoleAd = 1 };

// The usage log of one wall window, owned by its controller. Main thread only.
// The window operations record nothing here; implementations record them.
class StatsLog {
 public:
  // The buttons whose presses are logged; each is logged under its own
  // name (GetButtonName).
  enum ButtonId : int {
    kButtonUpperNavClose = 0,
    kButtonUpperNavMinimize = 1,
    kButtonUpperNavNavigateForward = 2,
    kButtonUpperNavNavigateBackward = 3,
    kButtonUpperNavHome = 4,
    kButtonUpperNavLogin = 5,
    kButtonUpperNavLogout = 6,
    kButtonLowerNavWallVistramaLogo = 7,
    kButtonLowerNavFullScreenVistramaLogo = 8,
    kButtonLowerNavSwitchViewMode = 9,
    kButtonMetadataAttribution = 10,
    kButtonMetadataShowRegistrationPopup = 11,
    kButtonMetadataStartMessage = 12,
    kButtonMetadataFitToScreen = 13,
    kButtonMetadataVideoSeek = 14,
    kButtonMetadataVideoVolumeChange = 15,
    kButtonMetadataVideoPause = 16,
    kButtonMetadataVideoPlay = 17,
    kButtonDetailArrowBack = 18,
    kButtonDetailArrowForward = 19,
    kButtonDetailPageBack = 20,
    kButtonDetailPageForward = 21,
    kButtonDetailSlideshowStart = 22,
    kButtonDetailSlideshowStop = 23,
    kButtonRegistrationPopupCancel = 24,
    kButtonRegistrationPopupRegister = 25,
    kButtonRegistrationPopupLogin = 26,
    kButtonLoginPopupForgotPassword = 27,
    kButtonLoginPopupRegister = 28,
    kButtonLoginPopupCancel = 29,
    kButtonLoginPopupLogin = 30,
    kButtonMessagePopupCancel = 31,
    kButtonMessagePopupSend = 32,
    kButtonMessagePopupRemoveMedia = 33,
    kButtonMessagePopupRemoveContact = 34,
    kButtonHudDiscovery = 35,
    kButtonHudAmazon = 36,
    kButtonAdScreenShareFeedback = 37,
    kButtonAdScreenShareVistrama = 38,
    kButtonAdScreenEnableMySite = 39,
    kButtonNotificationPanelPreviousFeed = 40,
    kButtonIEAutoUpgradeInstall = 41,
    kButtonIEAutoUpgradeRemindMeLater = 42,
    kButtonIEAutoUpgradeSkip = 43,
    kButtonIEAutoUpgradeFailed = 44,
    kButtonSafariAutoUpdateLater = 45,
    kButtonSafariAutoUpdateSkip = 46,
    kButtonSafariAutoUpdateInstall = 47,
    kButtonSafariAutoUpgradeFailed = 48,
    kButtonTutorialClose = 49,
    kButtonHudShopping = 50,
    kButtonHudPlaces = 51,
    kButtonMetadataStar = 52,
    kButtonMetadataBroadcast = 53,
    kButtonUpperNavPrefs = 54,
    kButtonRegistrationPopupTOS = 55,
    kButtonRegistrationPopupPrivacy = 56,
    kButtonMetadataShowRegistrationOrLoginPopup = 57,
    kButtonRegistrationOptInOutButton = 58,
    kButtonHudLocal = 59,
    kButtonReturnToVistrama = 60,
    kButtonReturnToVistramaClose = 61,
    kButtonUpperNavRestore = 62,
    kButtonLowerNavHelp = 63,
    kButtonMetadataFeedStar = 64,
    kButtonSidebarPin = 65,
  };
  static constexpr int kButtonIdCount = 66;
  // The enumerator's name; empty for any other value.
  static const char* GetButtonName(int button);

  virtual ~StatsLog() = default;
  // `host` is the image URL's scheme and authority.
  virtual void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms,
                                 ItemRole role) = 0;
  virtual void RecordHostError(const string16& host, ItemRole role) = 0;

  // The mode the next start-feed, end-feed and close events record.
  virtual void SetStartFeedMode(StartFeedMode mode) {}
  virtual void SetEndFeedMode(EndFeedMode mode) {}
  virtual void SetCloseMode(CloseMode mode) {}
  // The mode the next switch between wall and detail view records.
  virtual void SetViewChangeMode(ViewChangeMode mode) {}
  // The mode the next slide change (another item in the detail view)
  // records.
  virtual void SetSlideChangeMode(SlideChangeMode mode) {}
  // The start-feed lock: the next start-feed event is a forced redirect, and
  // a start-feed mode already stored stays until that event clears the lock.
  virtual void SetForcedRedirect() {}
  // The query the next start-feed event carries (a search's).
  virtual void SetPendingQuery(const string16& query) {}
  // A new feed became current / the current feed is replaced.
  virtual void LogStartFeed(const string16& feed_uri,
                            UserActivityLog_StartFeedEvent_FeedOrigin origin) {}
  virtual void LogEndFeed() {}
  virtual void LogSearch(const string16& provider, const string16& query) {}
  // Closing the window: every item still shown is hidden, then the close.
  virtual void LogAllItemsHidden() {}
  virtual void LogClose() {}
  // The window switched between wall and detail view, with the mode stored
  // by SetViewChangeMode; not written when the configuration logs no client
  // events.
  virtual void LogViewModeChange(ViewMode from, ViewMode to) {}
  // The detail view shows another item, with the mode stored by
  // SetSlideChangeMode, which it clears.
  virtual void LogSlideChange() {}
  // Something happened to an item (null: nothing).
  virtual void LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) {}
  // A layout button with that element id was clicked.
  virtual void LogNamedButtonClick(const string16& element_id) {}
  // LogNamedButtonClick, then `action` when it is set: a layout button's
  // click handler.
  virtual void LogNamedButtonClickThen(const string16& element_id,
                                       const std::function<void()>& action) {
    LogNamedButtonClick(element_id);
    if (action) action();
  }
  // A button of the interface was pressed.
  virtual void LogButtonClick(ButtonId button) {}
  // An event of the message composed in the panel `key` (compared by
  // address only): kMessageStart gives it a new id, the others end it.
  virtual void LogMessageEvent(MessageEventType type, const void* key) {}
  // The message of the panel `key` was handed over: its text's length in
  // UTF-16 units, its recipients and its attached items (null entries are
  // counted, never named).
  virtual void LogSendMessage(int text_length, int recipients,
                              const std::vector<std::shared_ptr<ContentItem>>& items,
                              const void* key) {}
  // A framing layout carrying a section id (UTF-8, not empty) was shown.
  virtual void LogSectionLayout(const std::string& section_id) {}
  // The item came into view at that 1-based wall row and column.
  virtual void IntroduceItem(const std::shared_ptr<ContentItem>& item, int row, int column) {}
  // Introduces the item to this upload's records if its events are logged
  // in full and it has no id yet.
  virtual void LogItemIntro(const std::shared_ptr<ContentItem>& item) {}
  // The id later records use for the item, introducing it when needed;
  // -1 with *found false when its events are not logged in full (or it is
  // null).
  virtual int32_t GetItemRef(const std::shared_ptr<ContentItem>& item, bool* found) {
    if (found != nullptr) *found = false;
    return -1;
  }
  // Something happened to the background (a wall drag, a zoom, a wheel step).
  virtual void LogBackgroundEvent(BackgroundEventType type) {}
  // An entry of a menu was chosen: where the menu sits, the menu, and the
  // entry.
  virtual void LogMenuSelection(const string16& menu_location, const string16& menu,
                                const string16& item) {}

  // The upload's view: the records added since the last reset, the
  // gzip-compressed record with its client information, and the reset once
  // it is handed over. Base: nothing recorded.
  virtual int32_t GetEventCount() const { return 0; }
  virtual void Serialize(std::vector<char>* out) {}
  virtual void Reset() {}
};

// The page a launch came from, as the host object sees it.
struct LaunchPage {
  string16 url;
  // The page's launchable flag.
  bool launchable = false;
};

// The process-wide usage log. Main thread only. The fallback records nothing,
// hands out launch id 0, fills nothing and serializes to no bytes.
class SharedStatsLog : public InstalledService<SharedStatsLog> {
 public:
  virtual ~SharedStatsLog() = default;

  // A wall window was opened in this run.
  virtual void MarkWallOpened() {}
  // Whether a wall window was opened in this run: uploads wait for one.
  virtual bool wall_opened() const { return false; }
  // The frames per second a closing window measured.
  virtual void SetFpsSample(float fps) {}
  // Copies the window's two frame-time histograms.
  virtual void RecordWindowPerformance(const Window& window) {}
  // A wall window closed.
  virtual void LogWallClose() {}
  // The repeat-usage counters of a feature.
  virtual void RecordFeatureUse(UsageFeature feature) {}
  // The monitoring counts of one of the configuration's services: a request
  // started, failed, succeeded (its latency measured from the start) or was
  // given up.
  virtual void RecordServiceRequestStart(VistramaService service) {}
  virtual void RecordServiceError(VistramaService service) {}
  virtual void RecordServiceSuccess(VistramaService service) {}
  virtual void RecordServiceTimeout(VistramaService service) {}
  // The statistics object a page's scripts are offered, made for the page at
  // `page_url`; null when there is no log to report to.
  virtual std::shared_ptr<ObjectWrapper> CreateScriptObject(const string16& page_url) {
    return nullptr;
  }
  // An event a page script reported through that object.
  virtual void AddScriptStatsEvent(const string16& message_name, const string16& text) {}

  // The engine was initialised: the browser process's session starts now.
  virtual void MarkBrowserStart() {}
  // Browser shut-down: the process's session ends now.
  virtual void LogBrowserProcessEnd() {}
  // Browser shut-down: what was not uploaded is kept in a file of the log
  // folder for a later run.
  virtual void SaveBrowserLog() {}
  // A launch of the wall from `page` (null: from no page).
  virtual void LogLaunch(LaunchMode mode, const LaunchPage* page) {}
  // A login event, naming the logged-in user.
  virtual void LogLoginEvent(LoginEventType type) {}
  // A new launch id, one more than the last one handed out (kept across
  // runs); 0 when none can be had.
  virtual uint32_t NextLaunchId() { return 0; }
  // Sets the client's fields of a service record, which stays the caller's.
  virtual void FillClientInfo(ClientInfo* info) {}

  // The upload's view: the events counted since the last reset, the seconds
  // since the first of them (0 without events), the gzip-compressed record
  // with its client information, and the reset once it is handed over.
  virtual int32_t GetEventCount() const { return 0; }
  virtual double GetLogAge() const { return 0.0; }
  virtual void Serialize(std::vector<char>* out) {}
  virtual void Reset() {}

  static SharedStatsLog* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_STATS_LOG_H_
