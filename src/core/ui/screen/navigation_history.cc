/*
 * Records the feeds a window has shown and hands them back for restoring. Push puts the cursor on
 * the entry it appends; GoBack, GoForward and GetCurrent copy the entry under the cursor out
 * through HandOut, which stops recording until the owner calls SetRestoring(false). A mark set
 * with SetDropCurrent takes effect later, when DropMarkedEntry runs inside a move or a push.
 */
#include "core/ui/screen/navigation_history.h"

#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/thread_check.h"

// Invariants: current_ <= entries_.size(), equal only when the history is
// empty; at most kMaxEntries entries. While restoring_ is set the history
// records nothing (Push, UpdateCurrent and SetCurrentLayout do nothing).

namespace tesselo {

// A null feed leaves the default entry, whose empty URL makes Push ignore it.
NavigationHistoryEntry::NavigationHistoryEntry(const std::shared_ptr<ContentFeed>& feed) {
  if (!feed) return;
  source = feed->source();
  url = feed->GetUri();
  searchQuery = feed->searchQuery_;
  searchProvider = feed->searchProvider_;
  feed->GetAll(&properties);
}

std::shared_ptr<ContentFeed> NavigationHistoryEntry::CreateFeed() const {
  return CreateContentFeedWithProperties(source, url, properties);
}

void NavigationHistoryEntry::SetUrlAndSelectedItem(const string16& new_url,
                                                   const string16& selected_item_guid) {
  url = new_url;
  selectedItemGuid = selected_item_guid;
}

// Returns true when the erase has already placed the cursor, so the caller must not step again.
// With A, B, C and the cursor on B, going forward keeps index 1, now C; going back steps to index
// 0, A.
bool NavigationHistory::DropMarkedEntry(bool forward) {
  if (!dropCurrent_) return false;
  dropCurrent_ = false;
  if (entries_.empty() || !HasCurrent()) return false;
  size_t index = current_;
  const bool is_last = current_ + 1 == entries_.size();
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(current_));
  if (index > 0 && (!forward || is_last)) --index;
  current_ = entries_.empty() ? 0 : index;
  return true;
}

bool NavigationHistory::HandOut(NavigationHistoryEntry* out) {
  if (entries_.empty() || !HasCurrent()) return false;
  *out = entries_[current_];
  // Set only after a successful copy, so a failed move leaves recording on.
  restoring_ = true;
  return true;
}

bool NavigationHistory::GoBack(NavigationHistoryEntry* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Also keeps the unsigned cursor from wrapping below zero. A mark stays set when the move is
  // refused here.
  if (IsAtFirst()) return false;
  if (!DropMarkedEntry(false)) --current_;
  return HandOut(out);
}

bool NavigationHistory::GoForward(NavigationHistoryEntry* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsAtLast()) return false;
  if (!DropMarkedEntry(true)) ++current_;
  return HandOut(out);
}

bool NavigationHistory::GetCurrent(NavigationHistoryEntry* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return HandOut(out);
}

void NavigationHistory::UpdateCurrent(const string16& url, const string16& selected_item_guid) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (restoring_ || !HasCurrent()) return;
  entries_[current_].SetUrlAndSelectedItem(url, selected_item_guid);
}

void NavigationHistory::SetCurrentLayout(const std::shared_ptr<const Layout>& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (restoring_ || !HasCurrent()) return;
  entries_[current_].layout = layout;
}

bool NavigationHistory::IsAtFirst() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return entries_.empty() || current_ == 0;
}

bool NavigationHistory::IsAtLast() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return entries_.empty() || current_ + 1 == entries_.size();
}

size_t NavigationHistory::GetLast() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return entries_.empty() ? 0 : entries_.size() - 1;
}

void NavigationHistory::Push(const NavigationHistoryEntry& entry) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (restoring_ || entry.url.empty()) return;
  DropMarkedEntry(true);
  // In an empty history begin() + 1 would lie past the end.
  if (HasCurrent()) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, entries_.end());
  }
  // Removing the front shifts the indexes, but the cursor is set afresh below. A full list of 100
  // drops to 99, then ends at 100 with the cursor on 99.
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  entries_.push_back(entry);
  current_ = entries_.size() - 1;
}

}  // namespace tesselo
