#include "core/render/recording_stats_log.h"

#include <utility>

namespace tesselo {

void RecordingStatsLog::Add(const char* op, int value, std::shared_ptr<ContentItem> item,
                            const string16& host) {
  entries_.push_back(Entry{op, value, std::move(item), host});
}

void RecordingStatsLog::RecordHostSuccess(const string16& host, int, int, ItemRole role) {
  Add("RecordHostSuccess", role, nullptr, host);
}

void RecordingStatsLog::RecordHostError(const string16& host, ItemRole role) {
  Add("RecordHostError", role, nullptr, host);
}

void RecordingStatsLog::SetStartFeedMode(StartFeedMode mode) { Add("SetStartFeedMode", mode); }
void RecordingStatsLog::SetEndFeedMode(EndFeedMode mode) { Add("SetEndFeedMode", mode); }
void RecordingStatsLog::SetCloseMode(CloseMode mode) { Add("SetCloseMode", mode); }
void RecordingStatsLog::LogAllItemsHidden() { Add("LogAllItemsHidden", 0); }
void RecordingStatsLog::LogClose() { Add("LogClose", 0); }

void RecordingStatsLog::LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) {
  if (item == nullptr) return;
  Add("LogItemEvent", type, item);
}

std::vector<std::string> RecordingStatsLog::Ops() const {
  std::vector<std::string> ops;
  ops.reserve(entries_.size());
  for (const Entry& entry : entries_) ops.push_back(entry.op);
  return ops;
}

}  // namespace tesselo
