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
  };

  void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms, ItemRole role) override;
  void RecordHostError(const string16& host, ItemRole role) override;
  void SetStartFeedMode(StartFeedMode mode) override;
  void SetEndFeedMode(EndFeedMode mode) override;
  void SetCloseMode(CloseMode mode) override;
  void LogAllItemsHidden() override;
  void LogClose() override;
  void LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) override;

  const std::vector<Entry>& entries() const { return entries_; }
  // The names of the entries, in order.
  std::vector<std::string> Ops() const;

 private:
  void Add(const char* op, int value, std::shared_ptr<ContentItem> item = nullptr,
           const string16& host = string16());

  std::vector<Entry> entries_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_RECORDING_STATS_LOG_H_
