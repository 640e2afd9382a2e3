#include "core/feeds/rss_content_feed.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "core/foundation/base64.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/html_entities.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf_lossy.h"
#include "core/foundation/xsl_transform.h"
#include "core/render/screen.h"

namespace tesselo {

const char16 kAtomNamespace[] = u"http://www.w3.org/2005/Atom";
const char16 kAtom03NamespacePrefix[] = u"http://purl.org/atom/";
const char16 kMediaRssNamespace[] = u"http://search.yahoo.com/mrss/";
const char16 kMediaRssNamespaceNoSlash[] = u"http://search.yahoo.com/mrss";
const char16 kServiceCategoryScheme[] = u"http://schemas.vistrama.com/category/2008";
const char16 kDublinCoreNamespace[] = u"http://purl.org/dc/elements/1.1/";
const char16 kDublinCoreTermsNamespace[] = u"http://purl.org/dc/terms/";
const char16 kRssUserlandNamespace[] = u"http://backend.userland.com/rss2";
const char16 kRssUserlandNamespaceNoVersion[] = u"http://backend.userland.com/rss";
const char16 kRssUserland21Namespace[] = u"http://backend.userland.com/rss2.1";
const char16 kRssHarvardNamespace[] = u"http://blogs.law.harvard.edu/tech/rss";

namespace {

// Sort keys of contents without a size, and of enclosures (always last).
constexpr int32_t kDefaultUnsizedKey = 2147483644;
constexpr int32_t kUnsizedKey = 2147483645;
constexpr int32_t kEnclosureKey = 2147483646;

struct MediaEntry {
  MediaResource resource;
  DomNodePtr node;  // null for an enclosure
};
// Sort key and entry, in document order until sorted (stably) by key.
using MediaEntries = std::vector<std::pair<int32_t, MediaEntry>>;

// Texts that every element is compared with, built once: a string16 made
// from a literal per call allocates when it is longer than seven units.
const string16& Atom03NamespacePrefix() {
  static const string16* const text = new string16(kAtom03NamespacePrefix);
  return *text;
}
const string16& MediaRssNamespace() {
  static const string16* const text = new string16(kMediaRssNamespace);
  return *text;
}
const string16& MediaGroupName() {
  static const string16* const text = new string16(u"media:group");
  return *text;
}
const string16& XmlNamespace() {
  static const string16* const text = new string16(u"http://www.w3.org/XML/1998/namespace");
  return *text;
}
const string16& LayoutNamespace() {
  static const string16* const text = new string16(kLayoutNamespaceUri);
  return *text;
}
const string16& HttpsPrefix() {
  static const string16* const text = new string16(u"https://");
  return *text;
}
const string16& FlashType() {
  static const string16* const text = new string16(u"x-shockwave-flash");
  return *text;
}

// Whether `text` is `literal`. Every element is compared with several names
// and namespaces; comparing with a bare literal would measure it each time.
template <size_t N>
bool Is(const string16& text, const char16 (&literal)[N]) {
  return text.size() == N - 1 && text.compare(0, N - 1, literal, N - 1) == 0;
}

bool IsMediaRssNamespace(const string16& ns) {
  return Is(ns, kMediaRssNamespace) || Is(ns, kMediaRssNamespaceNoSlash);
}

bool IsAtomLinkNamespace(const string16& ns) {
  return Is(ns, kAtomNamespace) || StartsWith(ns, Atom03NamespacePrefix());
}

bool IsRssNamespace(const string16& ns) {
  return ns.empty() || Is(ns, kRssUserlandNamespace) || Is(ns, kRssUserlandNamespaceNoVersion) ||
         Is(ns, kRssUserland21Namespace) || Is(ns, kRssHarvardNamespace);
}

bool IsDublinCoreNamespace(const string16& ns) {
  return Is(ns, kDublinCoreNamespace) || Is(ns, kDublinCoreTermsNamespace);
}

// Where the elements of RSS and Atom live. Other vocabularies (Dublin Core,
// iTunes, ...) reuse names such as "title" and "summary" for other things.
bool IsCoreNamespace(const string16& ns) { return IsRssNamespace(ns) || IsAtomLinkNamespace(ns); }

// An element's namespace and local name. A name whose prefix is bound to no
// namespace ("r:rss" under xmlns:r="") is read as its local part in none.
struct ElementName {
  string16 ns;
  string16 local;
};

// Reads into `name`, reusing its storage across the elements of a loop.
void ReadName(const DomNodePtr& element, ElementName* name) {
  element->GetExpandedName(&name->ns, &name->local);
  if (name->ns.empty()) {
    const size_t colon = name->local.rfind(u':');
    if (colon != string16::npos) name->local.erase(0, colon + 1);
  }
}

ElementName NameOf(const DomNodePtr& element) {
  ElementName name;
  ReadName(element, &name);
  return name;
}

// The base URL in scope inside `element`: its xml:base resolved against
// `parent_base` (the base in scope around it) and kept in `resolved`, else
// `parent_base` itself (most elements have none: nothing is copied).
const string16& ElementBase(const DomNodePtr& element, const string16& parent_base,
                            string16* resolved) {
  const string16 base = TrimXmlWhitespace(element->GetAttributeNS(XmlNamespace(), u"base"));
  if (base.empty()) return parent_base;
  *resolved = ResolveUrl(parent_base, base);
  return *resolved;
}

// ElementBase of `element` with the xml:base of all its ancestors applied,
// outermost first, to `document_base`.
string16 InScopeBase(const DomNodePtr& element, const string16& document_base) {
  std::vector<DomNodePtr> chain;
  for (DomNodePtr node = element; node; node = node->GetParentElement()) chain.push_back(node);
  string16 base = document_base;
  string16 resolved;
  for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
    const string16& in_scope = ElementBase(*node, base, &resolved);
    if (&in_scope == &resolved) base.swap(resolved);
  }
  return base;
}

const string16& XhtmlNamespace() {
  static const string16* const text = new string16(u"http://www.w3.org/1999/xhtml");
  return *text;
}

// The text a title, summary or description shows. Atom's text constructs say
// how they hold it: "html" (Atom 0.3: "text/html") is escaped markup, shown
// as its text; "xhtml" (Atom 0.3: "application/xhtml+xml") is markup in a
// div, shown as the div's text; Atom 0.3's mode="base64" holds the UTF-8
// bytes in base64. Media RSS's type="html" reads as Atom's. Anything else,
// with or without a type, is plain text.
string16 ReadText(const DomNodePtr& element) {
  const string16 type = LowerAscii(element->GetAttribute(u"type"));
  if (Is(type, u"xhtml") || Is(type, u"application/xhtml+xml")) {
    DomNodePtr div = element->GetFirstChildElement();
    if (div && div->HasExpandedName(XhtmlNamespace(), u"div") && !div->GetNextSiblingElement()) {
      return div->GetTextContent();
    }
    return element->GetTextContent();
  }
  string16 text = element->GetTextContent();
  if (Is(element->GetAttribute(u"mode"), u"base64")) {
    text = Utf8ToUtf16Lossy(Base64Decode(Utf16ToUtf8Lossy(text), '='));
  }
  if (Is(type, u"html") || Is(type, u"text/html")) return HtmlToText(text);
  return text;
}

// A remote document may only point at the web: file:, thumbnail:, resource:
// and the like would let it read local files.
bool IsWebUrl(const string16& url) {
  return StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, HttpsPrefix());
}

}  // namespace

string16 WebUrlOrEmpty(const string16& base, string16 url) {
  // Pretty-printed feeds put line breaks and indentation around values.
  TrimXmlWhitespaceInPlace(&url);
  if (url.empty()) return string16();
  // ResolveUrl gives absolute web links back as they are.
  if (IsWebUrl(url)) return url;
  // A link that names a scheme of its own ("resource:/x", "thumbnail:file:…").
  if (UrlSchemeLength(url) > 0) return string16();
  string16 resolved = ResolveUrl(base, url);
  return IsWebUrl(resolved) ? resolved : string16();
}

namespace {

// The whole text as a decimal int, else -1.
int32_t ReadSize(const string16& text) {
  if (text.empty() || text.size() > 10) return -1;
  size_t i = (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  if (i == text.size()) return -1;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    value = value * 10 + (text[i] - u'0');
  }
  if (text[0] == u'-') value = -value;
  return value > INT32_MAX || value < INT32_MIN ? -1 : static_cast<int32_t>(value);
}

// The main screen's size, asked once per document (asking may reach the
// display server).
class ScreenSize {
 public:
  const TSSize& Get() {
    if (!known_) {
      std::shared_ptr<Screen> screen = Screens::Get()->GetMain();
      if (screen) size_ = screen->GetBounds().size;
      known_ = true;
    }
    return size_;
  }

 private:
  TSSize size_;
  bool known_ = false;
};

// NormalizeMediaType in place.
string16 LowerMediaType(string16 type) {
  if (type.empty()) return u"image";
  return LowerAscii(std::move(type));
}

void RemoveFromParent(const DomNodePtr& node) {
  if (DomNodePtr parent = node->GetParentElement()) parent->RemoveChild(node);
}

void ReadMediaResource(const DomNodePtr& element, const string16& base, bool as_thumbnail,
                       ContentItem* item, MediaEntries* entries, ScreenSize* screen_size) {
  MediaResource resource;
  resource.url = WebUrlOrEmpty(base, element->GetAttribute(u"url"));
  if (resource.url.empty()) {
    // Nothing the wall could show; also keeps refused URLs out of the item XML.
    RemoveFromParent(element);
    return;
  }
  resource.referer = WebUrlOrEmpty(base, element->GetAttributeNS(LayoutNamespace(), u"referer"));
  resource.type = LowerMediaType(element->GetAttribute(u"type"));
  resource.width = ReadSize(element->GetAttribute(u"width"));
  resource.height = ReadSize(element->GetAttribute(u"height"));
  if (as_thumbnail) {
    item->thumbnails_.push_back(std::move(resource));
    return;
  }
  if (!IsPlayableMediaType(resource.type)) return;
  int32_t key;
  if (resource.width != -1 && resource.height != -1) {
    const TSSize& screen = screen_size->Get();
    const float distance = std::fabs(screen.h - static_cast<float>(resource.height)) +
                           std::fabs(screen.w - static_cast<float>(resource.width));
    // Absurd sizes clamp instead of overflowing the cast.
    key = distance >= 2147483520.0f ? 2147483520 : static_cast<int32_t>(distance);
  } else {
    key = element->GetAttribute(u"isDefault") == u"true" ? kDefaultUnsizedKey : kUnsizedKey;
  }
  entries->emplace_back(key, MediaEntry{std::move(resource), element});
}

void ReadMediaRssChild(const DomNodePtr& child, const string16& local_name, const string16& base,
                       ContentItem* item, MediaEntries* entries, ScreenSize* screen) {
  if (Is(local_name, u"title")) {
    if (item->title_.empty()) item->title_ = ReadText(child);
  } else if (Is(local_name, u"description")) {
    item->description_ = ReadText(child);
  } else if (Is(local_name, u"thumbnail")) {
    ReadMediaResource(child, base, true, item, entries, screen);
  } else if (Is(local_name, u"content")) {
    ReadMediaResource(child, base, false, item, entries, screen);
  } else if (Is(local_name, u"group")) {
    ElementName name;
    string16 resolved;
    DomNodePtr next;
    for (DomNodePtr member = child->GetFirstChildElement(); member; member = std::move(next)) {
      // Taken first: reading may take a refused member out of the group.
      next = member->GetNextSiblingElement();
      ReadName(member, &name);
      if (!IsMediaRssNamespace(name.ns)) continue;
      if (Is(name.local, u"content")) {
        ReadMediaResource(member, ElementBase(member, base, &resolved), false, item, entries,
                          screen);
      } else if (Is(name.local, u"thumbnail")) {
        ReadMediaResource(member, ElementBase(member, base, &resolved), true, item, entries,
                          screen);
      }
    }
  } else if (Is(local_name, u"category")) {
    if (child->GetAttribute(u"scheme") == kServiceCategoryScheme &&
        child->GetTextContent() == u"ad") {
      item->kind_ = 1;
    }
  }
}

// `guid_link` receives the item's permalink guid, for an item without a link.
void ReadPlainChild(const DomNodePtr& child, const string16& ns, const string16& local_name,
                    const string16& base, ContentItem* item, MediaEntries* entries,
                    string16* guid_link) {
  if (Is(local_name, u"enclosure")) {
    MediaEntry entry;
    entry.resource.url = WebUrlOrEmpty(base, child->GetAttribute(u"url"));
    if (entry.resource.url.empty()) {
      RemoveFromParent(child);
      return;
    }
    entry.resource.referer = WebUrlOrEmpty(base, child->GetAttributeNS(LayoutNamespace(), u"url"));
    entry.resource.type = LowerMediaType(child->GetAttribute(u"type"));
    entries->emplace_back(kEnclosureKey, std::move(entry));
  } else if (Is(local_name, u"title")) {
    item->title_ = ReadText(child);
  } else if (Is(local_name, u"link")) {
    // Atom 0.3 entries carry the 0.3 namespace itself, so the prefix test of
    // the feed level applies here too.
    if (!IsAtomLinkNamespace(ns)) {
      item->link_ = WebUrlOrEmpty(base, child->GetTextContent());
      return;
    }
    const string16 rel = child->GetAttribute(u"rel");
    const string16 href = WebUrlOrEmpty(base, child->GetAttribute(u"href"));
    if (rel.empty()) {
      if (item->link_.empty()) item->link_ = href;
    } else if (Is(rel, u"alternate")) {
      item->link_ = href;
    } else if (Is(rel, u"stylesheet")) {
      item->stylesheetUrl_ = href;
    }
  } else if (Is(local_name, u"guid") || Is(local_name, u"id")) {
    item->guid_ = TrimXmlWhitespace(child->GetTextContent());
    if (!Is(local_name, u"guid") || IsAtomLinkNamespace(ns)) return;
    // RSS's guid is a permalink unless isPermaLink says otherwise; one
    // without the attribute counts only as a web URL outright, since many
    // are opaque ids.
    guid_link->clear();
    if (!child->HasAttribute(u"isPermaLink")) {
      if (IsWebUrl(item->guid_)) *guid_link = item->guid_;
    } else if (Is(LowerAscii(TrimXmlWhitespace(child->GetAttribute(u"isPermaLink"))), u"true")) {
      *guid_link = WebUrlOrEmpty(base, item->guid_);
    }
  } else if (Is(local_name, u"description") || Is(local_name, u"summary")) {
    item->description_ = ReadText(child);
  }
}

}  // namespace

string16 NormalizeMediaType(const string16& type) { return LowerMediaType(string16(type)); }

bool IsPlayableMediaType(const string16& type) {
  if (ContainsIgnoreCase(type, FlashType())) {
    return IsFlashPluginAvailable();
  }
  return true;
}

namespace {

// What reading one item needs besides the item; kept across the items of a
// feed, so that their storage is allocated once.
struct ItemScratch {
  ElementName name;
  string16 resolved;
  MediaEntries entries;
  // The first Dublin Core title and description: what the item shows when
  // neither RSS, Atom nor Media RSS gives one.
  string16 dcTitle;
  string16 dcDescription;
  // The permalink of the guid kept, if it is one: the link of an item
  // without a link.
  string16 guidLink;
};

// `base_url` is the base in scope inside the item (its own xml:base applied).
ContentItemPtr ReadItem(const DomNodePtr& element, const string16& base_url, ScreenSize* screen,
                        ItemScratch* scratch) {
  auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  if (!element) return item;
  MediaEntries& entries = scratch->entries;
  entries.clear();
  entries.reserve(4);  // enough for most items
  // The first media:group of each namespace spelling, for grouping below.
  DomNodePtr group;
  DomNodePtr no_slash_group;
  ElementName& name = scratch->name;
  string16& resolved = scratch->resolved;
  scratch->dcTitle.clear();
  scratch->dcDescription.clear();
  scratch->guidLink.clear();
  DomNodePtr next;
  for (DomNodePtr child = element->GetFirstChildElement(); child; child = std::move(next)) {
    // Taken first: reading may take a refused child out of the item.
    next = child->GetNextSiblingElement();
    ReadName(child, &name);
    if (IsMediaRssNamespace(name.ns)) {
      if (Is(name.local, u"group")) {
        DomNodePtr& first = Is(name.ns, kMediaRssNamespace) ? group : no_slash_group;
        if (!first) first = child;
      }
      ReadMediaRssChild(child, name.local, ElementBase(child, base_url, &resolved), item.get(),
                        &entries, screen);
    } else if (name.ns == LayoutNamespace()) {
      if (Is(name.local, u"propertyGroupUrl")) item->propertyHandler_ = child->GetTextContent();
    } else if (IsCoreNamespace(name.ns)) {
      ReadPlainChild(child, name.ns, name.local, ElementBase(child, base_url, &resolved),
                     item.get(), &entries, &scratch->guidLink);
    } else if (IsDublinCoreNamespace(name.ns)) {
      string16* kept = Is(name.local, u"title")         ? &scratch->dcTitle
                       : Is(name.local, u"description") ? &scratch->dcDescription
                                                        : nullptr;
      if (kept && kept->empty()) *kept = child->GetTextContent();
    }
  }
  if (item->title_.empty()) item->title_.swap(scratch->dcTitle);
  if (item->description_.empty()) item->description_.swap(scratch->dcDescription);
  if (item->link_.empty()) item->link_.swap(scratch->guidLink);

  // Best first; equal keys keep document order. Items have a handful of
  // contents, so an insertion sort (stable, no scratch memory) does.
  for (size_t i = 1; i < entries.size(); ++i) {
    for (size_t j = i; j > 0 && entries[j].first < entries[j - 1].first; --j) {
      std::swap(entries[j], entries[j - 1]);
    }
  }
  const bool grouped = entries.size() > 1;
  if (!group) group = std::move(no_slash_group);
  if (grouped && !group) {
    // Made in place: the item's media:group uses the prefix in scope.
    group = element->AppendNewElementNS(MediaRssNamespace(), MediaGroupName());
  }
  item->contents_.reserve(entries.size());
  for (auto& [key, entry] : entries) {
    item->contents_.push_back(std::move(entry.resource));
    // Moved from wherever it is (the item or another group).
    if (grouped && group && entry.node && entry.node->GetParentElement()) {
      group->AppendChild(entry.node);
    }
  }
  entries.clear();  // lets go of the element wrappers, keeps the storage
  if (item->guid_.empty()) item->guid_ = item->link_;
  return item;
}

}  // namespace

ContentItemPtr ParseRssItem(const DomDocumentPtr&, const DomNodePtr& element,
                            const string16& base_url) {
  ScreenSize screen;
  ItemScratch scratch;
  return ReadItem(element, element ? InScopeBase(element, base_url) : base_url, &screen, &scratch);
}

namespace {

bool IsItemElement(const ElementName& name) {
  return IsCoreNamespace(name.ns) && (Is(name.local, u"item") || Is(name.local, u"entry"));
}

// The next item element from `*next` on among its siblings, or null; `*next`
// moves past it.
DomNodePtr TakeItemElement(DomNodePtr* next, ElementName* name) {
  while (DomNodePtr element = std::move(*next)) {
    *next = element->GetNextSiblingElement();
    ReadName(element, name);
    if (IsItemElement(*name)) return element;
  }
  return nullptr;
}

bool IsRssRoot(const ElementName& name) {
  return Is(name.local, u"rss") && IsRssNamespace(name.ns);
}

bool IsAtomRoot(const ElementName& name) {
  return Is(name.local, u"feed") && (name.ns.empty() || IsAtomLinkNamespace(name.ns));
}

// The "channel" of an "rss" root named `root_name`.
bool IsChannelOf(const ElementName& root_name, const ElementName& name) {
  return Is(name.local, u"channel") && name.ns == root_name.ns;
}

bool IsStylesheetLink(const DomNodePtr& element, const ElementName& name) {
  return Is(name.local, u"link") && IsAtomLinkNamespace(name.ns) &&
         Is(element->GetAttribute(u"rel"), u"stylesheet");
}

// A child of the container other than an item: what it says of the feed goes
// into `data`; `dc_title` keeps the first Dublin Core title.
void ReadFeedChild(const DomNodePtr& child, const ElementName& name, const string16& base,
                   RssFeedData* data, string16* dc_title) {
  const string16& local_name = name.local;
  if (Is(local_name, u"link")) {
    if (!IsAtomLinkNamespace(name.ns)) return;
    const string16 rel = child->GetAttribute(u"rel");
    const string16 href = WebUrlOrEmpty(base, child->GetAttribute(u"href"));
    if (Is(rel, u"previous")) {
      data->previousUrl = href;
    } else if (Is(rel, u"next")) {
      data->nextUrl = href;
    } else if (Is(rel, u"stylesheet")) {
      data->stylesheetUrl = href;
      data->stylesheetLink = href.empty() ? nullptr : child;
    }
  } else if (Is(local_name, u"title")) {
    data->title = ReadText(child);
  } else if (Is(local_name, u"logo")) {
    data->iconUrl = WebUrlOrEmpty(base, child->GetAttribute(u"url"));
  } else if (Is(local_name, u"icon")) {
    data->iconUrl = WebUrlOrEmpty(base, child->GetTextContent());
  }
}

// Items without a style sheet of their own or of the feed need a picture.
bool HasSomethingToShow(const ContentItem& item) {
  return !item.thumbnails_.empty() || !item.contents_.empty() || !item.stylesheetUrl_.empty();
}

// ParseRssDocument; with `item_container` (a page's reading) each item also
// gets the markup of its element as reading leaves it, written while the
// element is still in the cache, and data->itemNodes stays empty: holding
// every item's element to the end cost more than walking to them again the
// few times they are needed (TakeItemElement from the container's first
// child).
bool ReadRssDocument(const DomDocumentPtr& document, const string16& feed_url, RssFeedData* data,
                     DomNodePtr* item_container) {
  if (!document || !data) return false;
  DomNodePtr root = document->GetDocumentElement();
  if (!root) return false;
  // Roots are known by namespace and local name, whatever their prefix: an
  // "rss" of RSS 2.0 with its "channel", or an Atom (or 0.3, or
  // namespace-less) "feed".
  DomNodePtr container;
  const ElementName root_name = NameOf(root);
  if (IsRssRoot(root_name)) {
    for (DomNodePtr child = root->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      if (IsChannelOf(root_name, NameOf(child))) {
        container = child;
        break;
      }
    }
  } else if (IsAtomRoot(root_name)) {
    container = root;
  }
  if (!container) return false;
  // Links of the feed resolve against the xml:base in scope (RFC 4287).
  const string16 container_base = InScopeBase(container, feed_url);

  ScreenSize screen;
  ItemScratch scratch;
  ElementName name;
  string16 resolved;
  string16 dc_title;  // the first, shown when the channel has no title of its own
  DomNodePtr next;
  for (DomNodePtr child = container->GetFirstChildElement(); child; child = std::move(next)) {
    next = child->GetNextSiblingElement();
    ReadName(child, &name);
    if (Is(name.local, u"feedData")) {
      if (name.ns == LayoutNamespace()) data->feedData = child->CloneNode(true);
      continue;
    }
    if (IsDublinCoreNamespace(name.ns)) {
      if (Is(name.local, u"title") && dc_title.empty()) dc_title = child->GetTextContent();
      continue;
    }
    if (!IsCoreNamespace(name.ns)) continue;
    const string16& base = ElementBase(child, container_base, &resolved);
    if (IsItemElement(name)) {
      ContentItemPtr item = ReadItem(child, base, &screen, &scratch);
      if (item_container) {
        item->mediaRssXml_ = child->ToXml();
      } else {
        data->itemNodes[item.get()] = child;
      }
      data->items.push_back(std::move(item));
    } else {
      ReadFeedChild(child, name, base, data, &dc_title);
    }
  }
  if (data->title.empty()) data->title = std::move(dc_title);

  if (data->stylesheetUrl.empty()) {
    std::erase_if(data->items, [data](const ContentItemPtr& item) {
      const bool empty = !HasSomethingToShow(*item);
      if (empty) data->itemNodes.erase(item.get());
      return empty;
    });
  }
  data->document = document;
  if (item_container) *item_container = std::move(container);
  return true;
}

}  // namespace

bool ParseRssDocument(const DomDocumentPtr& document, const string16& feed_url, RssFeedData* data) {
  return ReadRssDocument(document, feed_url, data, nullptr);
}

string16 RssContentFeed::TakeFeedLevel(const RssFeedData& data, ParsedPage* page) {
  page->previousUrl = data.previousUrl;
  page->nextUrl = data.nextUrl;
  page->pageInfo = data.iconUrl;
  page->title = data.title;
  string16 stylesheet = data.stylesheetUrl;
  if (stylesheet.empty()) {
    stylesheet = ConfigSettings::Instance()->Get(u"Layout", u"Stylesheet-Override", string16());
  }
  // The feed item itself is the main thread's: the merge applies this.
  page->stylesheetUrl = stylesheet;
  if (data.feedData) SetFeedData(data.feedData);
  return stylesheet;
}

bool RssContentFeed::ParsePage(const DomDocumentPtr& document, const string16& url,
                               ParsedPage* page) {
  RssFeedData data;
  DomNodePtr container;
  if (!ReadRssDocument(document, url, &data, &container)) return false;
  const string16 stylesheet = TakeFeedLevel(data, page);

  std::weak_ptr<ContentFeed> self = weak_from_this();
  // A feed with a stylesheet link keeps its items without media, so the item
  // elements pair with the items in order.
  DomNodePtr next_element = data.stylesheetLink ? container->GetFirstChildElement() : nullptr;
  ElementName name;
  for (const ContentItemPtr& item : data.items) {
    item->feed_ = self;
    DomNodePtr element = data.stylesheetLink ? TakeItemElement(&next_element, &name) : nullptr;
    if (item->stylesheetUrl_.empty()) {
      item->stylesheetUrl_ = stylesheet;
      if (element) {
        element->AppendChild(data.stylesheetLink->CloneNode(true));
        // The markup of the element as it now stands; a copy would serialize
        // the same.
        item->mediaRssXml_ = element->ToXml();
      }
    }
  }
  page->items = std::move(data.items);
  page->ok = true;
  return true;
}

namespace {

// Reads a page's items as the parser finishes each one, and drops its
// element at once: the page is never held whole, and past the feed's cap an
// item is not even read. What ParsePage gives is what this gives: the feed's
// own elements (links, title, icon, feedData) are left in the document and
// read from what remains of it at the end; the cap takes what the merge would
// keep. A style sheet link of the feed that comes after an item has been read
// would change the items already read: the reader then asks for the whole
// document, which ParsePage reads.
class RssPageReader : public PageReader {
 public:
  RssPageReader(RssContentFeed* feed, const string16& url, size_t keep, bool keep_last)
      : feed_(feed), url_(url), keep_(keep), keepLast_(keep_last) {}

  void OnStart() override {
    rssRoot_ = false;
    found_ = false;
    baseKnown_ = false;
    itemsSeen_ = false;
    needsWhole_ = false;
    styleLink_ = false;
    kept_.clear();
    shown_ = 0;
  }

  bool Follow(const DomNodePtr& element, int depth) override {
    if (found_) return false;
    const ElementName name = NameOf(element);
    if (depth == 0) {
      rootName_ = name;
      rssRoot_ = IsRssRoot(name);
      found_ = IsAtomRoot(name);
    } else {
      found_ = rssRoot_ && IsChannelOf(rootName_, name);
    }
    return found_;
  }

  void OnChild(const DomNodePtr& parent, const DomNodePtr& child) override {
    if (!baseKnown_) {
      containerBase_ = InScopeBase(parent, url_);
      baseKnown_ = true;
    }
    ReadName(child, &name_);
    if (!IsCoreNamespace(name_.ns)) return;
    if (!IsItemElement(name_)) {
      if (itemsSeen_ && IsStylesheetLink(child, name_)) needsWhole_ = true;
      return;
    }
    if (!itemsSeen_) KnowStylesheet(parent, child);
    itemsSeen_ = true;
    if (!needsWhole_) ReadOne(parent, child);
    parent->RemoveChild(child);
  }

  bool NeedsWholeDocument() const override { return needsWhole_; }

  bool Finish(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override {
    RssFeedData data;
    DomNodePtr container;
    if (!ReadRssDocument(document, url, &data, &container)) return false;
    if (data.stylesheetUrl.empty()) {
      std::erase_if(kept_, [](const Kept& kept) { return !kept.shows; });
    }
    if (kept_.size() > keep_) {
      if (keepLast_) {
        kept_.erase(kept_.begin(), kept_.end() - static_cast<ptrdiff_t>(keep_));
      } else {
        kept_.resize(keep_);
      }
    }
    const string16 stylesheet = feed_->TakeFeedLevel(data, page);
    std::weak_ptr<ContentFeed> self = feed_->weak_from_this();
    page->items.reserve(kept_.size());
    for (Kept& kept : kept_) {
      kept.item->feed_ = self;
      if (kept.item->stylesheetUrl_.empty()) kept.item->stylesheetUrl_ = stylesheet;
      page->items.push_back(std::move(kept.item));
    }
    kept_.clear();
    page->ok = true;
    return true;
  }

 private:
  struct Kept {
    ContentItemPtr item;
    bool shows;  // kept whether or not the feed has a style sheet
  };

  // The feed's style sheet link as it stands before the first item: the last
  // one, whose element the items then get a copy of when its URL is one.
  void KnowStylesheet(const DomNodePtr& parent, const DomNodePtr& first_item) {
    ElementName name;
    string16 resolved;
    for (DomNodePtr node = first_item->GetPreviousSiblingElement(); node;
         node = node->GetPreviousSiblingElement()) {
      ReadName(node, &name);
      if (!IsStylesheetLink(node, name)) continue;
      const string16& base = ElementBase(node, containerBase_, &resolved);
      styleUrl_ = WebUrlOrEmpty(base, node->GetAttribute(u"href"));
      styleLink_ = !styleUrl_.empty();
      break;
    }
  }

  // The element of that link: the nearest style sheet link before `item`
  // (the items before it are gone).
  DomNodePtr StylesheetLink(const DomNodePtr& item) {
    ElementName name;
    for (DomNodePtr node = item->GetPreviousSiblingElement(); node;
         node = node->GetPreviousSiblingElement()) {
      ReadName(node, &name);
      if (IsStylesheetLink(node, name)) return node;
    }
    return nullptr;
  }

  void ReadOne(const DomNodePtr& parent, const DomNodePtr& element) {
    // Past the cap of a page that goes after the items held: never kept.
    if (!keepLast_ && shown_ >= keep_) return;
    const string16& base = ElementBase(element, containerBase_, &resolved_);
    ContentItemPtr item = ReadItem(element, base, &screen_, &scratch_);
    const bool shows = HasSomethingToShow(*item);
    if (styleLink_ && item->stylesheetUrl_.empty()) {
      if (DomNodePtr link = StylesheetLink(element)) {
        item->stylesheetUrl_ = styleUrl_;
        element->AppendChild(link->CloneNode(true));
      }
    }
    item->mediaRssXml_ = element->ToXml();
    kept_.push_back(Kept{std::move(item), shows});
    if (shows) ++shown_;
    if (keepLast_) {
      // Only what lies from the keep_-th last item that shows on can be
      // among the last keep_ whether or not the feed has a style sheet.
      while (kept_.size() > 1 && shown_ - (kept_.front().shows ? 1 : 0) >= keep_) {
        if (kept_.front().shows) --shown_;
        kept_.pop_front();
      }
    }
  }

  RssContentFeed* const feed_;
  const string16 url_;
  const size_t keep_;
  const bool keepLast_;
  ElementName rootName_;
  bool rssRoot_ = false;
  bool found_ = false;
  bool baseKnown_ = false;
  string16 containerBase_;
  bool itemsSeen_ = false;
  bool needsWhole_ = false;
  bool styleLink_ = false;
  string16 styleUrl_;
  ScreenSize screen_;
  ItemScratch scratch_;
  ElementName name_;
  string16 resolved_;
  std::deque<Kept> kept_;
  size_t shown_ = 0;  // items in kept_ that show
};

}  // namespace

std::shared_ptr<PageReader> RssContentFeed::MakePageReader(const string16& url, size_t keep,
                                                           bool keep_last) {
  return std::make_shared<RssPageReader>(this, url, keep, keep_last);
}

void RssContentFeed::OnPageInfo(const string16& url, const string16& page_info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetNavBarIcon(page_info);
}

}  // namespace tesselo
