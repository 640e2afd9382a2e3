// The usage log of one wall window: what the user does in it (the window
// opened and closed, feeds started and ended, buttons, view-mode and slide
// changes, background gestures, searches, menu choices, messages, layout
// sections) and what happens to each item. Items are introduced once per
// upload with an id that later records refer to; by the feed configuration's
// setting of the item's role, item events are recorded one by one, folded
// into counted summaries, or dropped. It also keeps request statistics per
// image host. SessionLogUploader serializes it, posts it and resets it.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_STATS_LOG_H_
#define VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_STATS_LOG_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/string16.h"
#include "core/render/stats_log.h"
#include "core/service/usage/usage_sources.h"

namespace tesselo {

class ContentItem;
class UIController;

// Main thread only; no lock. Owned by its controller, whose feed
// configuration and feed controller it reads while recording; Serialize and
// Reset read neither, so the last upload may run after the controller is
// gone.
class UserActivityStatsLog : public StatsLog {
 public:
  // A group of anonymized item events, in (type, role, mime class) order.
  struct ItemSummaryKey {
    ItemEventType type;
    UserActivityLog_ItemIntro_ItemRole role;
    string16 mimeClass;
    bool operator<(const ItemSummaryKey& other) const {
      return std::tie(type, role, mimeClass) < std::tie(other.type, other.role, other.mimeClass);
    }
  };

  // `controller` (not owned; null: every feed and item setting is
  // kLogAnonymized and nothing is selected). The session starts now, with a
  // fresh session id, the count of open wall windows and a new launch id.
  explicit UserActivityStatsLog(UIController* controller, const UsageSources& sources = {});
  ~UserActivityStatsLog() override;

  // The mime class of an item's MIME type: "image" for none, "image.jpeg",
  // "video.flv", "<type>.<subtype>" for image, video and audio types (a
  // subtype longer than 32 characters or outside [a-z0-9.+-] gives
  // "unknown"), "flash", or "unknown".
  static string16 ClassifyMimeType(const string16& mime);

  // StatsLog.
  void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms, ItemRole role) override;
  void RecordHostError(const string16& host, ItemRole role) override;
  void SetStartFeedMode(StartFeedMode mode) override;
  void SetEndFeedMode(EndFeedMode mode) override;
  void SetCloseMode(CloseMode mode) override;
  void SetViewChangeMode(ViewChangeMode mode) override;
  void SetSlideChangeMode(SlideChangeMode mode) override;
  void SetForcedRedirect() override;
  void SetPendingQuery(const string16& query) override;
  void LogStartFeed(const string16& feed_uri,
                    UserActivityLog_StartFeedEvent_FeedOrigin origin) override;
  void LogEndFeed() override;
  void LogSearch(const string16& provider, const string16& query) override;
  void LogAllItemsHidden() override;
  void LogClose() override;
  void LogViewModeChange(ViewMode from, ViewMode to) override;
  void LogSlideChange() override;
  void LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) override;
  void LogNamedButtonClick(const string16& element_id) override;
  void LogButtonClick(ButtonId button) override;
  void LogMessageEvent(MessageEventType type, const void* key) override;
  void LogSendMessage(int text_length, int recipients,
                      const std::vector<std::shared_ptr<ContentItem>>& items,
                      const void* key) override;
  void LogSectionLayout(const std::string& section_id) override;
  void IntroduceItem(const std::shared_ptr<ContentItem>& item, int row, int column) override;
  void LogItemIntro(const std::shared_ptr<ContentItem>& item) override;
  int32_t GetItemRef(const std::shared_ptr<ContentItem>& item, bool* found) override;
  void LogBackgroundEvent(BackgroundEventType type) override;
  void LogMenuSelection(const string16& menu_location, const string16& menu,
                        const string16& item) override;
  int32_t GetEventCount() const override { return eventCount_; }
  void Serialize(std::vector<char>* out) override;
  // Empties the records, the item ids and shows, the shown items and the
  // host records; the summaries, message ids, hovered item, modes, pending
  // query, current feed, session start, flush and launch ids stay.
  void Reset() override;

  // Anonymized item events not yet written, by key.
  void FlushItemSummaries();
  const std::map<ItemSummaryKey, int32_t>& summaries() const { return summaries_; }
  // The record being collected (without client information until
  // Serialize).
  const UserActivityLog& log() const { return log_; }
  const string16& current_feed_uri() const { return currentFeedUri_; }
  int32_t launch_id() const { return launchId_; }
  int32_t flush_id() const { return flushId_; }
  // Items that have an id in this upload, released ones included until the
  // next reset.
  size_t introduced_item_count() const { return itemIds_.size(); }

 private:
  template <class Mode>
  struct PendingMode {
    Mode value = static_cast<Mode>(0);
    bool set = false;
  };
  // Keys compare by the item's identity, which an expired handle keeps.
  using ItemKey = std::weak_ptr<ContentItem>;
  using ItemKeyLess = std::owner_less<ItemKey>;

  // kLogNothing of the client-event setting: the gated records are not made.
  bool Gated() const;
  LogSetting FeedSetting() const;
  LogSetting ItemSetting(const ContentItem& item) const;
  // Adds a button click under `name` (UTF-8); id_ref names the first
  // selected item when its events are logged in full.
  void AddButtonClickEvent(const std::string& name);
  void RecordItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type);
  void RecordUniqueShow(const std::shared_ptr<ContentItem>& item);
  // A new intro record for an item logged in full that has no id yet;
  // null otherwise.
  UserActivityLog_ItemIntro* MakeIntro(const std::shared_ptr<ContentItem>& item);
  // The host's record, made on first use; null when the role's setting is
  // kLogNothing.
  UserActivityLog_ServiceMonitoringEvent* HostRecord(const string16& host, ItemRole role);
  void CountSummary(ItemEventType type, const ContentItem& item);

  UIController* const controller_;
  UsageSources sources_;
  int32_t nextItemId_ = 0;
  std::map<ItemKey, int32_t, ItemKeyLess> itemIds_;
  std::map<ItemKey, int32_t, ItemKeyLess> uniqueShown_;
  int32_t nextMessageId_ = 0;
  std::map<const void*, int32_t> messageIds_;
  std::set<std::shared_ptr<ContentItem>> shownItems_;
  std::shared_ptr<ContentItem> hoveredItem_;
  int32_t eventCount_ = 0;
  PendingMode<StartFeedMode> startFeedMode_;
  PendingMode<EndFeedMode> endFeedMode_;
  PendingMode<ViewChangeMode> viewChangeMode_;
  PendingMode<CloseMode> closeMode_;
  PendingMode<SlideChangeMode> slideChangeMode_;
  bool layoutOverride_ = false;
  bool forcedRedirect_ = false;
  string16 pendingQuery_;
  int64_t feedStartMs_ = 0;
  int64_t sessionStartMs_ = 0;
  string16 currentFeedUri_;
  int64_t lastZoomInMs_ = 0;
  int64_t lastZoomOutMs_ = 0;
  std::map<ItemSummaryKey, int32_t> summaries_;
  UserActivityLog log_;
  int32_t flushId_ = 0;
  int32_t launchId_ = 0;
  // Point into log_.
  std::map<string16, UserActivityLog_ServiceMonitoringEvent*> hostEvents_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_USER_ACTIVITY_STATS_LOG_H_
