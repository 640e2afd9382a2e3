/*
 * Keeps usage events in memory as a list of entries that can be read back as names, or as names
 * with values. The recording methods funnel their arguments into Add, which appends one entry;
 * events with more data than Add takes fill in the newest entry straight afterwards. The readers
 * walk the same list in call order, and it grows until Clear empties it. All of them expect the
 * main thread, as nothing locks the list.
 */
#include "core/render/recording_stats_log.h"

#include <string>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

// The entry shares ownership of item, so a logged item stays alive until the list is cleared or
// the log is destroyed. The key starts as null, and recipients and items keep their default of 0
// unless the caller sets them on entries_.back().
void RecordingStatsLog::Add(const char* op, int value, std::shared_ptr<ContentItem> item,
                            const string16& host) {
  entries_.push_back(Entry{op, value, std::move(item), host, nullptr});
}

// The two timings are left unnamed and dropped; the entry holds only the host and the role.
void RecordingStatsLog::RecordHostSuccess(const string16& host, int, int, ItemRole role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("RecordHostSuccess", role, nullptr, host);
}

void RecordingStatsLog::RecordHostError(const string16& host, ItemRole role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("RecordHostError", role, nullptr, host);
}

void RecordingStatsLog::SetStartFeedMode(StartFeedMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetStartFeedMode", mode);
}
void RecordingStatsLog::SetEndFeedMode(EndFeedMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetEndFeedMode", mode);
}
void RecordingStatsLog::SetCloseMode(CloseMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetCloseMode", mode);
}
void RecordingStatsLog::SetViewChangeMode(ViewChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetViewChangeMode", mode);
}
void RecordingStatsLog::SetSlideChangeMode(SlideChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetSlideChangeMode", mode);
}
void RecordingStatsLog::SetForcedRedirect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetForcedRedirect", 0);
}
void RecordingStatsLog::SetPendingQuery(const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("SetPendingQuery", 0, nullptr, query);
}
void RecordingStatsLog::LogStartFeed(const string16& feed_uri,
                                     UserActivityLog_StartFeedEvent_FeedOrigin origin) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogStartFeed", origin, nullptr, feed_uri);
}
void RecordingStatsLog::LogEndFeed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogEndFeed", 0);
}
void RecordingStatsLog::LogSearch(const string16& provider, const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogSearch", 0, nullptr, provider + u"|" + query);
}
void RecordingStatsLog::LogNamedButtonClick(const string16& element_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogNamedButtonClick", 0, nullptr, element_id);
}
void RecordingStatsLog::LogButtonClick(ButtonId button) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const char* name = GetButtonName(button);
  // Widens the name char by char without decoding, which is right for ASCII names only;
  // LogSectionLayout decodes its id as UTF-8 instead. The name must not be null, because its
  // length is read here.
  Add("LogButtonClick", button, nullptr,
      string16(name, name + std::char_traits<char>::length(name)));
}
void RecordingStatsLog::LogMessageEvent(MessageEventType type, const void* key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogMessageEvent", type);
  // back() is the entry Add has just pushed, so nothing may be recorded between the two lines. The
  // key is kept as a bare pointer value and is not dereferenced here.
  entries_.back().key = key;
}
void RecordingStatsLog::LogSendMessage(int text_length, int recipients,
                                       const std::vector<std::shared_ptr<ContentItem>>& items,
                                       const void* key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogSendMessage", text_length);
  entries_.back().key = key;
  entries_.back().recipients = recipients;
  // Only the number of items is kept, so unlike IntroduceItem this does not hold on to the items
  // themselves.
  entries_.back().items = static_cast<int>(items.size());
}
void RecordingStatsLog::LogSectionLayout(const std::string& section_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogSectionLayout", 0, nullptr, Utf8ToUtf16(section_id));
}
void RecordingStatsLog::LogAllItemsHidden() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogAllItemsHidden", 0);
}
void RecordingStatsLog::LogClose() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogClose", 0);
}

void RecordingStatsLog::LogSlideChange() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogSlideChange", 0);
}
void RecordingStatsLog::LogViewModeChange(ViewMode from, ViewMode to) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A change from mode 2 to mode 3 is stored as 23. The pair can be read back only while to stays
  // below 10.
  Add("LogViewModeChange", 10 * from + to);
}

void RecordingStatsLog::IntroduceItem(const std::shared_ptr<ContentItem>& item, int row,
                                      int column) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Row 2, column 5 is stored as 2005, which can be split again while columns stay below 1000. A
  // null item is still recorded here, whereas LogItemEvent drops it.
  Add("IntroduceItem", 1000 * row + column, item);
}

void RecordingStatsLog::LogBackgroundEvent(BackgroundEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogBackgroundEvent", type);
}

void RecordingStatsLog::LogMenuSelection(const string16& menu_location, const string16& menu,
                                         const string16& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Add("LogMenuSelection", 0, nullptr, menu_location + u"|" + menu + u"|" + item);
}

void RecordingStatsLog::LogItemEvent(const std::shared_ptr<ContentItem>& item, ItemEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A null item leaves no entry, so there can be fewer entries than calls.
  if (item == nullptr) return;
  Add("LogItemEvent", type, item);
}

// Returns copies, which stay valid after Clear or further logging, unlike the reference that
// entries() hands out.
std::vector<std::string> RecordingStatsLog::Ops() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<std::string> ops;
  ops.reserve(entries_.size());
  for (const Entry& entry : entries_) ops.push_back(entry.op);
  return ops;
}

std::vector<std::string> RecordingStatsLog::ButtonNames() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    // The text must match the one LogButtonClick passes to Add. The name is looked up again from
    // the stored id rather than narrowed from the entry's host.
    if (entry.op == "LogButtonClick") names.push_back(GetButtonName(entry.value));
  }
  return names;
}

std::vector<std::string> RecordingStatsLog::OpsWithValues() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<std::string> ops;
  ops.reserve(entries_.size());
  // Operations without an argument show their 0 too, as in "LogClose 0".
  for (const Entry& entry : entries_) ops.push_back(entry.op + " " + std::to_string(entry.value));
  return ops;
}

}  // namespace tesselo
