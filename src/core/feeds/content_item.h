// One entry of a feed: a photo, a video or a page shown as one wall cell.
#ifndef VISTRAMA_CORE_FEEDS_CONTENT_ITEM_H_
#define VISTRAMA_CORE_FEEDS_CONTENT_ITEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/utf8_text.h"

namespace tesselo {

class ContentFeed;
class ContentItem;

using ContentItemPtr = std::shared_ptr<ContentItem>;

// Property keys and names shared with the other subsystems.
extern const char16 kItemFavoriteKey[];      // "com.vistrama.favorite"
extern const char16 kItemIdKey[];            // "com.vistrama.id"
extern const char16 kItemXmlKey[];           // "com.vistrama.xml"
extern const char16 kItemStateKey[];         // "com.vistrama.state"
extern const char16 kItemXmlOverrideKey[];   // "com.vistrama.xml-override"
extern const char16 kShareItemMethod[];      // "share-item"
extern const char16 kContentItemDragType[];  // "com.tesselo.contentitem"

// One media:thumbnail or media:content entry. Sizes are pixels, -1 when the
// feed gave none.
struct MediaResource {
  string16 url;
  string16 referer;
  string16 type;
  int32_t width = -1;
  int32_t height = -1;
};

// Always held by shared pointer; knows its feed only weakly. Fields are filled
// by the parsers (possibly on a loader thread) before the item is shared; all
// property access is on the main thread.
//
// Properties are made on first access. From then on the item is listed in a
// process-wide registry under (GUID, link) until it is destroyed, so that the
// object store can mark every live copy of an item.
class ContentItem : public PropertyGroup,
                    public std::enable_shared_from_this<ContentItem>,
                    public sigslot::has_slots<> {
 public:
  explicit ContentItem(const std::weak_ptr<ContentFeed>& feed);
  ~ContentItem() override;

  // The base answer: false, nothing listed.
  bool GetAll(PropertyList* out) override;
  bool Get(const string16& key, string16* value) override;
  // Mode 0 "com.vistrama.favorite" = "true" asks the feed's UI delegate first;
  // "com.vistrama.xml" is never stored through the item.
  void Set(const string16& key, const string16& value, ChangeMode mode) override;
  // Removing "com.vistrama.xml" is refused.
  void Remove(const string16& key, ChangeMode mode) override;
  // "share-item" sends the item through the feed's UI delegate.
  void InvokeMethod(MethodInvocation* invocation) override;

  // Creates the inner property group once.
  void EnsureProperties();

  // The Media RSS text of the item (UTF-8 built, returned as UTF-16). The two
  // extra texts are written as they stand.
  string16 ToMediaRss(const string16& extra_attributes, const string16& extra_inner) const;
  MediaResource GetPrimaryContent() const;
  // The URLs of the item's thumbnails; without any, the URL of its first
  // content that is a picture (the contents' order puts the best first), so
  // that an item with only its pictures still has one to show. Empty when
  // it has neither.
  std::vector<string16> GetThumbnailUrls() const;
  // The first content whose type is a picture (empty or "image/..."); null
  // when there is none.
  const MediaResource* GetFirstImageContent() const;
  // Empty when the feed is gone; else the feed's query for the item's
  // page, with "&guid=" and the escaped GUID when asked.
  string16 GetItemUrl(bool append_guid) const;
  // A detached copy: no feed, no properties, no property handler.
  ContentItemPtr Clone() const;
  std::shared_ptr<ContentFeed> GetFeed() const { return feed_.lock(); }

  // Registry operations. Any thread; none of them holds the registry lock
  // while it touches an item, so a slot may reach other items freely.
  static void FindLiveItems(const string16& guid, const string16& link,
                            std::vector<ContentItemPtr>* out);
  // Straight to the inner group of every live match, mode 1 (no favourite
  // action).
  static void SetPropertyOnMatching(const string16& guid, const string16& link, const string16& key,
                                    const string16& value);
  static void RemovePropertyOnMatching(const string16& guid, const string16& link,
                                       const string16& key);
  // Item's own Remove with mode 2 on every live registered item.
  static void RemovePropertyFromAll(const string16& key);

  std::weak_ptr<ContentFeed> feed_;
  string16 title_;
  string16 description_;
  string16 link_;
  std::vector<MediaResource> thumbnails_;
  std::vector<MediaResource> contents_;  // the first is the primary media
  string16 guid_;
  string16 stylesheetUrl_;
  // Markup, kept as UTF-8: it is read only when a layout or a property of the
  // item asks for it.
  Utf8Text mediaRssXml_;
  string16 pageUrl_;
  string16 propertyHandler_;
  bool canSend_ = true;
  bool canFavorite_ = true;
  int32_t kind_ = 0;  // 0 ordinary, 1 advertisement

 private:
  using RegistryKey = std::pair<string16, string16>;
  using Registry = std::multimap<RegistryKey, std::weak_ptr<ContentItem>>;

  void OnPropertyChanged(PropertyGroup* group, const string16& key, const string16* value,
                         ChangeMode mode);
  // The group, made on first use, starts with the id, the favourite mark and
  // the xml only, unless a script answers for it: reading or removing any
  // other key before then needs no group (layouts read many such keys of
  // every item the wall loads).
  bool IsOutsideUnmadeGroup(const string16& key) const;

  std::unique_ptr<PropertyGroup> properties_;
  Registry::iterator registryEntry_;
  bool propertiesCreated_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_CONTENT_ITEM_H_
