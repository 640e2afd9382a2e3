// The base of every feed: one list of media items that the wall shows.
#ifndef VISTRAMA_CORE_FEEDS_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_CONTENT_FEED_H_

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/feeds/index_range.h"
#include "core/feeds/javascript_property_group.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;
class ContentItemUIDelegate;
// The usage log's feed origin, from the service schema
// ("common/proto/FargroveInterface.pb.h").
enum UserActivityLog_StartFeedEvent_FeedOrigin : int;

using ContentFeedPtr = std::shared_ptr<ContentFeed>;
using FeedOrigin = UserActivityLog_StartFeedEvent_FeedOrigin;

// The kind of source a feed's items come from; written into feed queries as
// "cs".
using ContentSources = int32_t;
enum : ContentSources {
  kContentSourceRss = 11,
  kContentSourcePlain = 12,
  kContentSourceLocalFolder = 21,
  kContentSourceAttachment = 30,
  kContentSourceNone = 31,
  kContentSourceQuickRules = 32,
  kContentSourceIPhoto = 33,
  kContentSourceJavaScript = 35,
};

extern const char16 kFeedUrlKey[];         // "com.vistrama.feed.url"
extern const char16 kFeedFavoriteKey[];    // "com.vistrama.feed.favoritefeed"
extern const char16 kFeedNavBarIconKey[];  // "com.vistrama.nav-bar.icon"
extern const char16 kFeedNavBarTextKey[];  // "com.vistrama.nav-bar.text"
// The URI prefix of script feeds: "jsfeed:".
extern const char16 kJsFeedPrefix[];

// The usage-log origin of a source value (kOriginScraper for values outside
// the known table).
FeedOrigin OriginForSource(ContentSources source);

// Decimal text of an unsigned 64-bit value; 0 for empty or non-numeric text.
uint64_t StringToUInt64(const string16& text);
// Decimal text; the empty text for 0.
string16 UInt64ToString(uint64_t value);

// Why a feed that loaded nothing has nothing to show, as its first page's
// fetch and parse ended.
struct FeedLoadError {
  enum Kind {
    kNone = 0,          // loaded, or nothing known
    kNoConnection = 1,  // the fetch ended without a status: refused,
                        // unreachable, name not found, TLS failure, timeout
    kHttpStatus = 2,    // the server answered with an error status
    kNotAFeed = 3,      // the answer is another kind of document, or no document
    kNoItems = 4,       // a feed (or folder) without items to show
  };
  Kind kind = kNone;
  uint32_t httpStatus = 0;  // the status for kHttpStatus
};

// Held by shared pointer and initialized before items are added (items keep a
// weak pointer to it). Main thread only, except SetFeedData and GetFeedData,
// which take the process-wide feed-data mutex.
//
// From Initialize until it is destroyed the feed is listed in a process-wide
// registry, so that the object store can mark every live feed of an address.
//
// The property group methods go to an inner group; its changes are re-emitted
// on this group's propertyChanged_ with the inner group as sender.
class ContentFeed : public PropertyGroup,
                    public std::enable_shared_from_this<ContentFeed>,
                    public sigslot::has_slots<> {
 public:
  static constexpr uint64_t kMaxItems = 10000;

  // A plain feed without URL, empty and complete. Feeds of the other kinds
  // come from content_feed_factory.h.
  static ContentFeedPtr CreateEmpty();

  ContentFeed(ContentSources source, const string16& url);
  ~ContentFeed() override;

  // PropertyGroup, forwarded to the inner group. Set of mode 0
  // "com.vistrama.feed.favoritefeed" = "true" asks the UI delegate first and
  // is dropped when it refuses.
  bool GetAll(PropertyList* out) override;
  bool Get(const string16& key, string16* value) override;
  void Set(const string16& key, const string16& value, ChangeMode mode) override;
  void Remove(const string16& key, ChangeMode mode) override;
  void InvokeMethod(MethodInvocation* invocation) override;

  // Asks for the items of `range`; the base has nothing to load.
  virtual void LoadRange(const IndexRange& range) {}
  // A document loader that still held this feed is gone.
  virtual void ResumeLoading() {}
  // Items asked for are still on their way (a fetch, its delay timer, a
  // folder listing). The base loads nothing.
  virtual bool IsLoading() const { return false; }
  // A document the page handler already fetched; paging feeds take it as
  // their first page.
  virtual void OnDocumentLoaded(const DomDocumentPtr& document, const string16& url) {}
  // Makes the feed item and reads the favourite flag.
  virtual void Initialize();
  // Empties the item list and the GUID index.
  virtual void ClearItems();

  void SetUrl(const string16& url);
  const string16& GetUrl() const { return url_; }
  // The URL, with "jsfeed:" in front for script feeds.
  string16 GetUri() const;
  // The query that names the feed (and a page of it) in feed queries and item
  // URLs: "lt"/"lu" for a feed of a layout, else "url" and (except for script
  // feeds) "cs". Keeps the answer in specQuery_.
  string16 GetSpecQuery(const string16& page_url);
  string16 GetDisplayTitle() const;
  void SetNavBarIcon(const string16& url);
  void SetNavBarText(const string16& text);
  static string16 GetStaticImageUrl(const std::string& name);
  // True for the "photo unavailable" placeholder image of the photo hosts.
  static bool IsUnavailablePhotoUrl(const string16& url);

  // Null items and items past kMaxItems are dropped; true when added. An item
  // without a page URL gets `page_url`; its Media RSS text is cached. Ranges
  // are the caller's to keep.
  bool AddItem(const ContentItemPtr& item, const string16& page_url, bool append);
  // Keeps the batch's order in front of (prepend) or after the items. Returns
  // how many were added.
  size_t AddItems(const std::vector<ContentItemPtr>& items, const string16& page_url, bool append);
  ContentItemPtr GetPreviousItem(const ContentItemPtr& item) const;
  ContentItemPtr GetNextItem(const ContentItemPtr& item) const;
  ContentItemPtr FindItemById(const string16& guid) const;
  // The feed holds all its items: loaded range and bounds {0, count}.
  void SetCompleteRange();

  // Takes ownership of `group`; the current properties are copied into it
  // with mode 2.
  void ReplacePropertyGroup(PropertyGroup* group);
  // The script-facing wrapper of the inner group, when it is a script-facing
  // group; items with a script property handler take it as their parent.
  JavaScriptPropertyGroupWrapperPtr GetPropertyWrapper() const;

  // Registry operations, main thread (the registry has a lock of its own only
  // because a feed may die elsewhere). Appends every live initialized feed
  // whose GetUri is `uri`.
  static void FindLiveFeeds(const string16& uri, std::vector<ContentFeedPtr>* out);
  // Straight to the inner group of every live match, mode 1: the store puts
  // the mark back in line with the server, which must not come back to it as
  // the user's wish.
  static void SetPropertyOnMatching(const string16& uri, const string16& key,
                                    const string16& value);
  static void RemovePropertyOnMatching(const string16& uri, const string16& key);
  // From every live feed, as the engine's own change (at logout: the stars).
  static void RemovePropertyFromAll(const string16& key);

  // Any thread. The node is shared, not copied.
  void SetFeedData(const DomNodePtr& node);
  // Any thread. A deep copy, or null.
  DomNodePtr GetFeedData() const;

  ContentSources source() const { return source_; }
  FeedOrigin origin() const { return origin_; }
  bool initialized() const { return initialized_; }
  const std::vector<ContentItemPtr>& items() const { return items_; }
  const IndexRange& loadedRange() const { return loadedRange_; }
  const IndexRange& bounds() const { return bounds_; }
  const IndexRange& requestedRange() const { return requestedRange_; }
  const ContentItemPtr& feedItem() const { return feedItem_; }
  // Set when the first page (or the folder listing) has ended with nothing;
  // kNone otherwise.
  const FeedLoadError& load_error() const { return loadError_; }

  // The items or ranges changed.
  sigslot::signal1<const ContentFeedPtr&> feedUpdated_;

  string16 title_;
  string16 webLink_;
  string16 searchQuery_;
  string16 searchProvider_;
  std::pair<string16, string16> layoutRef_;  // (layout name, layout URI)
  // Not owned; set while the feed is the wall's current feed.
  ContentItemUIDelegate* uiDelegate_ = nullptr;

 protected:
  void OnPropertyChanged(PropertyGroup* group, const string16& key, const string16* value,
                         ChangeMode mode);

  string16 url_;
  std::vector<ContentItemPtr> items_;
  std::map<string16, ContentItemPtr> itemsByGuid_;
  std::unique_ptr<PropertyGroup> properties_;
  ContentItemPtr feedItem_;
  const ContentSources source_;
  IndexRange loadedRange_;
  IndexRange bounds_{INT32_MIN, INT32_MAX};
  IndexRange requestedRange_;
  const FeedOrigin origin_;
  uint64_t maxItems_ = kMaxItems;
  bool initialized_ = false;
  string16 specQuery_;
  FeedLoadError loadError_;

 private:
  DomNodePtr feedData_;  // guarded by the feed-data mutex
  bool listed_ = false;  // in the registry
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_CONTENT_FEED_H_
