/*
 * Gives a media item its properties, its Media RSS text and its item URL, and finds live items by
 * GUID and link. The inner property group is made at first need by EnsureProperties, which also
 * lists the item in the process-wide registry. Changes in that group come back through
 * OnPropertyChanged, which tells the feed's UI delegate about the user's favourite changes and
 * then re-emits them. The static operations collect items from the registry and change their
 * properties once the lock is released. The feed is held weakly, so code that needs it locks the
 * pointer first and copes with null.
 */
#include "core/feeds/content_item.h"

#include <mutex>
#include <string>

#include "core/feeds/collection_lookup.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_item_ui_delegate.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/foundation/xml_escape.h"

// The registry maps (GUID, link) to the items whose properties exist. Its
// mutex guards the map only: no item property is set or removed, and no
// signal emitted, while it is held, and no item reference taken under it is
// dropped under it (a last reference would run the destructor, which takes
// the mutex again).

namespace tesselo {

const char16 kItemFavoriteKey[] = u"com.vistrama.favorite";
const char16 kItemIdKey[] = u"com.vistrama.id";
const char16 kItemXmlKey[] = u"com.vistrama.xml";
const char16 kItemStateKey[] = u"com.vistrama.state";
const char16 kItemXmlOverrideKey[] = u"com.vistrama.xml-override";
const char16 kShareItemMethod[] = u"share-item";
const char16 kContentItemDragType[] = u"com.tesselo.contentitem";

namespace {

const char kMediaRssNamespace[] = "http://search.yahoo.com/mrss/";
const char kAtomNamespace[] = "http://www.w3.org/2005/Atom";

// A multimap, because several live items can share one GUID and link, for example the same entry
// shown by two feeds. The weak pointers keep the registry from prolonging an item's life.
struct ItemRegistry {
  std::mutex mutex;
  std::multimap<std::pair<string16, string16>, std::weak_ptr<ContentItem>> entries;
};

// Made when the library is loaded and never destroyed: items may die late.
ItemRegistry& TheItemRegistry() {
  static ItemRegistry* registry = new ItemRegistry;
  return *registry;
}
[[maybe_unused]] ItemRegistry& g_registry_at_load = TheItemRegistry();

void AppendAttribute(std::string* out, const char* name, const std::string& value) {
  out->append(" ").append(name).append("=\"").append(value).append("\"");
}

void AppendMedia(std::string* out, const char* element, const MediaResource& media) {
  out->append("<").append(element);
  AppendAttribute(out, "url", XmlEscape(media.url));
  // A size is written only when both sides are known: 640 by 0 gives neither attribute.
  if (media.width != 0 && media.height != 0) {
    AppendAttribute(out, "width", std::to_string(media.width));
    AppendAttribute(out, "height", std::to_string(media.height));
  }
  if (!media.type.empty()) AppendAttribute(out, "type", XmlEscape(media.type));
  out->append("/>\n");
}

}  // namespace

ContentItem::ContentItem(const std::weak_ptr<ContentFeed>& feed) : feed_(feed) {}

// The stored iterator removes this item's own entry even when others have the same key, and it
// stays valid while other entries come and go. It is set only once propertiesCreated_ is true,
// hence the test.
ContentItem::~ContentItem() {
  if (propertiesCreated_) {
    ItemRegistry& registry = TheItemRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.erase(registryEntry_);
  }
}

// Lists the item, makes the inner group and fills in its first values, once per item. The registry
// key is the GUID and link as they are now, and the XML property is mediaRssXml_ as it is now;
// later changes to those fields reach neither, so they should be filled in before the first
// property access.
void ContentItem::EnsureProperties() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (propertiesCreated_) return;
  {
    ItemRegistry& registry = TheItemRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registryEntry_ = registry.entries.emplace(std::make_pair(guid_, link_), weak_from_this());
  }
  // Set before the values are filled in, so that a call coming back to this item meanwhile returns
  // at once instead of listing it a second time.
  propertiesCreated_ = true;
  // A script property handler of the item answers through its feed's group.
  ContentFeedPtr feed = feed_.lock();
  if (!propertyHandler_.empty() && feed) {
    properties_ =
        std::make_unique<JavaScriptPropertyGroup>(propertyHandler_, feed->GetPropertyWrapper());
  } else {
    properties_ = std::make_unique<InMemoryPropertyGroup>();
  }
  properties_->propertyChanged_.connect(this, &ContentItem::OnPropertyChanged);

  CollectionLookup* collections = CollectionLookup::Get();
  ContentItemPtr self = weak_from_this().lock();
  // A nonzero answer means the item is already in a collection, so it starts out as a favourite.
  // The initialize mode keeps OnPropertyChanged from reporting this to the delegate as a new wish.
  if (collections && self && collections->FindAttachment(self, false) != 0) {
    properties_->Set(kItemFavoriteKey, u"true", kChangeInitialize);
  }
  // These go straight to the inner group, since the item's own Set drops the XML key.
  properties_->Set(kItemIdKey, guid_, kChangeInitialize);
  properties_->Set(kItemXmlKey, mediaRssXml_, kChangeInitialize);
}

bool ContentItem::GetAll(PropertyList* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return PropertyGroup::GetAll(out);
}

// True when the group is unmade and could not hold the key anyway: without a script handler a new
// group starts with at most the id, favourite and XML keys. Get and Remove can then answer for,
// say, the state key without making a group and a registry entry.
bool ContentItem::IsOutsideUnmadeGroup(const string16& key) const {
  return !propertiesCreated_ && propertyHandler_.empty() && key != kItemIdKey &&
         key != kItemFavoriteKey && key != kItemXmlKey;
}

bool ContentItem::Get(const string16& key, string16* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsOutsideUnmadeGroup(key)) return false;
  EnsureProperties();
  return properties_->Get(key, value);
}

// An external "true" for the favourite key is put to the delegate before anything changes, so a
// refusal leaves the group untouched. Without a feed, a delegate or a shared owner of the item
// there is nobody to ask, and the value is set.
void ContentItem::Set(const string16& key, const string16& value, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureProperties();
  if (mode == kChangeExternal && key == kItemFavoriteKey && value == u"true") {
    ContentFeedPtr feed = feed_.lock();
    ContentItemPtr self = weak_from_this().lock();
    if (feed && feed->uiDelegate_ && self && !feed->uiDelegate_->RequestFavoriteItem(self)) {
      return;
    }
  }
  // The XML property is read-only from outside: it is filled from mediaRssXml_ in
  // EnsureProperties, and Remove leaves it alone as well.
  if (key == kItemXmlKey) return;
  properties_->Set(key, value, mode);
}

void ContentItem::Remove(const string16& key, ChangeMode mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsOutsideUnmadeGroup(key)) return;
  EnsureProperties();
  if (key == kItemXmlKey) return;
  properties_->Remove(key, mode);
}

void ContentItem::InvokeMethod(MethodInvocation* invocation) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureProperties();
  // The share call is answered here only when a delegate can take the item; it is then finished
  // and does not reach the inner group. Otherwise it goes to the group like any other method.
  if (invocation && invocation->name == kShareItemMethod) {
    ContentFeedPtr feed = feed_.lock();
    ContentItemPtr self = weak_from_this().lock();
    if (feed && feed->uiDelegate_ && self) {
      feed->uiDelegate_->SendItem(self);
      invocation->Finish(nullptr);
      return;
    }
  }
  properties_->InvokeMethod(invocation);
}

// Only external favourite changes go to the delegate, which keeps initial values and store updates
// from returning as the user's wish. A null value, or any text but "true", counts as taking the
// star away. Whatever the mode, the change is re-emitted with the inner group as sender.
void ContentItem::OnPropertyChanged(PropertyGroup* group, const string16& key,
                                    const string16* value, ChangeMode mode) {
  if (mode == kChangeExternal && key == kItemFavoriteKey) {
    ContentFeedPtr feed = feed_.lock();
    ContentItemPtr self = weak_from_this().lock();
    if (feed && feed->uiDelegate_ && self) {
      if (value && *value == u"true") {
        feed->uiDelegate_->AddItemToFavorites(self);
      } else {
        feed->uiDelegate_->RemoveItemFromFavorites(self);
      }
    }
  }
  propertyChanged_.emit(group, key, value, mode);
}

// Builds the text in UTF-8 and converts it once at the end. Field values are escaped, but
// extra_attributes and extra_inner are inserted as they are, so the caller must pass well-formed
// XML. The four text fields and the stylesheet link are written even when empty; the media group
// appears only when there are contents.
string16 ContentItem::ToMediaRss(const string16& extra_attributes,
                                 const string16& extra_inner) const {
  std::string out = "<item";
  AppendAttribute(&out, "xmlns:media", kMediaRssNamespace);
  AppendAttribute(&out, "xmlns:atom", kAtomNamespace);
  if (!extra_attributes.empty()) out.append(" ").append(Utf16ToUtf8(extra_attributes));
  out.append(">\n");
  const std::pair<const char*, const string16*> fields[] = {
      {"title", &title_}, {"description", &description_}, {"link", &link_}, {"guid", &guid_}};
  for (const auto& [name, value] : fields) {
    out.append("<").append(name).append(">").append(XmlEscape(*value));
    out.append("</").append(name).append(">\n");
  }
  out.append("<atom:link");
  AppendAttribute(&out, "rel", "stylesheet");
  AppendAttribute(&out, "href", XmlEscape(stylesheetUrl_));
  out.append("/>\n");
  for (const MediaResource& thumbnail : thumbnails_)
    AppendMedia(&out, "media:thumbnail", thumbnail);
  if (!contents_.empty()) {
    out.append("<media:group>\n");
    for (const MediaResource& content : contents_) AppendMedia(&out, "media:content", content);
    out.append("</media:group>\n");
  }
  out.append(Utf16ToUtf8(extra_inner)).append("\n");
  out.append("</item>\n");
  return Utf8ToUtf16(out);
}

MediaResource ContentItem::GetPrimaryContent() const {
  return contents_.empty() ? MediaResource() : contents_.front();
}

// Without thumbnails the first picture among the contents stands in, so the list can still be
// empty when there is no such picture.
std::vector<string16> ContentItem::GetThumbnailUrls() const {
  std::vector<string16> urls;
  if (thumbnails_.empty()) {
    if (const MediaResource* picture = GetFirstImageContent()) urls.push_back(picture->url);
    return urls;
  }
  urls.reserve(thumbnails_.size());
  for (const MediaResource& thumbnail : thumbnails_) urls.push_back(thumbnail.url);
  return urls;
}

// Accepts "image", "IMAGE/png" or an empty type, but not "video/mp4" or "imagemap". The result
// points into contents_, so it must not be kept past a change to that list or the end of the item.
const MediaResource* ContentItem::GetFirstImageContent() const {
  for (const MediaResource& content : contents_) {
    // The parsers give an untyped entry the type "image"; local files have
    // none.
    if (content.url.empty()) continue;
    if (content.type.empty() || EqualsIgnoreCase(content.type, u"image") ||
        StartsWithIgnoreCase(content.type, u"image/")) {
      return &content;
    }
  }
  return nullptr;
}

// Empty once the feed is gone, as the query is the feed's to give. The GUID is escaped so that an
// "&" inside it does not start another parameter.
string16 ContentItem::GetItemUrl(bool append_guid) const {
  ContentFeedPtr feed = feed_.lock();
  if (!feed) return string16();
  string16 url = feed->GetSpecQuery(pageUrl_);
  if (append_guid) url += u"&guid=" + UrlEscape(guid_);
  return url;
}

// The copy belongs to no feed, so its GetItemUrl is empty and no delegate is asked about it. The
// inner group and the registry entry are not carried over; the copy makes its own at first need,
// and its cached XML text is taken as it is.
ContentItemPtr ContentItem::Clone() const {
  auto copy = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  copy->title_ = title_;
  copy->description_ = description_;
  copy->link_ = link_;
  copy->thumbnails_ = thumbnails_;
  copy->contents_ = contents_;
  copy->guid_ = guid_;
  copy->stylesheetUrl_ = stylesheetUrl_;
  copy->mediaRssXml_ = mediaRssXml_;
  copy->pageUrl_ = pageUrl_;
  copy->canSend_ = canSend_;
  copy->canFavorite_ = canFavorite_;
  copy->kind_ = kind_;
  return copy;
}

// Appends to `out` and keeps what it already holds. The strong references keep the items alive
// while the caller works on them without the lock.
void ContentItem::FindLiveItems(const string16& guid, const string16& link,
                                std::vector<ContentItemPtr>* out) {
  // Collected into a local list first: the lock must be gone before any
  // reference is dropped.
  std::vector<ContentItemPtr> found;
  {
    ItemRegistry& registry = TheItemRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto [first, last] = registry.entries.equal_range(std::make_pair(guid, link));
    for (auto it = first; it != last; ++it) {
      // An item whose last reference has gone may still be listed until its destructor gets the
      // mutex; lock() then gives null and it is skipped.
      if (ContentItemPtr item = it->second.lock()) found.push_back(std::move(item));
    }
  }
  out->insert(out->end(), found.begin(), found.end());
}

// Writes past Set, so the delegate is not asked, and the initialize mode keeps it from being told.
// EnsureProperties lists an item and makes its group in one main-thread call, so properties_ is
// used without a null check.
void ContentItem::SetPropertyOnMatching(const string16& guid, const string16& link,
                                        const string16& key, const string16& value) {
  std::vector<ContentItemPtr> items;
  FindLiveItems(guid, link, &items);
  for (const ContentItemPtr& item : items) {
    item->properties_->Set(key, value, kChangeInitialize);
  }
}

// Items whose group is unmade are not listed and stay untouched; they take their favourite mark
// from CollectionLookup at first need.
void ContentItem::RemovePropertyOnMatching(const string16& guid, const string16& link,
                                           const string16& key) {
  std::vector<ContentItemPtr> items;
  FindLiveItems(guid, link, &items);
  for (const ContentItemPtr& item : items) item->properties_->Remove(key, kChangeInitialize);
}

void ContentItem::RemovePropertyFromAll(const string16& key) {
  std::vector<ContentItemPtr> items;
  {
    ItemRegistry& registry = TheItemRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto& [entry_key, weak] : registry.entries) {
      if (ContentItemPtr item = weak.lock()) items.push_back(std::move(item));
    }
  }
  // Runs after the lock is released, because listeners may drop or make items. Going through
  // Remove protects the XML property, and the internal mode keeps the delegate from being told of
  // each lost star.
  for (const ContentItemPtr& item : items) item->Remove(key, kChangeInternal);
}

}  // namespace tesselo
