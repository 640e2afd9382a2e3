// The usage logs as the interface sees them: the log of one wall window
// (StatsLog) and the process-wide log (SharedStatsLog). The service client,
// built above, implements them; until it does, the wall controller makes a
// recording StatsLog (recording_stats_log.h) and the process-wide log is a
// fallback that records nothing.
#ifndef VISTRAMA_CORE_RENDER_STATS_LOG_H_
#define VISTRAMA_CORE_RENDER_STATS_LOG_H_

#include <memory>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentItem;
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
enum UserActivityLog_StartFeedEvent_FeedOrigin : int;
enum UserActivityLog_BackgroundEvent_BackgroundEventType : int;

using StartFeedMode = UserActivityLog_StartFeedEvent_StartFeedMode;
using EndFeedMode = UserActivityLog_EndFeedEvent_EndFeedMode;
using CloseMode = UserActivityLog_VistramaCloseEvent_CloseMode;
using ItemEventType = UserActivityLog_ItemEvent_ItemEventType;
using UsageFeature = UserActivityLog_RepeatUsageStatusEvent_Feature;
using ViewChangeMode = UserActivityLog_ViewModeChangeEvent_ChangeMode;
using ViewMode = UserActivityLog_ViewModeChangeEvent_ViewMode;
using BackgroundEventType = UserActivityLog_BackgroundEvent_BackgroundEventType;

// The role of the item an image belongs to.
enum ItemRole { kRoleContent = 0, kRoleAd = 1 };

// The usage log of one wall window, owned by its controller. Main thread only.
// The window operations record nothing here; implementations record them.
class StatsLog {
 public:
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
  // Something happened to an item (null: nothing).
  virtual void LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) {}
  // A layout button with that element id was clicked.
  virtual void LogNamedButtonClick(const string16& element_id) {}
  // The item came into view at that 1-based wall row and column.
  virtual void IntroduceItem(const std::shared_ptr<ContentItem>& item, int row, int column) {}
  // Something happened to the background (a wall drag, a zoom, a wheel step).
  virtual void LogBackgroundEvent(BackgroundEventType type) {}
};

// The process-wide usage log. Main thread only. The fallback records nothing.
class SharedStatsLog : public InstalledService<SharedStatsLog> {
 public:
  virtual ~SharedStatsLog() = default;

  // A wall window was opened in this run.
  virtual void MarkWallOpened() {}
  // The frames per second a closing window measured.
  virtual void SetFpsSample(float fps) {}
  // Copies the window's two frame-time histograms.
  virtual void RecordWindowPerformance(const Window& window) {}
  // A wall window closed.
  virtual void LogWallClose() {}
  // The repeat-usage counters of a feature.
  virtual void RecordFeatureUse(UsageFeature feature) {}

  static SharedStatsLog* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_STATS_LOG_H_
