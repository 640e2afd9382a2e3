/*
 * Collects the usage record of one UI controller: its session, feeds, clicks, messages, items and
 * image hosts. Mode setters leave a value behind that the next matching Log call puts into its
 * event. Items take one of three paths by their log setting: full events that refer to an
 * introduction by id, bare counts in summaries_, or nothing. LogEndFeed turns the counts into
 * records. Ids and host pointers refer to the current contents of log_, so Reset drops them
 * together. Everything runs on the main thread.
 */
#include "core/service/usage/user_activity_stats_log.h"

#include "core/feeds/content_item.h"
#include "core/foundation/clock.h"
#include "core/foundation/reachability.h"
#include "core/foundation/regex.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/foundation/uuid.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"
#include "core/service/message_files.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {
namespace {

using Role = UserActivityLog_ItemIntro_ItemRole;

// Least distance between two recorded zooms in the same direction.
constexpr int64_t kZoomGapMs = 250;
// Feeds choose subtypes freely; longer ones would carry arbitrary text into
// summary keys and uploads.
constexpr size_t kMaxMimeSubtypeLength = 32;

Role RoleOf(const ContentItem& item) {
  return item.kind_ == 1 ? UserActivityLog_ItemIntro_ItemRole_kRoleAd
                         : UserActivityLog_ItemIntro_ItemRole_kRoleContent;
}

Role RoleOf(ItemRole role) {
  return role == kRoleAd ? UserActivityLog_ItemIntro_ItemRole_kRoleAd
                         : UserActivityLog_ItemIntro_ItemRole_kRoleContent;
}

// Folds A to Z only and independently of the locale; all other characters stay as they are.
string16 AsciiLower(const string16& text) {
  string16 out = text;
  for (char16& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
  }
  return out;
}

// Only `text` is folded, so the part to look for must be given in lower case or it cannot match.
bool ContainsIgnoringCase(const string16& text, const string16& lower_part) {
  return AsciiLower(text).find(lower_part) != string16::npos;
}

// An empty subtype passes, so the caller has to deal with that case before asking.
bool IsPlainSubtype(const string16& subtype) {
  if (subtype.size() > kMaxMimeSubtypeLength) return false;
  for (char16 c : subtype) {
    const bool ok =
        (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

// Compiled once; main thread only like every user of it.
const Regex& MimeRegex() {
  // Group 1 is the main type and group 3 what follows the slash. A bare "image" matches too and
  // leaves group 3 empty.
  static const Regex* const regex = new Regex(u"^(image|video|audio)(/(.*))?$");
  return *regex;
}

}  // namespace

UserActivityStatsLog::UserActivityStatsLog(UIController* controller, const UsageSources& sources)
    : controller_(controller), sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Reset does not touch this time, so the session's length covers every upload made during it.
  sessionStartMs_ = GetUnixTimeMs();
  // Must come before the session event is filled, because it clears log_.
  Reset();
  unsigned char id[16];
  GenerateUuid(id);
  UserActivityLog_SessionEvent* session = log_.mutable_session_event();
  // The id is the 16 raw bytes and not their text form; the explicit length keeps zero bytes
  // inside it from cutting it short.
  session->set_id(std::string(reinterpret_cast<const char*>(id), sizeof(id)));
  session->set_start_session_count(UIController::GetOpenWindowCount());
  launchId_ = static_cast<int32_t>(SharedStatsLog::Get()->NextLaunchId());
}

UserActivityStatsLog::~UserActivityStatsLog() = default;

bool UserActivityStatsLog::Gated() const {
  return sources_.GetConfig()->client_events_setting() == kLogNothing;
}

LogSetting UserActivityStatsLog::FeedSetting() const {
  FargroveFeedConfig* config = controller_ != nullptr ? controller_->GetFeedConfig() : nullptr;
  // Without a controller or a feed configuration the middle level applies: neither silence nor
  // full detail.
  return config != nullptr ? config->GetFeedLogSetting() : kLogAnonymized;
}

LogSetting UserActivityStatsLog::ItemSetting(const ContentItem& item) const {
  FargroveFeedConfig* config = controller_ != nullptr ? controller_->GetFeedConfig() : nullptr;
  return config != nullptr ? config->GetItemLogSetting(RoleOf(item)) : kLogAnonymized;
}

// Reduces a MIME type to a short class name. "image/png" gives "image.png", "image/jpg" gives
// "image.jpeg", "video/x-flv" gives "video.flv", and a bare "video" stays "video".
// "application/x-shockwave-flash" fails the pattern but contains "flash", so it becomes "flash";
// "text/html" becomes "unknown". An empty type counts as an image.
string16 UserActivityStatsLog::ClassifyMimeType(const string16& mime) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (mime.empty()) return u"image";
  RegexMatch match;
  if (MimeRegex().Match(mime, &match)) {
    string16 type;
    string16 subtype;
    match.GetGroup(1, &type);
    match.GetGroup(3, &subtype);
    // Comes before the plain-subtype test, so the variants of flv fall into one class even when
    // the rest of the text would be refused there.
    if (ContainsIgnoringCase(subtype, u"flv")) return type + u".flv";
    const string16 lower = AsciiLower(subtype);
    if (lower == u"jpg" || lower == u"jpeg") return type + u".jpeg";
    if (subtype.empty()) return type;
    // Guards the summary keys: "audio/mpeg;q=1" has characters outside the allowed set and ends as
    // "unknown" instead of forming a class of its own.
    if (!IsPlainSubtype(subtype)) return u"unknown";
    return type + u"." + subtype;
  }
  return ContainsIgnoringCase(mime, u"flash") ? u"flash" : u"unknown";
}

void UserActivityStatsLog::Serialize(std::vector<char>* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The shared log knows how to describe the client; both kinds of log carry the same description.
  // `out` must not be null, since it is used without a test.
  SharedStatsLog::Get()->FillClientInfo(log_.mutable_client_info());
  out->clear();
  SerializeMessageGzipped(out, log_);
}

void UserActivityStatsLog::Reset() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  log_.Clear();
  // Item ids count from 0 within one record. Forgetting them makes each item be introduced again
  // in the next record, where the old introductions are absent.
  itemIds_.clear();
  uniqueShown_.clear();
  shownItems_.clear();
  // These point at records inside log_ and would be stale after the Clear above.
  hostEvents_.clear();
  nextItemId_ = 0;
  eventCount_ = 0;
  lastZoomInMs_ = 0;
  lastZoomOutMs_ = 0;
  feedStartMs_ = 0;
}

// ---- Modes ----

void UserActivityStatsLog::SetStartFeedMode(StartFeedMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Once a redirect is forced, the first start mode stands and later ones are ignored until
  // LogStartFeed has used it. Without a mode set so far, the new one is still taken.
  if (startFeedMode_.set && forcedRedirect_) return;
  startFeedMode_ = {mode, true};
}

void UserActivityStatsLog::SetEndFeedMode(EndFeedMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  endFeedMode_ = {mode, true};
}

void UserActivityStatsLog::SetCloseMode(CloseMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  closeMode_ = {mode, true};
}

void UserActivityStatsLog::SetViewChangeMode(ViewChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  viewChangeMode_ = {mode, true};
}

void UserActivityStatsLog::SetSlideChangeMode(SlideChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  slideChangeMode_ = {mode, true};
}

void UserActivityStatsLog::SetForcedRedirect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  forcedRedirect_ = true;
}

void UserActivityStatsLog::SetPendingQuery(const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pendingQuery_ = query;
}

// ---- Window and feed ----

void UserActivityStatsLog::LogClose() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Marks the mode as used. The value itself remains and is read below.
  closeMode_.set = false;
  const int64_t now = GetUnixTimeMs();
  if (!Gated()) {
    UserActivityLog_VistramaCloseEvent* event = log_.add_close_events();
    event->set_timestamp(GetUnixTimeMs());
    event->set_mode(closeMode_.value);
    event->set_session_duration_milliseconds(now - sessionStartMs_);
    ++eventCount_;
  }
  // The closing window still counts: the controller takes it off after.
  log_.mutable_session_event()->set_end_session_count(UIController::GetOpenWindowCount());
}

// Begins a feed: records where it came from and links it to its neighbours. The forced-redirect
// flag, the layout override and the pending query belong to this one start and are used up here.
void UserActivityStatsLog::LogStartFeed(const string16& feed_uri,
                                        UserActivityLog_StartFeedEvent_FeedOrigin origin) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  startFeedMode_.set = false;
  feedStartMs_ = GetUnixTimeMs();
  const LogSetting feed_setting = FeedSetting();
  if (feed_setting != kLogNothing) {
    // Copied before currentFeedUri_ is replaced, because the event names both addresses. The
    // stored address is already anonymized if the setting asked for that, so later events such as
    // the feed's end carry the same form.
    const string16 previous = currentFeedUri_;
    if (feed_setting == kLogAnonymized) {
      AnonymizeUrl(feed_uri, &currentFeedUri_, true);
    } else {
      currentFeedUri_ = feed_uri;
    }
    const std::string current = Utf16ToUtf8(currentFeedUri_);
    UserActivityLog_StartFeedEvent* event = log_.add_start_feed_events();
    event->set_timestamp(GetUnixTimeMs());
    event->set_feed_uri(current);
    event->set_origin(origin);
    event->set_mode(startFeedMode_.value);
    event->set_is_layout_override(layoutOverride_);
    event->set_is_forced_redirect(forcedRedirect_);
    // The query follows the search setting and not the feed setting, so a feed may be recorded in
    // full while its query is left out.
    if (sources_.GetConfig()->search_events_setting() == kLogEverything && !pendingQuery_.empty()) {
      event->set_query(Utf16ToUtf8(pendingQuery_));
    }
    if (!previous.empty()) event->set_previous_feed_uri(Utf16ToUtf8(previous));
    // Completes the most recent end event with the address that followed it. For this link to be
    // right, LogEndFeed for the old feed has to run before this method.
    if (log_.end_feed_events_size() > 0) {
      log_.mutable_end_feed_events(log_.end_feed_events_size() - 1)->set_next_feed_uri(current);
    }
    ++eventCount_;
  }
  // Cleared even when the feed was not recorded; otherwise its flags and query would be attached
  // to the next one.
  layoutOverride_ = false;
  forcedRedirect_ = false;
  pendingQuery_.clear();
}

void UserActivityStatsLog::LogEndFeed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  endFeedMode_.set = false;
  const int64_t now = GetUnixTimeMs();
  // Runs before the feed setting is checked: item counts follow the item settings and may be due
  // although the feed itself is not logged. It also places them in the log before the end event.
  FlushItemSummaries();
  if (FeedSetting() == kLogNothing) return;
  UserActivityLog_EndFeedEvent* event = log_.add_end_feed_events();
  event->set_timestamp(now);
  event->set_mode(endFeedMode_.value);
  event->set_feed_uri(Utf16ToUtf8(currentFeedUri_));
  event->set_feed_duration_milliseconds(now - feedStartMs_);
  event->set_launch_id(launchId_);
  // Raised before use and only for recorded ends. Reset leaves the number alone, so it goes on
  // across uploads.
  event->set_flush_id(++flushId_);
  ++eventCount_;
}

void UserActivityStatsLog::LogViewModeChange(ViewMode from, ViewMode to) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Used up before the gate, so a mode set for a change that is not recorded no longer counts as
  // pending.
  viewChangeMode_.set = false;
  if (Gated()) return;
  UserActivityLog_ViewModeChangeEvent* event = log_.add_view_mode_change_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_from(from);
  event->set_to(to);
  event->set_mode(viewChangeMode_.value);
  ++eventCount_;
}

void UserActivityStatsLog::LogSlideChange() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  slideChangeMode_.set = false;
  if (Gated()) return;
  UserActivityLog_SlideChangeEvent* event = log_.add_slide_change_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_mode(slideChangeMode_.value);
  ++eventCount_;
}

void UserActivityStatsLog::LogBackgroundEvent(BackgroundEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int64_t now = GetUnixTimeMs();
  // Each zoom direction has its own last time; other types leave this null and are not thinned
  // out.
  int64_t* last = nullptr;
  if (type == UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomIn) {
    last = &lastZoomInMs_;
  } else if (type == UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundZoomOut) {
    last = &lastZoomOutMs_;
  }
  if (last != nullptr) {
    // A dropped zoom does not move the last time. After a zoom in at 1000 ms, one at 1200 is
    // dropped (200 < 250), while one at 1260 is kept, since the distance is still taken from 1000.
    // A zoom out in between has no effect on this.
    if (now - *last < kZoomGapMs) return;
    *last = now;
  }
  if (Gated()) return;
  UserActivityLog_BackgroundEvent* event = log_.add_background_events();
  event->set_timestamp(now);
  event->set_type(type);
  ++eventCount_;
}

void UserActivityStatsLog::LogSearch(const string16& provider, const string16& query) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const LogSetting setting = sources_.GetConfig()->search_events_setting();
  if (setting == kLogNothing) return;
  UserActivityLog_SearchEvent* event = log_.add_search_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_provider(Utf16ToUtf8(provider));
  // At the middle level the search is recorded with its provider but without the words.
  if (setting == kLogEverything) event->set_query(Utf16ToUtf8(query));
  ++eventCount_;
}

void UserActivityStatsLog::LogMenuSelection(const string16& menu_location, const string16& menu,
                                            const string16& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  UserActivityLog_MenuSelectionEvent* event = log_.add_menu_selection_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_menu_location(Utf16ToUtf8(menu_location));
  event->set_menu(Utf16ToUtf8(menu));
  event->set_item(Utf16ToUtf8(item));
  ++eventCount_;
}

void UserActivityStatsLog::LogSectionLayout(const std::string& section_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  UserActivityLog_SectionLayoutEvent* event = log_.add_section_layout_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_section_id(section_id);
  ++eventCount_;
}

// ---- Buttons ----

void UserActivityStatsLog::LogButtonClick(ButtonId button) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddButtonClickEvent(GetButtonName(button));
}

void UserActivityStatsLog::LogNamedButtonClick(const string16& element_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddButtonClickEvent(Utf16ToUtf8(element_id));
}

void UserActivityStatsLog::AddButtonClickEvent(const std::string& name) {
  if (Gated()) return;
  UserActivityLog_ButtonClickEvent* event = log_.add_button_click_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_name(name);
  FeedController* feeds = controller_ != nullptr ? controller_->GetFeedController() : nullptr;
  if (feeds != nullptr) {
    if (std::shared_ptr<ContentItem> selected = feeds->GetSelectedItem()) {
      bool found = false;
      // May add an introduction to log_ while `event` is in use. That is fine because
      // introductions go into a different repeated field, and message elements do not move.
      const int32_t id = GetItemRef(selected, &found);
      // The reference stays unset for an item that may not be logged in full, as the id would
      // point to no introduction.
      if (found) event->set_id_ref(id);
    }
  }
  ++eventCount_;
}

// ---- Messages ----

void UserActivityStatsLog::LogMessageEvent(MessageEventType type, const void* key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The id of a type that is neither a start nor an end of a message.
  int32_t id = -1;
  switch (type) {
    case UserActivityLog_MessageEvent_MessageEventType_kMessageStart:
      // Ids are handed out and removed before the gate, so starts and ends stay paired when the
      // setting changes in between. The key is used for its address only and is never dereferenced
      // here.
      id = nextMessageId_++;
      messageIds_[key] = id;
      break;
    case UserActivityLog_MessageEvent_MessageEventType_kMessageCancel:
    case UserActivityLog_MessageEvent_MessageEventType_kMessageCleanupOnLogout:
    case UserActivityLog_MessageEvent_MessageEventType_kMessageSend: {
      auto found = messageIds_.find(key);
      // An end without a known start is reported with id 0.
      id = found != messageIds_.end() ? found->second : 0;
      if (found != messageIds_.end()) messageIds_.erase(found);
      break;
    }
    default:
      break;
  }
  if (Gated()) return;
  UserActivityLog_MessageEvent* event = log_.add_message_events();
  event->set_timestamp(GetUnixTimeMs());
  // A type the schema does not name cannot be encoded: the record says -1.
  if (UserActivityLog_MessageEvent_MessageEventType_IsValid(type)) event->set_type(type);
  event->set_msg_id(id);
  ++eventCount_;
}

// Has to run before the kMessageSend event for the same key, because that event removes the key
// and this one would then report id 0.
void UserActivityStatsLog::LogSendMessage(int text_length, int recipients,
                                          const std::vector<std::shared_ptr<ContentItem>>& items,
                                          const void* key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (Gated()) return;
  auto found = messageIds_.find(key);
  std::vector<int32_t> refs;
  // Intros come first among the records; the event is added after them.
  for (const std::shared_ptr<ContentItem>& item : items) {
    // Only items that may be logged in full get a reference, while num_attachments below counts
    // the whole list. Three items of which one qualifies give num_attachments 3 and a single id.
    if (item == nullptr || ItemSetting(*item) != kLogEverything) continue;
    bool has_id = false;
    const int32_t id = GetItemRef(item, &has_id);
    if (has_id) refs.push_back(id);
  }
  UserActivityLog_SendMessageEvent* event = log_.add_send_message_events();
  event->set_timestamp(GetUnixTimeMs());
  event->set_msg_length(text_length);
  event->set_num_recipients(recipients);
  event->set_num_attachments(static_cast<int32_t>(items.size()));
  event->set_msg_id(found != messageIds_.end() ? found->second : 0);
  for (int32_t id : refs) event->add_id_refs(id);
  ++eventCount_;
}

// ---- Items ----

void UserActivityStatsLog::LogItemEvent(const std::shared_ptr<ContentItem>& item,
                                        ItemEventType type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (item == nullptr) return;
  // The event is recorded before the shown and hovered state changes. That state is kept whatever
  // the setting says, since LogAllItemsHidden needs it to close what is still open.
  RecordItemEvent(item, type);
  switch (type) {
    case UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail:
      shownItems_.insert(item);
      RecordUniqueShow(item);
      break;
    case UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail:
      shownItems_.erase(item);
      break;
    case UserActivityLog_ItemEvent_ItemEventType_kItemMouseIn:
      hoveredItem_ = item;
      break;
    case UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut:
      hoveredItem_ = nullptr;
      break;
    default:
      break;
  }
}

void UserActivityStatsLog::LogAllItemsHidden() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Calls RecordItemEvent and not LogItemEvent, which would erase from shownItems_ while this loop
  // walks through it. The set is emptied in one step at the end.
  for (const std::shared_ptr<ContentItem>& item : shownItems_) {
    RecordItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail);
  }
  if (hoveredItem_ != nullptr) {
    RecordItemEvent(hoveredItem_, UserActivityLog_ItemEvent_ItemEventType_kItemMouseOut);
    hoveredItem_ = nullptr;
  }
  shownItems_.clear();
}

void UserActivityStatsLog::CountSummary(ItemEventType type, const ContentItem& item) {
  // A new key starts at 0, so three shows of PNG content items make one entry with count 3. The
  // key holds no address or guid, so single items cannot be told apart in it. eventCount_ rises
  // only when the entry is flushed.
  ++summaries_[{type, RoleOf(item), ClassifyMimeType(item.GetPrimaryContent().type)}];
}

void UserActivityStatsLog::RecordItemEvent(const std::shared_ptr<ContentItem>& item,
                                           ItemEventType type) {
  switch (ItemSetting(*item)) {
    case kLogEverything: {
      // Must precede the lookup below: without an introduction the map would invent id 0 for the
      // item.
      LogItemIntro(item);
      UserActivityLog_ItemEvent* event = log_.add_item_events();
      event->set_timestamp(GetUnixTimeMs());
      event->set_id_ref(itemIds_[ItemKey(item)]);
      event->set_type(type);
      ++eventCount_;
      break;
    }
    case kLogAnonymized:
      CountSummary(type, *item);
      break;
    default:
      break;
  }
}

void UserActivityStatsLog::RecordUniqueShow(const std::shared_ptr<ContentItem>& item) {
  if (item == nullptr) return;
  const LogSetting setting = ItemSetting(*item);
  // Leaves before the item is noted as shown, so a show that is not logged does not use up its one
  // unique show.
  if (setting == kLogNothing) return;
  // The insertion fails for an item already noted, which ends the method on every later show until
  // Reset empties the map.
  if (!uniqueShown_.emplace(ItemKey(item), 1).second) return;
  if (setting == kLogAnonymized) {
    CountSummary(UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnailUnique, *item);
  } else if (setting == kLogEverything) {
    LogItemIntro(item);
    UserActivityLog_ItemEvent* event = log_.add_item_events();
    event->set_timestamp(GetUnixTimeMs());
    event->set_id_ref(itemIds_[ItemKey(item)]);
    event->set_type(UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnailUnique);
    ++eventCount_;
  }
}

// Gives an item its id and writes its description once per record. Null means that nothing was
// added, either because the item may not be logged in full or because it is already introduced;
// GetItemRef checks the setting itself for that reason.
UserActivityLog_ItemIntro* UserActivityStatsLog::MakeIntro(
    const std::shared_ptr<ContentItem>& item) {
  if (item == nullptr || ItemSetting(*item) != kLogEverything) return nullptr;
  if (itemIds_.count(ItemKey(item)) != 0) return nullptr;
  const int32_t id = nextItemId_++;
  itemIds_[ItemKey(item)] = id;
  const MediaResource content = item->GetPrimaryContent();
  UserActivityLog_ItemIntro* intro = log_.add_item_intro_events();
  intro->set_id(id);
  intro->set_role(RoleOf(*item));
  intro->set_uti(Utf16ToUtf8(ClassifyMimeType(content.type)));
  intro->set_content_uri(Utf16ToUtf8(content.url));
  intro->set_link_uri(Utf16ToUtf8(item->link_));
  intro->set_guid(Utf16ToUtf8(item->guid_));
  ++eventCount_;
  return intro;
}

void UserActivityStatsLog::LogItemIntro(const std::shared_ptr<ContentItem>& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (MakeIntro(item) != nullptr) ++eventCount_;
}

void UserActivityStatsLog::IntroduceItem(const std::shared_ptr<ContentItem>& item, int row,
                                         int column) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Row and column are stored only with a new introduction. If another event introduced the item
  // earlier, the position is not recorded, so this call belongs before the item's other events.
  if (UserActivityLog_ItemIntro* intro = MakeIntro(item)) {
    intro->set_row(row);
    intro->set_column(column);
    ++eventCount_;
  }
}

// Introduces the item if needed, so that a returned id has its description in the same record. A
// result of -1 with `found` false means that the item must not be referred to.
int32_t UserActivityStatsLog::GetItemRef(const std::shared_ptr<ContentItem>& item, bool* found) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (found != nullptr) *found = false;
  if (item == nullptr || ItemSetting(*item) != kLogEverything) return -1;
  LogItemIntro(item);
  if (found != nullptr) *found = true;
  return itemIds_[ItemKey(item)];
}

void UserActivityStatsLog::FlushItemSummaries() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // One time for the whole batch: the counts describe the span up to now and not single moments.
  const int64_t now = GetUnixTimeMs();
  for (const auto& [key, count] : summaries_) {
    UserActivityLog_ItemEventSummary* summary = log_.add_item_event_summaries();
    summary->set_timestamp(now);
    summary->set_type(key.type);
    summary->set_role(key.role);
    summary->set_uti(Utf16ToUtf8(key.mimeClass));
    summary->set_count(count);
    ++eventCount_;
  }
  // Keeps the same counts from being reported again by the next flush.
  summaries_.clear();
}

// ---- Image hosts ----

UserActivityLog_ServiceMonitoringEvent* UserActivityStatsLog::HostRecord(const string16& host,
                                                                         ItemRole role) {
  // The setting of the role is checked at each call, yet the record is keyed by the host alone.
  // Ads and content from the same host therefore share one record and its averages.
  FargroveFeedConfig* config = controller_ != nullptr ? controller_->GetFeedConfig() : nullptr;
  const LogSetting setting =
      config != nullptr ? config->GetItemLogSetting(RoleOf(role)) : kLogAnonymized;
  if (setting == kLogNothing) return nullptr;
  auto found = hostEvents_.find(host);
  if (found != hostEvents_.end()) return found->second;
  UserActivityLog_ServiceMonitoringEvent* record = log_.add_service_monitoring_events();
  record->set_external_host_name(Utf16ToUtf8(host));
  record->set_num_timeouts(0);
  record->set_num_success_responses(0);
  record->set_num_error_responses(0);
  record->set_avg_success_latency_milliseconds(0);
  record->set_num_no_network_failures(0);
  // Valid until Reset clears log_; adding more records does not move this one.
  hostEvents_[host] = record;
  return record;
}

void UserActivityStatsLog::RecordHostError(const string16& host, ItemRole role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UserActivityLog_ServiceMonitoringEvent* record = HostRecord(host, role);
  if (record == nullptr) return;
  // An error while the service cannot be reached is put down to the network and not to the image
  // host.
  if (IsServiceReachable()) {
    record->set_num_error_responses(record->num_error_responses() + 1);
  } else {
    record->set_num_no_network_failures(record->num_no_network_failures() + 1);
  }
  ++eventCount_;
}

void UserActivityStatsLog::RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms,
                                             ItemRole role) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UserActivityLog_ServiceMonitoringEvent* record = HostRecord(host, role);
  if (record == nullptr) return;
  // The old count serves both averages and is raised last. With n = 3, an average of 200 and a
  // fetch of 400 ms the new average is (400 + 600) / 4 = 250; fractions are cut off. Fetch and
  // wait times are averaged separately by the same rule.
  const int64_t n = record->num_success_responses();
  record->set_avg_success_latency_milliseconds(
      static_cast<int32_t>((fetch_ms + n * record->avg_success_latency_milliseconds()) / (n + 1)));
  record->set_avg_success_queued_milliseconds(
      static_cast<int32_t>((wait_ms + n * record->avg_success_queued_milliseconds()) / (n + 1)));
  record->set_num_success_responses(static_cast<int32_t>(n + 1));
  ++eventCount_;
}

}  // namespace tesselo
