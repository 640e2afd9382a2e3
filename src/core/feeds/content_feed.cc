/*
 * Keeps a feed's ordered items with an index by guid, its properties and a process-wide registry
 * of live feeds. A feed is made in two steps: the constructor, then Initialize on an object held
 * by a shared_ptr, which lists it and marks a stored favourite. Changes in the property group come
 * back through its signal to OnPropertyChanged and go on to the feed's own listeners; the change
 * mode decides whether the favourites delegate takes part.
 */
#include "core/feeds/content_feed.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/collection_lookup.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

const char16 kFeedUrlKey[] = u"com.vistrama.feed.url";
const char16 kFeedFavoriteKey[] = u"com.vistrama.feed.favoritefeed";
const char16 kFeedNavBarIconKey[] = u"com.vistrama.nav-bar.icon";
const char16 kFeedNavBarTextKey[] = u"com.vistrama.nav-bar.text";
const char16 kJsFeedPrefix[] = u"jsfeed:";

namespace {

const char16 kTitleSeparator[] = u" \u00BB ";

// Settings of the build: the static-content host's image folder and the site
// names of the photo hosts whose "photo unavailable" image is refused.
const char kStaticImageFolder[] = "http://static.vistrama.com/static/images/";
const char16* const kUnavailablePhotoSites[] = {u"photoshare", u"photoshareimg"};

// Guards feedData_ of every feed; made at load time, never destroyed.
std::mutex& FeedDataMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
[[maybe_unused]] std::mutex& g_feed_data_mutex_at_load = FeedDataMutex();

// The live feeds, by address of the object. Its mutex guards the map only: no
// feed is touched, and no reference taken under it dropped, while it is held
// (a last reference would run the destructor, which takes it again).
struct FeedRegistry {
  std::mutex mutex;
  std::map<const ContentFeed*, std::weak_ptr<ContentFeed>> entries;
};

// Made when the library is loaded and never destroyed: feeds may die late.
FeedRegistry& TheFeedRegistry() {
  static FeedRegistry* registry = new FeedRegistry;
  return *registry;
}
[[maybe_unused]] FeedRegistry& g_feed_registry_at_load = TheFeedRegistry();

}  // namespace

// A source number without a case here counts as scraped, so a new source of another origin needs
// its own case.
FeedOrigin OriginForSource(ContentSources source) {
  switch (source) {
    case 11:
    case 12:
    case 16:
    case 22:
    case 30:
      return UserActivityLog_StartFeedEvent_FeedOrigin_kOriginMediaRss;
    case 32:
      return UserActivityLog_StartFeedEvent_FeedOrigin_kOriginVistramaQuick;
    case 21:
    case 33:
      return UserActivityLog_StartFeedEvent_FeedOrigin_kOriginLocal;
    default:
      return UserActivityLog_StartFeedEvent_FeedOrigin_kOriginScraper;
  }
}

// Zero also means failure: empty text, a non-digit or a value past 64 bits. Twenty digits are the
// length of the largest value, 18446744073709551615.
uint64_t StringToUInt64(const string16& text) {
  if (text.empty() || text.size() > 20) return 0;
  uint64_t value = 0;
  for (char16 unit : text) {
    if (unit < u'0' || unit > u'9') return 0;
    const uint64_t digit = unit - u'0';
    // Tests before multiplying, as the product would wrap unnoticed. After 1844674407370955161 a
    // digit 5 passes, since (max - 5) / 10 is that same number; a digit 6 makes the limit one less
    // and gives 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

string16 UInt64ToString(uint64_t value) {
  // Zero becomes empty text, which StringToUInt64 reads back as 0.
  return value == 0 ? string16() : Utf8ToUtf16(std::to_string(value));
}

ContentFeedPtr ContentFeed::CreateEmpty() {
  auto feed = std::make_shared<ContentFeed>(kContentSourcePlain, string16());
  feed->Initialize();
  feed->SetCompleteRange();
  return feed;
}

ContentFeed::ContentFeed(ContentSources source, const string16& url)
    : properties_(std::make_unique<JavaScriptPropertyGroup>(string16(), nullptr)),
      source_(source),
      origin_(OriginForSource(source)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  properties_->propertyChanged_.connect(this, &ContentFeed::OnPropertyChanged);
  SetUrl(url);
}

ContentFeed::~ContentFeed() {
  // Erased by address, because a later feed may be made at the same one and emplace in Initialize
  // wouldn't replace a stale entry.
  if (listed_) {
    FeedRegistry& registry = TheFeedRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.erase(this);
  }
  SetFeedData(nullptr);
  itemsByGuid_.clear();
  items_.clear();
}

bool ContentFeed::GetAll(PropertyList* out) { return properties_->GetAll(out); }

bool ContentFeed::Get(const string16& key, string16* value) { return properties_->Get(key, value); }

void ContentFeed::Set(const string16& key, const string16& value, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A favourite mark from outside needs the delegate's consent first; when it refuses, or no
  // shared_ptr holds the feed, the property stays as it was. Without a delegate the value is set
  // directly.
  if (mode == kChangeExternal && key == kFeedFavoriteKey && value == u"true" && uiDelegate_) {
    ContentFeedPtr self = weak_from_this().lock();
    if (!self || !uiDelegate_->RequestFavoriteFeed(self)) return;
  }
  properties_->Set(key, value, mode);
}

void ContentFeed::Remove(const string16& key, ChangeMode mode) { properties_->Remove(key, mode); }

void ContentFeed::InvokeMethod(MethodInvocation* invocation) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  properties_->InvokeMethod(invocation);
}

void ContentFeed::OnPropertyChanged(PropertyGroup* group, const string16& key,
                                    const string16* value, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only external changes are passed to the delegate, so the mark Initialize copies from the
  // stored collection isn't sent back to it. A removed property (null) and any value but "true"
  // both count as taking the favourite away.
  if (mode == kChangeExternal && key == kFeedFavoriteKey && uiDelegate_) {
    if (ContentFeedPtr self = weak_from_this().lock()) {
      if (value && *value == u"true") {
        uiDelegate_->AddFeedToFavorites(self);
      } else {
        uiDelegate_->RemoveFeedFromFavorites(self);
      }
    }
  }
  propertyChanged_.emit(group, key, value, mode);
}

void ContentFeed::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  feedItem_ = std::make_shared<ContentItem>(weak_from_this());
  CollectionLookup* collections = CollectionLookup::Get();
  ContentFeedPtr self = weak_from_this().lock();
  if (self && !listed_) {
    FeedRegistry& registry = TheFeedRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.emplace(this, self);
    listed_ = true;
  }
  if (collections && self && collections->FindFeed(self, false) != 0) {
    Set(kFeedFavoriteKey, u"true", kChangeInitialize);
  }
  initialized_ = true;
}

namespace {

// Every live listed feed, collected before any is used: the registry's lock
// must be gone before a reference is dropped.
std::vector<ContentFeedPtr> LiveFeeds() {
  std::vector<ContentFeedPtr> live;
  FeedRegistry& registry = TheFeedRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& [key, weak] : registry.entries) {
    // A failed lock means a feed on its way out that hasn't erased its entry yet. The move leaves
    // the loop's own pointer empty, so no reference is dropped under the mutex.
    if (ContentFeedPtr feed = weak.lock()) live.push_back(std::move(feed));
  }
  return live;
}

}  // namespace

void ContentFeed::FindLiveFeeds(const string16& uri, std::vector<ContentFeedPtr>* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Compared now, not when listed: a feed's URL may change after Initialize.
  for (ContentFeedPtr& feed : LiveFeeds()) {
    if (feed->GetUri() == uri) out->push_back(std::move(feed));
  }
}

void ContentFeed::SetPropertyOnMatching(const string16& uri, const string16& key,
                                        const string16& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<ContentFeedPtr> feeds;
  FindLiveFeeds(uri, &feeds);
  // Goes to the group directly; with kChangeInitialize the delegate isn't asked. The feeds were
  // collected beforehand, so a listener may create or drop feeds meanwhile.
  for (const ContentFeedPtr& feed : feeds) feed->properties_->Set(key, value, kChangeInitialize);
}

void ContentFeed::RemovePropertyOnMatching(const string16& uri, const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<ContentFeedPtr> feeds;
  FindLiveFeeds(uri, &feeds);
  for (const ContentFeedPtr& feed : feeds) feed->properties_->Remove(key, kChangeInitialize);
}

void ContentFeed::RemovePropertyFromAll(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const ContentFeedPtr& feed : LiveFeeds()) feed->Remove(key, kChangeInternal);
}

void ContentFeed::ClearItems() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // loadedRange_ and bounds_ keep their old values, so a caller such as Rebuild follows with
  // SetCompleteRange.
  items_.clear();
  itemsByGuid_.clear();
}

void ContentFeed::SetUrl(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  url_ = url;
  Set(kFeedUrlKey, url, kChangeInternal);
}

string16 ContentFeed::GetUri() const {
  if (source_ == kContentSourceJavaScript) return EnsurePrefix(url_, kJsFeedPrefix);
  return url_;
}

string16 ContentFeed::GetSpecQuery(const string16& page_url) {
  const string16& url = page_url.empty() ? url_ : page_url;
  std::map<string16, string16> parameters;
  // A layout reference wins over the URL, but needs both of its parts. Source 30 with URL 42 gives
  // cs=30 and url=42; a script feed is told apart by its prefix and sends no cs. With neither
  // layout nor URL the query has no parameters.
  if (!layoutRef_.first.empty() && !layoutRef_.second.empty()) {
    parameters[u"lt"] = layoutRef_.first;
    parameters[u"lu"] = layoutRef_.second;
  } else if (!url.empty()) {
    if (source_ == kContentSourceJavaScript) {
      parameters[u"url"] = EnsurePrefix(url, kJsFeedPrefix);
    } else {
      parameters[u"url"] = url;
      parameters[u"cs"] = Utf8ToUtf16(std::to_string(source_));
    }
  }
  ParsedUrl query;
  query.SetQueryParameters(parameters);
  specQuery_ = query.query;
  return specQuery_;
}

string16 ContentFeed::GetDisplayTitle() const {
  // Layout name "Photos", title "Cats" and search "tabby" give "Photos » Cats » tabby", with the
  // delegate's filter label before the search when there is one.
  if (!layoutRef_.first.empty()) {
    string16 title = layoutRef_.first + kTitleSeparator + title_;
    if (uiDelegate_) {
      string16 label = uiDelegate_->GetFilterMenuLabel();
      if (!label.empty()) title += kTitleSeparator + label;
    }
    if (!searchQuery_.empty()) title += kTitleSeparator + searchQuery_;
    return title;
  }
  // Without a layout, a search feed shows provider and query in place of its own title; if either
  // is missing the title is used.
  if (!searchProvider_.empty() && !searchQuery_.empty()) {
    return searchProvider_ + kTitleSeparator + searchQuery_;
  }
  return title_;
}

void ContentFeed::SetNavBarIcon(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Set(kFeedNavBarIconKey, url, kChangeInternal);
}

void ContentFeed::SetNavBarText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Set(kFeedNavBarTextKey, text, kChangeInternal);
}

string16 ContentFeed::GetStaticImageUrl(const std::string& name) {
  return Utf8ToUtf16(std::string(kStaticImageFolder) + name + ".png");
}

bool ContentFeed::IsUnavailablePhotoUrl(const string16& url) {
  const string16 site = ParsedUrl(url).GetSiteName();
  for (const char16* photo_site : kUnavailablePhotoSites) {
    // The site alone isn't enough: the URL must also contain the path of the placeholder image.
    if (EqualsIgnoreCase(site, photo_site)) {
      return ContainsIgnoreCase(url, u"images/photo_unavailable");
    }
  }
  return false;
}

bool ContentFeed::AddItem(const ContentItemPtr& item, const string16& page_url, bool append) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!item || items_.size() >= maxItems_) return false;
  if (append) {
    items_.push_back(item);
  } else {
    items_.insert(items_.begin(), item);
  }
  // With a duplicate guid both items stay in the list, but FindItemById finds the one added last.
  if (!item->guid_.empty()) itemsByGuid_[item->guid_] = item;
  if (item->pageUrl_.empty()) item->pageUrl_ = page_url;
  if (item->mediaRssXml_.empty()) item->mediaRssXml_ = item->ToMediaRss(string16(), string16());
  return true;
}

size_t ContentFeed::AddItems(const std::vector<ContentItemPtr>& items, const string16& page_url,
                             bool append) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  size_t added = 0;
  if (append) {
    for (const ContentItemPtr& item : items) added += AddItem(item, page_url, true) ? 1 : 0;
  } else {
    // Prepending runs backwards to keep the batch in order: a, b before x goes b x, then a b x.
    // With room for one item only b gets in.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      added += AddItem(*it, page_url, false) ? 1 : 0;
    }
  }
  return added;
}

ContentItemPtr ContentFeed::GetPreviousItem(const ContentItemPtr& item) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = std::find(items_.begin(), items_.end(), item);
  if (!item || it == items_.end() || it == items_.begin()) return nullptr;
  return *(it - 1);
}

ContentItemPtr ContentFeed::GetNextItem(const ContentItemPtr& item) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = std::find(items_.begin(), items_.end(), item);
  if (!item || it == items_.end() || it + 1 == items_.end()) return nullptr;
  return *(it + 1);
}

ContentItemPtr ContentFeed::FindItemById(const string16& guid) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = itemsByGuid_.find(guid);
  return it == itemsByGuid_.end() ? nullptr : it->second;
}

void ContentFeed::SetCompleteRange() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Three items give 0 to 3 for both; an empty feed gives 0 to 0 and counts as complete.
  loadedRange_ = {0, static_cast<int32_t>(items_.size())};
  bounds_ = loadedRange_;
}

void ContentFeed::ReplacePropertyGroup(PropertyGroup* group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Giving the current group again has to stop here: reset() with the pointer already held would
  // delete the group in use.
  if (!group || group == properties_.get()) return;
  PropertyList current;
  properties_->GetAll(&current);
  for (const auto& [key, value] : current) group->Set(key, value, kChangeInternal);
  // Takes ownership and deletes the old group. Copying came before connect, so OnPropertyChanged
  // hears nothing of the copied values.
  properties_.reset(group);
  properties_->propertyChanged_.connect(this, &ContentFeed::OnPropertyChanged);
}

JavaScriptPropertyGroupWrapperPtr ContentFeed::GetPropertyWrapper() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto* group = dynamic_cast<JavaScriptPropertyGroup*>(properties_.get());
  return group ? group->wrapper() : nullptr;
}

void ContentFeed::SetFeedData(const DomNodePtr& node) {
  // Declared before the lock, so destroyed after it: the old node's destructor runs outside the
  // mutex.
  DomNodePtr old;
  std::lock_guard<std::mutex> lock(FeedDataMutex());
  old.swap(feedData_);
  feedData_ = node;
}

DomNodePtr ContentFeed::GetFeedData() const {
  std::lock_guard<std::mutex> lock(FeedDataMutex());
  // A deep copy made under the mutex, so the caller can use it while SetFeedData replaces the
  // original.
  return feedData_ ? feedData_->CloneNode(true) : nullptr;
}

}  // namespace tesselo
