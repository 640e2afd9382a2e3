// The wall window's usage log until the service client's session log exists:
// it keeps each call as an entry, in order, and uploads nothing.
#ifndef VISTRAMA_CORE_RENDER_RECORDING_STATS_LOG_H_
#define VISTRAMA_CORE_RENDER_RECORDING_STATS_LOG_H_

#include <memory>
#include <string>
#include <vector>

#include "core/render/stats_log.h"

namespace tesselo {

// Main thread only.
class RecordingStatsLog : public StatsLog {
 public:
  // One call: the operation's name ("SetStartFeedMode", "LogClose",
  // "LogItemEvent", "RecordHostSuccess"...), its numeric argument (mode,
  // event type or role; 0 when it has none), the item or host it names.
  struct Entry {
    std::string op;
    int value = 0;
    std::shared_ptr<ContentItem> item;
    string16 host;
    // The message key of LogMessageEvent and LogSendMessage.
    const void* key = nullptr;
    // LogSendMessage's recipients and items.
    int recipients = 0;
    int items = 0;
  };

  void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms, ItemRole role) override;
  void RecordHostError(const string16& host, ItemRole role) override;
  void SetStartFeedMode(StartFeedMode mode) override;
  void SetEndFeedMode(EndFeedMode mode) override;
  void SetCloseMode(CloseMode mode) override;
  void SetViewChangeMode(ViewChangeMode mode) override;
  void SetSlideChangeMode(SlideChangeMode mode) override;
  void SetForcedRedirect() override;
  // Recorded with the query as `host`.
  void SetPendingQuery(const string16& query) override;
  // Recorded with the origin as value and the URI as `host`.
  void LogStartFeed(const string16& feed_uri,
                    UserActivityLog_StartFeedEvent_FeedOrigin origin) override;
  void LogEndFeed() override;
  // Recorded with "provider|query" as `host`.
  void LogSearch(const string16& provider, const string16& query) override;
  void LogAllItemsHidden() override;
  void LogClose() override;
  void LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) override;
  // Recorded with the element id as `host`.
  void LogNamedButtonClick(const string16& element_id) override;
  // Recorded with the id as value and its name as `host`.
  void LogButtonClick(ButtonId button) override;
  // Recorded with the type as value and the key.
  void LogMessageEvent(MessageEventType type, const void* key) override;
  // Recorded with the text length as value, the counts and the key.
  void LogSendMessage(int text_length, int recipients,
                      const std::vector<std::shared_ptr<ContentItem>>& items,
                      const void* key) override;
  // Recorded with the id, widened, as `host`.
  void LogSectionLayout(const std::string& section_id) override;
  // Recorded with 10 * from + to as value.
  void LogViewModeChange(ViewMode from, ViewMode to) override;
  void LogSlideChange() override;
  // Recorded with 1000 * row + column as value.
  void IntroduceItem(const std::shared_ptr<ContentItem>& item, int row, int column) override;
  void LogBackgroundEvent(BackgroundEventType type) override;
  // Recorded with "location|menu|item" as `host`.
  void LogMenuSelection(const string16& menu_location, const string16& menu,
                        const string16& item) override;

  const std::vector<Entry>& entries() const { return entries_; }
  // The names of the entries, in order.
  std::vector<std::string> Ops() const;
  // "op value" of each entry, in order.
  std::vector<std::string> OpsWithValues() const;
  // The names of the buttons logged, in order.
  std::vector<std::string> ButtonNames() const;
  void Clear() { entries_.clear(); }

 private:
  void Add(const char* op, int value, std::shared_ptr<ContentItem> item = nullptr,
           const string16& host = string16());

  std::vector<Entry> entries_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_RECORDING_STATS_LOG_H_
