// The back and forward list of one wall window, kept by its feed
// controller. An entry may hold the channel layout that was shown with its
// feed; the layout type belongs to the channels library above, so the
// history only keeps and hands back the copy the layout manager made.
#ifndef VISTRAMA_CORE_UI_SCREEN_NAVIGATION_HISTORY_H_
#define VISTRAMA_CORE_UI_SCREEN_NAVIGATION_HISTORY_H_

#include <cstddef>
#include <deque>
#include <memory>

#include "core/foundation/property_list.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class Layout;

// What is needed to show a feed again. A value; copied member by member.
struct NavigationHistoryEntry {
  // The default entry: source 31 (no feed), everything else empty, no
  // layout.
  NavigationHistoryEntry() = default;
  // Source, URL, search and properties of the feed; no selection, no
  // layout.
  explicit NavigationHistoryEntry(const std::shared_ptr<ContentFeed>& feed);

  // The entry's feed made again: its source and URL, then its saved
  // properties with mode 1. Null when the source makes no feed.
  std::shared_ptr<ContentFeed> CreateFeed() const;

  void SetUrlAndSelectedItem(const string16& url, const string16& selected_item_guid);

  int32_t source = 31;
  string16 url;
  PropertyList properties;
  string16 selectedItemGuid;
  string16 searchQuery;
  string16 searchProvider;
  // The layout manager's copy, without its action so that restoring never
  // runs it; null when no layout was current. Shared, never changed.
  std::shared_ptr<const Layout> layout;
};

// At most kMaxEntries, oldest first, with a cursor on the entry shown. The
// cursor is an index (entries_.size() when there is none), so erasing entries
// never leaves it dangling. Main thread only.
class NavigationHistory {
 public:
  static constexpr size_t kMaxEntries = 100;

  // Drops the marked entry, cuts the forward part, keeps at most 100 and
  // appends; nothing while restoring or for an empty URL.
  void Push(const NavigationHistoryEntry& entry);
  // Move the cursor and copy the new current entry into *out; sets restoring.
  bool GoBack(NavigationHistoryEntry* out);
  bool GoForward(NavigationHistoryEntry* out);
  // Copies the current entry (for a reload) and sets restoring; false when
  // there is none.
  bool GetCurrent(NavigationHistoryEntry* out);
  void UpdateCurrent(const string16& url, const string16& selected_item_guid);
  void SetCurrentLayout(const std::shared_ptr<const Layout>& layout);
  // Empty or on the first entry: the back button is disabled.
  bool IsAtFirst() const;
  // Empty or on the last entry: the forward button is disabled.
  bool IsAtLast() const;
  // Index of the last entry; size() when empty.
  size_t GetLast() const;

  // The owner clears restoring when a restore is over.
  void SetRestoring(bool restoring) { restoring_ = restoring; }
  bool IsRestoring() const { return restoring_; }
  // The current entry's feed finished without items: it goes at the next
  // move or push.
  void SetDropCurrent(bool drop) { dropCurrent_ = drop; }
  bool IsDropCurrentSet() const { return dropCurrent_; }

  size_t size() const { return entries_.size(); }
  size_t current() const { return current_; }
  const NavigationHistoryEntry& entry(size_t index) const { return entries_[index]; }

 private:
  bool HasCurrent() const { return current_ < entries_.size(); }
  bool DropMarkedEntry(bool forward);
  bool HandOut(NavigationHistoryEntry* out);

  std::deque<NavigationHistoryEntry> entries_;
  size_t current_ = 0;  // entries_.size() means none
  bool restoring_ = false;
  bool dropCurrent_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_NAVIGATION_HISTORY_H_
