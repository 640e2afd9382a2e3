// The current feed of one wall window, its selected item, the item to select
// once it arrives and the window's history of feeds. Everything that changes
// what the wall shows goes through here: links, feed queries from
// page script and service tabs, the sidebar's layouts, searches, the back
// and forward buttons. Each change is reported through feedEvent_ and kept
// in step with the window's usage log.
#ifndef VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_

#include <memory>
#include <set>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/ui/screen/navigation_history.h"

namespace tesselo {

class SearchProvider;
class UIController;

// Owned by its window controller. Main thread only. While the window is
// closed, the feed changes, history moves and requests do nothing; the
// selection operations still work on the current feed.
class FeedController : public sigslot::has_slots<> {
 public:
  enum FeedEvent {
    kFeedChanged = 0,
    kFeedUpdated = 1,
    kFeedRedirected = 2,
    kSelectedItemChanged = 3,
  };

  // Change notices, in connection order: (this controller, event).
  sigslot::signal2<FeedController*, FeedEvent> feedEvent_;

  // The window controller keeps the controller; null when `controller` is
  // null.
  static FeedController* Create(UIController* controller);
  ~FeedController() override;

  FeedController(const FeedController&) = delete;
  FeedController& operator=(const FeedController&) = delete;

  // ---- The feed ----
  // Makes `feed` current (null: none) and emits kFeedChanged, or
  // kFeedRedirected when a redirect led here; the history, the selection,
  // the usage log and the feed configuration follow the new feed. Nothing
  // for the current feed.
  void SetFeed(const ContentFeedPtr& feed);
  void ClearFeed() { SetFeed(nullptr); }
  // Slot of the current feed's feedUpdated_.
  void OnFeedUpdated(const ContentFeedPtr& feed);
  const ContentFeedPtr& GetFeed() const { return feed_; }

  // ---- Selection ----
  // Ignored while the content layer animates a switch; nothing when the
  // selection already is {item} (or is empty and item null).
  void SetSelectedItem(const ContentItemPtr& item);
  void ClearSelection();
  // Steps over advertisements; with `wrap`, the last item moves to the first
  // (an advertisement too) and the first to the last.
  void SelectNextItem(bool wrap);
  void SelectPreviousItem(bool wrap);
  // An item follows (precedes) the selected one, advertisements counted.
  bool HasNextItem() const;
  bool HasPreviousItem() const;
  // The selected item; null when none.
  ContentItemPtr GetSelectedItem() const;
  // The item with `guid` is selected as soon as the current feed holds it;
  // unless `defer_only`, at once when it already does.
  void SetPendingItemGuid(const string16& guid, bool defer_only);
  // While the wall is shown, the item of its centre cell; else null.
  ContentItemPtr GetCenterItem() const;

  // ---- History ----
  void GoBack();
  void GoForward();
  // Shows the current history entry again.
  void GoToCurrent();

  // " » feed title » item title": empty without a feed; the feed part only
  // when the feed has a display title, the item part only when an item with
  // a title is selected.
  string16 GetFeedTitle() const;

  // ---- Requests ----
  // Opens what a feed query describes: URL query text with the keys
  // "url", "cs" (the feed's ContentSources), "guid", "s" and "p" (search
  // terms and provider), "f" (home), "lt" and "lu" (a sidebar section and
  // its layout URL), "k" and "v" (a key-value pair handed on with "url"),
  // taken in that precedence: "s"+"p", "f", "lt", "url". `origin` is the URL
  // of the page or content the query came from, empty from the engine's own
  // callers; unless it is empty or trusted (IsTrustedUrl), a query that could
  // open local files, scripts or layouts is refused whole. Refused and
  // unparsable queries change nothing and print one line to stderr.
  void SetFeedSpec(const string16& spec, const string16& origin);
  // The feed query of what is shown ("f=Home" without a feed).
  string16 GetFeedSpec();
  // Reached through SetFeedSpec: "layout:", "vistrama:curr" or a feed URI.
  void OpenFeedUrl(const string16& url, const string16& key, const string16& value);
  // A feed reached by a link; nothing for null or for the current feed's URL
  // and kind.
  void SetLinkedFeed(const ContentFeedPtr& feed);
  // `provider` comes from SearchProviderLookup; null does nothing.
  void Search(SearchProvider* provider, const string16& query);
  // The layout manager's feed of a layout it opened.
  void SetLayoutFeed(const ContentFeedPtr& feed, const string16& status_text,
                     const string16& section_name, bool is_search, bool is_pivot);
  // Opens the current feed query again.
  void Reload();

  ContentItemUIDelegate* ui_delegate() const { return itemDelegate_.get(); }
  const string16& pending_item_guid() const { return pendingItemGuid_; }
  const NavigationHistory& history() const { return history_; }
  bool is_search_feed() const { return isSearchFeed_; }

 private:
  explicit FeedController(UIController* controller);

  enum HistoryMove { kMoveBack = 0, kMoveForward = 1, kMoveCurrent = 2 };
  enum MoveResult { kClosed, kNoEntry, kMoved };

  void OnFeedContentChanged(const ContentFeedPtr& feed, FeedEvent event);
  // Restores the entry the move reaches, with the move's usage modes.
  MoveResult MoveInHistory(HistoryMove move);
  // The end-feed and start-feed modes of the usage log.
  void SetFeedModes(int end_mode, int start_mode);
  void TrySelectPendingItem(const ContentFeedPtr& feed);
  void UpdateCurrentHistoryEntry();
  void PushHistory(const ContentFeedPtr& feed);
  void UpdateNavButtons();
  // Restores `entry`; false when it makes no feed.
  void RestoreEntry(const NavigationHistoryEntry& entry);
  void ShowWallForChange(int view_change_mode);
  void ShowLoadingIfWaiting(const ContentFeedPtr& feed);
  void GoHome();
  // The statistics start-feed lock and the sidebar's current item again.
  void FallBackToSidebar();

  UIController* uiController_;
  std::unique_ptr<ContentItemUIDelegate> itemDelegate_;
  ContentFeedPtr feed_;
  // Never more than one item.
  std::set<ContentItemPtr> selectedItems_;
  NavigationHistory history_;
  string16 pendingItemGuid_;
  bool isSearchFeed_ = false;
  bool redirectPending_ = false;
  bool firstFeed_ = true;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FEED_CONTROLLER_H_
