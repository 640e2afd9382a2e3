/*
 * Fills a feed from a script object that delivers items by index range. A feed made from a URL
 * looks for a live script through the process-wide lookup, else has a page loaded and attaches
 * when the answer comes. Once attached, requests go out as script calls and answers come back as
 * events: text is parsed on a worker, objects are read on the main thread, and both end in
 * AddRangeItems, which fits them to the loaded range and signals the update. The callbacks hold
 * the feed weakly, so a pending answer does not keep it alive.
 */
#include "core/feeds/javascript_content_feed.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/feeds/javascript_page_handler.h"
#include "core/feeds/javascript_property_group.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/dom_node.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/script_page.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"

// States: unattached (no script feed: LoadRange only records the request),
// attached (script feed and page id set: requests go to "loadRange", answers
// extend items_), finished without script (bounds equal the loaded range).
// Invariants: items_ holds exactly the script indexes loadedRange_, in order
// (items refused by the cap still count); an answer never adds an index that
// is already loaded.

namespace tesselo {

namespace {

constexpr int kParseFlags = 3;  // blank text kept, CDATA merged into text

ScriptFeedLookup& TheScriptFeedLookup() {
  static auto* lookup = new ScriptFeedLookup;
  return *lookup;
}

// One RSS item element of `document` as an item of `feed`.
ContentItemPtr ReadItem(const DomDocumentPtr& document, const DomNodePtr& element,
                        const string16& base_url, const std::weak_ptr<ContentFeed>& feed) {
  if (!element) return nullptr;
  ContentItemPtr item = ParseRssItem(document, element, base_url);
  if (item) item->feed_ = feed;
  return item;
}

string16 TextProperty(const VariantPtr& object, const char16* name, const string16& fallback) {
  string16 text;
  return GetVariantString(object ? object->GetProperty(name) : nullptr, &text) ? text : fallback;
}

// "begin" and "end" of a range object; numbers only.
bool ReadRangeObject(const VariantPtr& value, IndexRange* out) {
  if (!IsObjectVariant(value)) return false;
  VariantPtr begin = value->GetProperty(u"begin");
  // A side that is missing or not a number keeps the value `out` came with, so an object with only
  // an "end" of 5, read into a fresh range, gives [0, 5).
  if (IsNumberVariant(begin)) out->begin = begin->GetInt32();
  VariantPtr end = value->GetProperty(u"end");
  if (IsNumberVariant(end)) out->end = end->GetInt32();
  return true;
}

// A decimal integer with an optional '-'; empty text is 0.
bool ParseRangeValue(const string16& text, int* out) {
  if (text.empty()) {
    *out = 0;
    return true;
  }
  // A lone '-' is refused, and so is a text of more than ten digits; ten digits reach 9999999999
  // at most, which int64_t holds, so the sum below cannot overflow.
  size_t i = text[0] == u'-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 10) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
  }
  if (text[0] == u'-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

// A missing child leaves its side unchanged and is no error. Text that is not a number gives
// false, but when that is `end`, `begin` has already been stored.
bool ReadRangeElement(const DomNodePtr& element, IndexRange* out) {
  if (!element) return false;
  const std::pair<const char16*, int*> fields[] = {{u"begin", &out->begin}, {u"end", &out->end}};
  for (const auto& [name, target] : fields) {
    DomNodePtr child = FindChildElementByName(element, name);
    if (child && !ParseRangeValue(child->GetTextContent(), target)) return false;
  }
  return true;
}

// A text answer parsed on the feed worker pool. The items go to the main
// thread inside the reply, which releases them there.
struct RangeAnswer {
  IndexRange range;
  IndexRange bounds;
  bool hasBounds = false;
  std::vector<ContentItemPtr> items;
};

// Walks the direct children of the root, whose own name is not checked. An answer without a range
// element keeps [0, 0), which adds no items, yet its bounds still count in AddRangeItems.
RangeAnswer ParseRangeText(const std::weak_ptr<ContentFeed>& feed, const string16& text,
                           const string16& base_url) {
  RangeAnswer answer;
  string16 base;
  {
    // The document is this thread's own and goes before the answer leaves.
    DomDocumentPtr document = ParseXmlText(text, base_url);
    DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
    for (DomNodePtr child = root ? root->GetFirstChildElement() : nullptr; child;
         child = child->GetNextSiblingElement()) {
      const string16 name = child->GetLocalName();
      if (name == u"item") {
        // An element that gives no item is left out, so the count no longer matches the range and
        // AddRangeItems refuses the items.
        if (ContentItemPtr item = ReadItem(document, child, base_url, feed)) {
          item->mediaRssXml_ = child->CloneNode(true)->ToXml();
          answer.items.push_back(item);
        }
      } else if (name == u"range") {
        ReadRangeElement(child, &answer.range);
      } else if (name == u"rangeBounds") {
        answer.hasBounds = ReadRangeElement(child, &answer.bounds);
      } else if (name == u"feedUrl") {
        base = child->GetTextContent();
      }
    }
  }
  // Applied after the loop because the feedUrl element may follow the items it belongs to.
  if (!base.empty()) {
    for (const ContentItemPtr& item : answer.items) item->pageUrl_ = base;
  }
  return answer;
}

}  // namespace

DomDocumentPtr ParseXmlText(const string16& text, const string16& base_url) {
  if (text.empty()) return nullptr;
  std::string utf8;
  if (!ConvertUtf16ToUtf8(text, &utf8)) return nullptr;
  return DomDocument::ParseXml(utf8, base_url, kParseFlags);
}

ContentFeedPtr JavaScriptContentFeed::Create(const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto feed = std::make_shared<JavaScriptContentFeed>();
  feed->url_ = url;
  feed->Initialize();
  const ScriptFeedLookup& lookup = TheScriptFeedLookup();
  VariantPtr script_feed;
  int page_id = 0;
  std::shared_ptr<JavaScriptPageHandler> handler;
  if (lookup.find && lookup.find(url, &script_feed, &page_id, &handler) && script_feed) {
    feed->OnScriptFeedReady(script_feed, page_id, handler);
  } else if (lookup.request) {
    // The page load must not keep the feed.
    std::weak_ptr<ContentFeed> weak = feed;
    lookup.request(url, [weak](const VariantPtr& script_feed, int page_id,
                               const std::shared_ptr<JavaScriptPageHandler>& handler) {
      auto live = std::static_pointer_cast<JavaScriptContentFeed>(weak.lock());
      // A null script feed arrives here when the loaded page had no answer; OnScriptFeedReady then
      // completes the feed as it stands.
      if (live) live->OnScriptFeedReady(script_feed, page_id, handler);
    });
  }
  return feed;
}

ContentFeedPtr JavaScriptContentFeed::CreateForPageHandler(
    const std::shared_ptr<JavaScriptPageHandler>& handler, const VariantPtr& script_feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto feed = std::make_shared<JavaScriptContentFeed>();
  feed->Initialize();
  // Set before attaching, because AttachScriptFeed keeps this address when the script feed has no
  // "uri".
  if (handler) feed->url_ = handler->pageUrl();
  feed->pageHandler_ = handler;
  feed->AttachScriptFeed(script_feed, handler ? handler->pageId() : 0);
  return feed;
}

void JavaScriptContentFeed::SetScriptFeedLookup(ScriptFeedLookup lookup) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TheScriptFeedLookup() = std::move(lookup);
}

void JavaScriptContentFeed::OnScriptFeedReady(
    const VariantPtr& script_feed, int page_id,
    const std::shared_ptr<JavaScriptPageHandler>& page_handler) {
  // The first script feed wins; a later answer changes nothing.
  if (scriptFeed_) return;
  if (!IsObjectVariant(script_feed)) {
    FinishWithoutScript();
    return;
  }
  pageHandler_ = page_handler;
  AttachScriptFeed(script_feed, page_id);
}

JavaScriptContentFeed::~JavaScriptContentFeed() {
  if (!scriptFeed_) return;
  // Copies, because the queued task runs after this feed is gone.
  VariantPtr script_feed = scriptFeed_;
  const int page_id = pageId_;
  // The handler (and a page loaded for this feed) lives until "dispose" ran.
  std::shared_ptr<JavaScriptPageHandler> handler = pageHandler_;
  ThreadQueue::Main()->Post([script_feed, page_id, handler] {
    VariantPtr dispose = script_feed->GetProperty(u"dispose");
    // Looked up when the task runs: if the page has gone by then, "dispose" is skipped.
    ScriptPage* page = ScriptPage::FindById(page_id);
    if (dispose && page) dispose->Call(script_feed, Variant::CreateArray({}), page);
  });
}

void JavaScriptContentFeed::AttachScriptFeed(const VariantPtr& script_feed, int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Attaching is done once; a second pass would add the first items and the listeners again.
  if (!IsObjectVariant(script_feed) || scriptFeed_) return;
  scriptFeed_ = script_feed;
  pageId_ = page_id;
  ReplacePropertyGroup(new JavaScriptPropertyGroup(scriptFeed_, pageId_, nullptr));

  // The order matters: "uri" replaces url_ first, and the new url_ then serves as the fallback for
  // "weblink" and as the URL given to AddItem.
  url_ = TextProperty(scriptFeed_, u"uri", url_);
  title_ = TextProperty(scriptFeed_, u"title", string16());
  webLink_ = TextProperty(scriptFeed_, u"weblink", url_);
  SetNavBarIcon(TextProperty(scriptFeed_, u"logo", string16()));
  DomDocumentPtr data =
      ParseXmlText(TextProperty(scriptFeed_, u"feedData", string16()), string16());
  DomNodePtr root = data ? data->GetDocumentElement() : nullptr;
  if (root) SetFeedData(root->CloneNode(true));

  VariantPtr first = scriptFeed_->GetProperty(u"contentItems");
  if (IsArrayVariant(first)) {
    for (size_t i = 0; i < first->GetLength(); ++i) {
      ContentItemPtr item = CreateItem(first->GetElement(i));
      if (!item) continue;
      AddItem(item, url_, true);
      // Each item made takes the next index, so four items on an empty feed give [0, 4).
      ++loadedRange_.end;
    }
  }

  ScriptPage* page = ScriptPage::FindById(pageId_);
  // Both event names lead to the one listener. A script that fires both for the same answer does
  // no harm to the order, since an index already loaded is not added twice.
  AddScriptEventListener(scriptFeed_, u"rangeLoaded2", GetRangeLoadedListener(), u"rangeLoaded",
                         page);
  AddScriptEventListener(scriptFeed_, u"rangeLoaded", GetRangeLoadedListener(), u"rangeLoaded",
                         page);
  // A range wanted before the attachment goes out now, even if the first items cover it already;
  // AddRangeItems drops the repeated indexes.
  if (requestedRange_.begin < requestedRange_.end) RequestRange();
}

void JavaScriptContentFeed::FinishWithoutScript() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // With the bounds drawn in to the loaded range, LoadRange clamps later requests to what is there
  // and sends nothing. With nothing loaded, [0, 20) becomes [0, 0).
  bounds_ = loadedRange_;
  feedUpdated_.emit(shared_from_this());
}

void JavaScriptContentFeed::LoadRange(const IndexRange& range) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int end = std::min(range.end, bounds_.end);
  int begin = std::max(range.begin, bounds_.begin);
  // A range wholly outside the bounds crosses over when clamped: [60, 80) against bounds of [0,
  // 50) gives begin 60 and end 50, which becomes the empty [0, 0).
  if (end < begin) begin = end = 0;
  const bool loaded = begin >= loadedRange_.begin && end <= loadedRange_.end;
  const bool requested = begin >= requestedRange_.begin && end <= requestedRange_.end;
  if (loaded || requested) return;
  // Only the latest request is remembered: after [0, 20) and then [20, 40), asking for [0, 20)
  // sends it again unless it has been loaded.
  requestedRange_ = {begin, end};
  if (scriptFeed_) RequestRange();
}

void JavaScriptContentFeed::RequestRange() {
  VariantPtr load = scriptFeed_->GetProperty(u"loadRange");
  if (!load) return;
  VariantPtr range = Variant::CreateArray(
      {Variant::CreateInt(requestedRange_.begin), Variant::CreateInt(requestedRange_.end)});
  // The argument list holds one entry, the pair, so the script receives a single [begin, end]
  // array.
  load->Call(scriptFeed_, Variant::CreateArray({range}), ScriptPage::FindById(pageId_));
}

ObjectWrapperPtr JavaScriptContentFeed::GetRangeLoadedListener() {
  // Kept so that both event names share one object.
  if (rangeLoadedListener_) return rangeLoadedListener_;
  rangeLoadedListener_ = ObjectWrapper::Create();
  // The listener lives in the page; it must not keep the feed.
  std::weak_ptr<ContentFeed> weak = weak_from_this();
  rangeLoadedListener_->AddProperty(u"rangeLoaded", [weak](const VariantPtr& args) {
    auto feed = std::static_pointer_cast<JavaScriptContentFeed>(weak.lock());
    if (feed) feed->RangeLoadedCallback(args);
  });
  return rangeLoadedListener_;
}

void JavaScriptContentFeed::RangeLoadedCallback(const VariantPtr& args) {
  if (!IsArrayVariant(args) || args->GetLength() < 1) return;
  VariantPtr answer = args->GetElement(0);
  if (!answer) return;
  string16 text;
  if (GetVariantString(answer, &text)) {
    // The items know the feed weakly, and the answer is dropped when the feed
    // went while the text was parsed.
    std::weak_ptr<ContentFeed> weak = weak_from_this();
    PostWorkAndReply(
        GetFeedWorkerPool(), [weak, text, base = url_] { return ParseRangeText(weak, text, base); },
        weak, [](ContentFeed& feed, RangeAnswer answer) {
          static_cast<JavaScriptContentFeed&>(feed).AddRangeItems(answer.range, answer.items,
                                                                  answer.hasBounds, answer.bounds);
        });
    return;
  }
  if (!IsObjectVariant(answer)) return;
  IndexRange range;
  // Without a range object the whole answer is dropped, bounds included, unlike the text form.
  if (!ReadRangeObject(answer->GetProperty(u"range"), &range)) return;
  IndexRange bounds;
  const bool has_bounds = ReadRangeObject(answer->GetProperty(u"bounds"), &bounds);
  std::vector<ContentItemPtr> items;
  VariantPtr list = answer->GetProperty(u"items");
  if (IsArrayVariant(list)) {
    for (size_t i = 0; i < list->GetLength(); ++i) {
      if (ContentItemPtr item = CreateItem(list->GetElement(i))) items.push_back(item);
    }
  }
  AddRangeItems(range, items, has_bounds, bounds);
}

void JavaScriptContentFeed::AddRangeItems(const IndexRange& range,
                                          const std::vector<ContentItemPtr>& items, bool has_bounds,
                                          const IndexRange& bounds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Taken before the items are checked, so an answer whose items are refused can still move the
  // bounds.
  if (has_bounds) bounds_ = bounds;
  bool added = false;
  const int64_t span = static_cast<int64_t>(range.end) - range.begin;
  if (span > 0 && span == static_cast<int64_t>(items.size())) {
    IndexRange& loaded = loadedRange_;
    // The first answer may start anywhere: [40, 60) is accepted as it is. After that, answers must
    // touch or overlap the loaded range.
    if (loaded.begin == loaded.end) {
      // Nothing loaded yet: the answer is the loaded range.
      AddItems(items, url_, true);
      loaded = range;
      added = true;
    } else if (range.begin <= loaded.end && range.end >= loaded.begin) {
      // Overlapping or touching: keep only the indexes outside the loaded range.
      if (range.begin < loaded.begin) {
        // With [20, 40) loaded, an answer for [10, 50) gives its first 20 - 10 = 10 items to the
        // front and its last 50 - 40 = 10 to the back; the 20 between are dropped. The slice is
        // cut before loaded.begin moves, because its length depends on the old value.
        std::vector<ContentItemPtr> front(items.begin(),
                                          items.begin() + (loaded.begin - range.begin));
        AddItems(front, url_, false);
        loaded.begin = range.begin;
        added = true;
      }
      if (range.end > loaded.end) {
        std::vector<ContentItemPtr> back(items.end() - (range.end - loaded.end), items.end());
        AddItems(back, url_, true);
        loaded.end = range.end;
        added = true;
      }
    }
  }
  if (added || has_bounds) feedUpdated_.emit(shared_from_this());
}

ContentItemPtr JavaScriptContentFeed::CreateItem(const VariantPtr& item_object) {
  if (!IsObjectVariant(item_object)) return nullptr;
  string16 xml = TextProperty(item_object, u"xml", string16());
  const string16 base = TextProperty(item_object, u"feedUrl", url_);
  DomDocumentPtr document = ParseXmlText(xml, base);
  // A missing or ill-formed "xml" is replaced by an empty item element, so that the entry still
  // makes an item; otherwise the count would fail the check in AddRangeItems.
  if (!document || !document->GetDocumentElement()) {
    xml = u"<item />";
    document = ParseXmlText(xml, base);
  }
  if (!document) return nullptr;
  ContentItemPtr item = ReadItem(document, document->GetDocumentElement(), base, weak_from_this());
  if (!item) return nullptr;
  item->mediaRssXml_ = xml;
  item->pageUrl_ = base;
  return item;
}

}  // namespace tesselo
