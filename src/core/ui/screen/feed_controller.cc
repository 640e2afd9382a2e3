/*
 * Decides which feed the window shows and which item is selected, and keeps history, usage log,
 * status panel and ad configuration in step with it. Requests arrive as feed queries, URLs,
 * searches, layout feeds or history moves; those that yield a feed set the log modes and pass it
 * to SetFeed, the one place that swaps feed_. SetFeed and later feed updates meet in
 * OnFeedContentChanged, which sets the status, emits the event and retries the pending item. Log
 * modes must be set before SetFeed, and loading messages shown after it.
 */
#include "core/ui/screen/feed_controller.h"

#include <algorithm>
#include <map>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_escape.h"
#include "core/render/stats_log.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/refusal.h"
#include "core/ui/screen/search_provider_lookup.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"

// State: the current feed (or none), a selection of at most one item, a
// pending guid, the history with its cursor, and three flags.
//  - firstFeed_ starts true and is cleared at the first content report of a
//    non-null feed; it never comes back.
//  - redirectPending_ is set by requests that end at the sidebar's item or
//    name a redirect ("k"/"v"); the next feed change reports kFeedRedirected
//    and clears it.
//  - The feed controller is the only writer of the feed's UI delegate slot:
//    the current feed holds itemDelegate_, a replaced feed holds none.
//  - The history's restoring flag is set by a move and cleared by the move
//    that set it, before it returns.

namespace tesselo {

namespace {

using StartMode = UserActivityLog_StartFeedEvent_StartFeedMode;
using EndMode = UserActivityLog_EndFeedEvent_EndFeedMode;
using ChangeMode = UserActivityLog_ViewModeChangeEvent_ChangeMode;

constexpr char16 kTitleSeparator[] = u" \u00BB ";
constexpr char16 kHomeSpec[] = u"f=Home";
constexpr char16 kEmptyFeedKey[] = u"com.vistrama.feed.empty";
// Feed queries are parsed as the query of this URL; it never leaves the engine.
constexpr char16 kSpecBaseUrl[] = u"http://spec.vistrama.invalid/spec";
// Feed queries come from page script and links: longer ones are refused whole.
constexpr size_t kMaxSpecLength = 64 * 1024;

// The items' kind of an advertisement.
constexpr int32_t kAdvertisementKind = 1;

// The first item after `selected` in [first, last) that is not an
// advertisement; else, with `wrap` and `selected` the last item, the first
// item (an advertisement too); else null.
template <class Iterator>
ContentItemPtr StepOverAds(Iterator first, Iterator last, const ContentItemPtr& selected,
                           bool wrap) {
  // Serves both directions, since the callers pass forward or reverse iterators. In A, ad, B the
  // step from A gives B. In A, ad it gives null even with `wrap`, because A is not the last item.
  const Iterator at = std::find(first, last, selected);
  if (at == last) return nullptr;
  for (Iterator next = at + 1; next != last; ++next) {
    if ((*next)->kind_ != kAdvertisementKind) return *next;
  }
  return wrap && at + 1 == last ? *first : nullptr;
}

// Nothing loaded yet, while the feed knows it has items.
bool IsWaiting(const ContentFeed& feed) {
  return feed.loadedRange().IsEmpty() && !feed.bounds().IsEmpty();
}

// Loaded and known to be empty.
bool IsSettledEmpty(const ContentFeed& feed) {
  // A feed without items whose bounds differ from its loaded range may still deliver some, so it
  // is not reported as empty.
  return feed.items().empty() && feed.bounds() == feed.loadedRange();
}

void RefuseSpec(const char* reason, const string16& spec) {
  PrintRefusal("feed spec", reason, spec);
}

bool IsWebUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, u"https://");
}

// The values of a feed query's keys, unescaped.
struct FeedSpec {
  string16 url;
  string16 cs;
  string16 guid;
  string16 s;
  string16 p;
  string16 f;
  string16 lt;
  string16 lu;
  string16 k;
  string16 v;
  int kind = 0;
};

// False for a feed query with a piece without "=".
bool ParseFeedSpec(const string16& text, FeedSpec* spec) {
  // A "#" ends the query: the rest is the dummy URL's fragment.
  const ParsedUrl parsed(string16(kSpecBaseUrl) + u"?" + text);
  std::map<string16, string16> parameters;
  if (!parsed.GetQueryParameters(&parameters)) return false;
  // A missing key and a key with an empty value both come out as an empty string, so the code that
  // reads the spec cannot tell them apart.
  auto value = [&parameters](const char16* key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? string16() : UrlUnescape(it->second);
  };
  spec->url = value(u"url");
  spec->cs = value(u"cs");
  spec->guid = value(u"guid");
  spec->s = value(u"s");
  spec->p = value(u"p");
  spec->f = value(u"f");
  spec->lt = value(u"lt");
  spec->lu = value(u"lu");
  spec->k = value(u"k");
  spec->v = value(u"v");
  // Without "cs" the kind stays 0, so later code tests whether `cs` is empty rather than looking
  // at the number.
  if (!spec->cs.empty()) ParseIntOrZero(&spec->kind, spec->cs);
  return true;
}

// What content of an untrusted origin may not ask for: local folders, the
// photo library and script feeds, layouts, and feeds not on the web.
bool IsRestrictedSpec(const FeedSpec& spec) {
  // A non-empty "lu" is enough to restrict the query, whatever its other keys say.
  if (!spec.lu.empty()) return true;
  if (!spec.cs.empty() &&
      (spec.kind == kContentSourceLocalFolder || spec.kind == kContentSourceIPhoto ||
       spec.kind == kContentSourceJavaScript)) {
    return true;
  }
  if (spec.url.empty()) return false;
  if (StartsWithIgnoreCase(spec.url, u"jsfeed:") || StartsWithIgnoreCase(spec.url, u"layout:")) {
    return true;
  }
  // "vistrama:" opens no feed; it shows the current history entry again.
  if (spec.cs.empty() && StartsWithIgnoreCase(spec.url, u"vistrama:")) return false;
  string16 target = spec.url;
  // One "feed:" prefix is taken off before the test: "feed:" followed by an http URL counts as on
  // the web, while "feed:" followed by any other scheme is restricted.
  if (StartsWithIgnoreCase(target, u"feed:")) target.erase(0, 5);
  return !IsWebUrl(target);
}

}  // namespace

FeedController* FeedController::Create(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (controller == nullptr) return nullptr;
  FeedController* feeds = new FeedController(controller);
  // The constructor cannot report failure, so a missing delegate is detected here and the caller
  // gets null instead of a half-built controller.
  if (feeds->itemDelegate_ == nullptr) {
    delete feeds;
    return nullptr;
  }
  return feeds;
}

FeedController::FeedController(UIController* controller)
    : uiController_(controller), itemDelegate_(ContentItemUIDelegate::Create(controller)) {}

FeedController::~FeedController() {
  // The feed may outlive this object, so its raw pointer is cleared before the delegate is
  // destroyed, but only if the slot still holds this delegate.
  if (feed_ != nullptr && feed_->uiDelegate_ == itemDelegate_.get()) feed_->uiDelegate_ = nullptr;
  itemDelegate_.reset();
}

// ---- The feed ----

void FeedController::SetFeed(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!uiController_->IsWindowOpen() || feed == feed_) return;
  const ContentFeedPtr old_feed = feed_;
  // Must come first: it writes the old feed's selected or center item into the history entry.
  // ClearSelection would lose the item, and PushHistory would make another entry the current one.
  UpdateCurrentHistoryEntry();
  ClearSelection();
  if (old_feed != nullptr) {
    old_feed->feedUpdated_.disconnect(this);
    old_feed->uiDelegate_ = nullptr;
  }
  if (feed != nullptr) {
    feed->feedUpdated_.connect(this, &FeedController::OnFeedUpdated);
    feed->uiDelegate_ = itemDelegate_.get();
    // Runs after the old feed's state has been saved and before the new feed is announced, so
    // listeners of the feed event find the history already up to date.
    PushHistory(feed);
  }
  feed_ = feed;
  StatsLog* log = uiController_->GetStatsLog();
  if (old_feed != nullptr) {
    // The old feed is closed in the log before LogStartFeed opens the new one below. Both use the
    // end and start modes that the request set beforehand.
    if (uiController_->IsWallShown()) log->LogAllItemsHidden();
    log->LogEndFeed();
  }
  if (feed != nullptr) {
    if (StatsLogUpdater* updater = uiController_->GetStatsLogUpdater()) {
      updater->SetForceFlush(uiController_->GetFeedConfig()->SendsLogOnEveryFeed());
      updater->Update();
    }
  }
  // Done before the feed event, so that listeners asking for log settings or ad placement get
  // those of the new feed.
  uiController_->GetFeedConfig()->SelectForFeed(feed);
  const FeedEvent event = redirectPending_ ? kFeedRedirected : kFeedChanged;
  // Cleared before the listeners run; a feed set from inside one of them then reports a plain
  // kFeedChanged.
  redirectPending_ = false;
  OnFeedContentChanged(feed, event);
  if (feed != nullptr) log->LogStartFeed(feed->GetUrl(), feed->origin());
  // Each feed change ends as a non-search one. Search and SetLayoutFeed therefore set the flag
  // after SetFeed returns; set earlier, it would be lost here.
  isSearchFeed_ = false;
}

void FeedController::OnFeedUpdated(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  OnFeedContentChanged(feed, kFeedUpdated);
}

void FeedController::OnFeedContentChanged(const ContentFeedPtr& feed, FeedEvent event) {
  if (feed != nullptr) {
    StatusPanel* status = uiController_->GetStatusPanel();
    // Cleared before the sidebar is asked for its item: that may set a feed
    // at once, which must not fall back again.
    const bool first_feed = firstFeed_;
    firstFeed_ = false;
    if (IsSettledEmpty(*feed)) {
      history_.SetDropCurrent(true);
      LayoutManager* layouts = uiController_->GetLayoutManager();
      // The first matching case wins: a search feed reports no results even under a layout, the
      // "Local" layout marks the feed as empty instead of showing a message, and with any other
      // layout the panel is simply hidden.
      if (isSearchFeed_) {
        status->ShowNoSearchResults();
      } else if (layouts->IsCurrentLayout(u"Local")) {
        feed->Set(kEmptyFeedKey, u"true", PropertyGroup::kChangeInitialize);
        status->Hide();
      } else if (layouts->GetCurrentLayout() == nullptr) {
        // An empty first feed sends the user to the sidebar's item; later empty feeds show a
        // message with the load error.
        if (first_feed) {
          FallBackToSidebar();
        } else {
          status->ShowEmptyFeed(feed->load_error());
        }
      } else {
        status->Hide();
      }
    } else {
      status->Hide();
    }
  }
  feedEvent_.emit(this, event);
  // Comes after the event, and on updates as well as changes, so a guid whose item has not loaded
  // yet is tried again at each report of the feed.
  TrySelectPendingItem(feed);
}

// ---- Selection ----

ContentItemPtr FeedController::GetSelectedItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return selectedItems_.empty() ? nullptr : *selectedItems_.begin();
}

void FeedController::SetSelectedItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (uiController_->GetMainLayer()->content().GetTransitionState() ==
      ContentLayer::kTransitionAnimating) {
    // While the display switches, the request is dropped without an event. Callers that need the
    // result must read the selection back, as TrySelectPendingItem does.
    return;
  }
  // This check and the next keep kSelectedItemChanged from being emitted when nothing changes.
  if (item != nullptr && selectedItems_.size() == 1 && selectedItems_.count(item) == 1) return;
  if (item == nullptr && selectedItems_.empty()) return;
  selectedItems_.clear();
  if (item != nullptr) selectedItems_.insert(item);
  feedEvent_.emit(this, kSelectedItemChanged);
}

void FeedController::ClearSelection() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Unlike SetSelectedItem, this is not refused during a transition, so SetFeed can always drop an
  // item that belongs to the old feed.
  if (selectedItems_.empty()) return;
  selectedItems_.clear();
  feedEvent_.emit(this, kSelectedItemChanged);
}

void FeedController::SelectNextItem(bool wrap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr selected = GetSelectedItem();
  if (feed_ == nullptr || feed_->items().empty() || selected == nullptr) return;
  const std::vector<ContentItemPtr>& items = feed_->items();
  if (ContentItemPtr next = StepOverAds(items.begin(), items.end(), selected, wrap)) {
    SetSelectedItem(next);
  }
}

void FeedController::SelectPreviousItem(bool wrap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr selected = GetSelectedItem();
  if (feed_ == nullptr || feed_->items().empty() || selected == nullptr) return;
  const std::vector<ContentItemPtr>& items = feed_->items();
  // Reverse iterators turn "previous" into "next": advertisements are skipped towards the front,
  // and with `wrap` the first item leads to the last.
  if (ContentItemPtr previous = StepOverAds(items.rbegin(), items.rend(), selected, wrap)) {
    SetSelectedItem(previous);
  }
}

bool FeedController::HasNextItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr selected = GetSelectedItem();
  return feed_ != nullptr && selected != nullptr && feed_->GetNextItem(selected) != nullptr;
}

bool FeedController::HasPreviousItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const ContentItemPtr selected = GetSelectedItem();
  return feed_ != nullptr && selected != nullptr && feed_->GetPreviousItem(selected) != nullptr;
}

void FeedController::SetPendingItemGuid(const string16& guid, bool defer_only) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Replaces any guid still waiting, and an empty one cancels the wait. With `defer_only` nothing
  // is tried until the feed's next report.
  pendingItemGuid_ = guid;
  if (!defer_only) TrySelectPendingItem(feed_);
}

void FeedController::TrySelectPendingItem(const ContentFeedPtr& feed) {
  if (feed == nullptr || pendingItemGuid_.empty()) return;
  if (ContentItemPtr item = feed->FindItemById(pendingItemGuid_)) {
    SetSelectedItem(item);
    // A selection refused while the display switches keeps the guid for the
    // feed's next report.
    if (GetSelectedItem() == item) pendingItemGuid_.clear();
  }
}

ContentItemPtr FeedController::GetCenterItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!uiController_->IsWallShown()) return nullptr;
  return uiController_->GetMainLayer()->content().GetWallLayer()->GetCenterItem();
}

// ---- History ----

void FeedController::UpdateCurrentHistoryEntry() {
  string16 page_url;
  string16 guid;
  if (const ContentItemPtr selected = GetSelectedItem()) {
    page_url = selected->pageUrl_;
    guid = selected->guid_;
  } else if (const ContentItemPtr center = GetCenterItem()) {
    // The center item supplies only its page. The guid stays empty, so restoring the entry does
    // not select an item the user never selected.
    page_url = center->pageUrl_;
  }
  // With neither a selected nor a center item, or with one that has no page URL, the entry keeps
  // what it already holds.
  if (!page_url.empty()) history_.UpdateCurrent(page_url, guid);
}

void FeedController::PushHistory(const ContentFeedPtr& feed) {
  if (feed == nullptr || feed->GetUrl().empty()) return;
  history_.Push(NavigationHistoryEntry(feed));
  LayoutManager* layouts = uiController_->GetLayoutManager();
  if (const Layout* layout = layouts->GetCurrentLayout()) {
    // Follows the push because the layout is attached to the current entry. The copy keeps the
    // entry apart from the layout in use.
    history_.SetCurrentLayout(layouts->CopyLayoutForHistory(*layout));
  }
  UpdateNavButtons();
}

void FeedController::UpdateNavButtons() {
  uiController_->GetMainLayer()->hud().GetUpperNav()->SetNavButtonsEnabled(!history_.IsAtFirst(),
                                                                           !history_.IsAtLast());
}

void FeedController::GoBack() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only a missing entry leads to the sidebar; with the window closed the result is kClosed and
  // nothing is opened.
  if (MoveInHistory(kMoveBack) == kNoEntry) FallBackToSidebar();
  UpdateNavButtons();
}

void FeedController::GoForward() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MoveInHistory(kMoveForward);
  UpdateNavButtons();
}

void FeedController::GoToCurrent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MoveInHistory(kMoveCurrent);
}

FeedController::MoveResult FeedController::MoveInHistory(HistoryMove move) {
  if (!uiController_->IsWindowOpen()) return kClosed;
  struct Modes {
    EndMode end;
    StartMode start;
    ChangeMode change;
  };
  // Indexed by the HistoryMove value, so the rows must stay in the order back, forward, current.
  static constexpr Modes kModes[] = {
      {UserActivityLog_EndFeedEvent_EndFeedMode_kEndBackButton,
       UserActivityLog_StartFeedEvent_StartFeedMode_kStartBackButton,
       UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeBackButton},
      {UserActivityLog_EndFeedEvent_EndFeedMode_kEndForwardButton,
       UserActivityLog_StartFeedEvent_StartFeedMode_kStartForwardButton,
       UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeForwardButton},
      {UserActivityLog_EndFeedEvent_EndFeedMode_kEndGotoCurrentFeed,
       UserActivityLog_StartFeedEvent_StartFeedMode_kStartGotoCurrentFeed,
       UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeGotoCurrentFeed},
  };
  // Saves the current item before the cursor moves; afterwards it would be written into the entry
  // being moved to.
  UpdateCurrentHistoryEntry();
  NavigationHistoryEntry entry;
  bool found = false;
  switch (move) {
    case kMoveBack:
      found = history_.GoBack(&entry);
      break;
    case kMoveForward:
      found = history_.GoForward(&entry);
      break;
    case kMoveCurrent:
      found = history_.GetCurrent(&entry);
      break;
  }
  if (found) {
    const Modes& modes = kModes[move];
    // Set before RestoreEntry, because the SetFeed inside it logs the end of the old feed and the
    // start of the new one.
    SetFeedModes(modes.end, modes.start);
    RestoreEntry(entry);
    ShowWallForChange(modes.change);
  }
  // RestoreEntry reaches PushHistory through SetFeed, so the flag has to stay up until the
  // restoring is finished. It is lowered even when no entry was found.
  history_.SetRestoring(false);
  return found ? kMoved : kNoEntry;
}

void FeedController::SetFeedModes(int end_mode, int start_mode) {
  StatsLog* log = uiController_->GetStatsLog();
  log->SetEndFeedMode(static_cast<EndMode>(end_mode));
  log->SetStartFeedMode(static_cast<StartMode>(start_mode));
}

void FeedController::RestoreEntry(const NavigationHistoryEntry& entry) {
  const ContentFeedPtr feed = entry.CreateFeed();
  if (feed == nullptr) return;
  LayoutManager* layouts = uiController_->GetLayoutManager();
  // The layout goes back before the feed is set, since PushHistory and the handling of empty feeds
  // both look at the current layout.
  if (entry.layout == nullptr) {
    layouts->ClearLayout();
  } else {
    layouts->RestoreLayout(*entry.layout);
  }
  SetFeed(feed);
  ShowLoadingIfWaiting(feed);
  // Drops a guid left over from an earlier request, which could otherwise select an item in the
  // restored feed.
  pendingItemGuid_.clear();
  if (!entry.selectedItemGuid.empty()) {
    pendingItemGuid_ = entry.selectedItemGuid;
    TrySelectPendingItem(feed);
  }
  SearchLayer* search = uiController_->GetSearchLayer();
  search->SetSearchText(string16());
  if (!entry.searchQuery.empty()) {
    search->GetSearchMenu()->SelectProviderByName(entry.searchProvider);
    search->SetSearchText(entry.searchQuery);
  }
}

void FeedController::ShowWallForChange(int view_change_mode) {
  if (uiController_->IsWallShown()) return;
  uiController_->GetStatsLog()->SetViewChangeMode(static_cast<ChangeMode>(view_change_mode));
  uiController_->ShowWall();
}

void FeedController::ShowLoadingIfWaiting(const ContentFeedPtr& feed) {
  // Has to follow SetFeed: a waiting feed is not settled as empty, so OnFeedContentChanged hides
  // the panel and would take the message away again.
  if (feed != nullptr && IsWaiting(*feed)) uiController_->GetStatusPanel()->ShowLoading();
}

string16 FeedController::GetFeedTitle() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed_ == nullptr) return string16();
  string16 title = feed_->GetDisplayTitle();
  // The separator leads as well as divides: feed "Birds" with item "Heron" gives " » Birds »
  // Heron", and an untitled feed gives " » Heron".
  if (!title.empty()) title.insert(0, kTitleSeparator);
  const ContentItemPtr selected = GetSelectedItem();
  if (selected != nullptr && !selected->title_.empty()) {
    title += kTitleSeparator;
    title += selected->title_;
  }
  return title;
}

// ---- Requests ----

void FeedController::FallBackToSidebar() {
  // Marked before the sidebar acts, because reactivating its item may set a feed, and so write to
  // the log, at once.
  uiController_->GetStatsLog()->SetForcedRedirect();
  uiController_->GetSidebarMenuController()->ReactivateCurrentItem();
}

void FeedController::GoHome() {
  redirectPending_ = true;
  FallBackToSidebar();
}

void FeedController::SetFeedSpec(const string16& text, const string16& origin) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!uiController_->IsWindowOpen()) return;
  // Counts char16 units: 65536 are accepted, one more is refused before any parsing.
  if (text.size() > kMaxSpecLength) {
    RefuseSpec("too long", text);
    return;
  }
  FeedSpec spec;
  if (!ParseFeedSpec(text, &spec)) {
    RefuseSpec("malformed", text);
    return;
  }
  // An empty origin skips this check. Reload passes one, so it can reopen a local or script feed
  // that is already showing.
  if (!origin.empty() && !IsTrustedUrl(origin, false) && IsRestrictedSpec(spec)) {
    RefuseSpec("not allowed from this origin", text);
    return;
  }

  // Placed after all the refusals, so a refused query leaves the layout, the feed and the
  // selection untouched.
  uiController_->GetLayoutManager()->ClearLayout();
  SidebarMenuController* sidebar = uiController_->GetSidebarMenuController();
  bool kept_selection = false;
  // The keys are tried in a fixed order: a search needs both "s" and "p", then any "f" goes home,
  // then "lt" opens a section, and only then is "url" read. "f=Home" from GetFeedSpec therefore
  // leads home.
  if (!spec.s.empty() && !spec.p.empty()) {
    if (SearchProvider* provider = SearchProviderLookup::Get()->FindProvider(spec.p)) {
      Search(provider, spec.s);
    } else {
      GoHome();
    }
  } else if (!spec.f.empty()) {
    GoHome();
  } else if (!spec.lt.empty()) {
    sidebar->OpenSection(spec.lt, spec.lu, string16());
  } else if (spec.url.empty()) {
    GoHome();
  } else {
    uiController_->GetSearchLayer()->SetSearchText(string16());
    if (spec.cs.empty()) {
      if (spec.k.empty() && spec.v.empty()) {
        OpenFeedUrl(spec.url, u"uid", spec.guid);
      } else {
        redirectPending_ = true;
        OpenFeedUrl(spec.url, spec.k, spec.v);
      }
      // OpenFeedUrl has already received the guid, or "k" and "v" took its place. Clearing it and
      // setting kept_selection makes the code below neither request the item again nor clear a
      // selection just made.
      spec.guid.clear();
      kept_selection = true;
    } else if (ContentFeedPtr feed = CreateContentFeed(spec.kind, spec.url)) {
      SetLinkedFeed(feed);
    } else {
      FallBackToSidebar();
    }
  }
  if (!spec.guid.empty()) {
    SetPendingItemGuid(spec.guid, false);
  } else if (!kept_selection) {
    ClearSelection();
  }
}

string16 FeedController::GetFeedSpec() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed_ == nullptr) return kHomeSpec;
  // The most specific answer comes first: the selected item, then the center item, then the feed
  // alone. The two item calls differ in their flag, which tells a selected item from one merely in
  // view.
  if (const ContentItemPtr selected = GetSelectedItem()) return selected->GetItemUrl(true);
  if (const ContentItemPtr center = GetCenterItem()) return center->GetItemUrl(false);
  return feed_->GetSpecQuery(string16());
}

void FeedController::OpenFeedUrl(const string16& url, const string16& key, const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (url.empty()) return;
  SharedStatsLog::Get()->RecordFeatureUse(
      UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLaunch);
  uiController_->GetStatsLog()->SetStartFeedMode(
      UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
  if (StartsWithIgnoreCase(url, u"layout:")) {
    if (!value.empty()) {
      // `value` names the section, and what follows the seven characters of "layout:" is passed as
      // its URL. Without a value nothing opens.
      uiController_->GetSidebarMenuController()->OpenSection(value, url.substr(7), string16());
    }
  } else if (StartsWithIgnoreCase(url, u"vistrama:")) {
    // Only "vistrama:curr" does anything. The nine-character prefix may be in any case, but "curr"
    // must be lower case.
    if (url.compare(9, string16::npos, u"curr") == 0) GoToCurrent();
  } else {
    const ContentFeedPtr feed = CreateContentFeedFromUri(url);
    SetLinkedFeed(feed);
    // SetLinkedFeed leaves the current feed alone if it has the same URL and source; the guid is
    // then looked up in the feed already showing.
    if (feed != nullptr && key == u"uid" && !value.empty()) SetPendingItemGuid(value, false);
  }
}

void FeedController::SetLinkedFeed(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed == nullptr || !uiController_->IsWindowOpen()) return;
  // Compares URL and source because a request may build a new object for the feed already showing,
  // which the pointer test in SetFeed would take for a change.
  if (feed_ != nullptr && feed_->GetUrl() == feed->GetUrl() && feed_->source() == feed->source()) {
    return;
  }
  SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndContextualPivot,
               UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot);
  SetFeed(feed);
  ShowLoadingIfWaiting(feed);
  ShowWallForChange(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeContextualPivot);
}

void FeedController::Search(SearchProvider* provider, const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (provider == nullptr || !uiController_->IsWindowOpen()) return;
  SearchProviderLookup* lookup = SearchProviderLookup::Get();
  const string16 name = lookup->GetName(provider);
  // Repeating the search whose results are showing does nothing, so it adds neither a log entry
  // nor a history entry.
  if (feed_ != nullptr && feed_->searchProvider_ == name && feed_->searchQuery_ == query) return;
  StatsLog* log = uiController_->GetStatsLog();
  log->LogSearch(name, query);
  log->SetPendingQuery(query);
  SearchLayer* search = uiController_->GetSearchLayer();
  search->SetSearchText(query);
  search->GetSearchMenu()->SelectProvider(provider);
  const string16 layout_name = lookup->GetLayoutName(provider);
  if (!layout_name.empty()) {
    uiController_->GetSidebarMenuController()->OpenSearchLayout(layout_name,
                                                                lookup->GetUrl(provider));
    // A provider with its own layout leaves the feed to the sidebar; the modes, feature use and
    // feed below are only for providers without one.
    return;
  }
  SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndSearch,
               UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch);
  SharedStatsLog::Get()->RecordFeatureUse(
      UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureSearch);
  uiController_->GetLayoutManager()->ClearLayout();
  const ContentFeedPtr feed = lookup->CreateResultFeed(provider, query);
  // A provider that makes no feed leaves the current one.
  if (feed == nullptr) return;
  // Filled in before SetFeed, which hands the feed to the history and the listeners. The repeat
  // test at the top of Search relies on both values too.
  feed->searchQuery_ = query;
  feed->searchProvider_ = name;
  SetFeed(feed);
  isSearchFeed_ = true;
  StatusPanel* status = uiController_->GetStatusPanel();
  status->ShowSearching(query, name);
  // The results may already be known to be empty, in which case no later report need come to
  // replace the searching message.
  if (IsSettledEmpty(*feed)) status->ShowNoSearchResults();
  ShowWallForChange(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSearch);
}

void FeedController::SetLayoutFeed(const ContentFeedPtr& feed, const string16& status_text,
                                   const string16& section_name, bool is_search, bool is_pivot) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed == nullptr || !uiController_->IsWindowOpen()) return;
  StatsLog* log = uiController_->GetStatsLog();
  // A pivot takes precedence over a search, and a search over the section name. A pivot that is
  // also a search gets pivot modes here but still takes the search branch below.
  if (is_pivot) {
    SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndContextualPivot,
                 UserActivityLog_StartFeedEvent_StartFeedMode_kStartContextualPivot);
  } else if (is_search) {
    SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndSearch,
                 UserActivityLog_StartFeedEvent_StartFeedMode_kStartSearch);
  } else if (section_name == u"Places") {
    SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndFavorites,
                 UserActivityLog_StartFeedEvent_StartFeedMode_kStartFavorites);
  } else if (section_name == u"Local") {
    SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndLocal,
                 UserActivityLog_StartFeedEvent_StartFeedMode_kStartLocal);
  } else {
    SetFeedModes(UserActivityLog_EndFeedEvent_EndFeedMode_kEndDiscover,
                 UserActivityLog_StartFeedEvent_StartFeedMode_kStartDiscover);
  }
  StatusPanel* status = uiController_->GetStatusPanel();
  if (is_search) {
    uiController_->GetSearchLayer()->SetSearchText(feed->searchQuery_);
    // In a layout search the section name stands in for the provider name, while the query is
    // already on the feed.
    feed->searchProvider_ = section_name;
    log->LogSearch(section_name, feed->searchQuery_);
    log->SetPendingQuery(feed->searchQuery_);
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureSearch);
    SetFeed(feed);
    isSearchFeed_ = true;
    status->ShowSearchLoading(status_text);
    if (IsSettledEmpty(*feed)) status->ShowNoSearchResults();
    ShowWallForChange(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSearch);
  } else {
    SetFeed(feed);
    // A feed that is not waiting keeps the status OnFeedContentChanged chose; a search shows the
    // loading text in any case and replaces it if the feed is settled as empty.
    if (IsWaiting(*feed)) status->ShowSearchLoading(status_text);
    ShowWallForChange(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeSidebarLayout);
  }
}

void FeedController::Reload() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Taken while the feed is still set; without one GetFeedSpec answers "f=Home". Clearing the feed
  // before reopening matters as well, since SetLinkedFeed ignores a feed with the URL and source
  // of the current one.
  const string16 spec = GetFeedSpec();
  uiController_->GetStatsLog()->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndReload);
  ClearFeed();
  SetFeedSpec(spec, string16());
}

}  // namespace tesselo
