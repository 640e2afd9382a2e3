#include "core/feeds/relative_paging_content_feed.h"

#include <algorithm>
#include <utility>

#include "core/foundation/parsed_url.h"

// States:
// - Idle: no timer, no loader. A range request that the loaded items do not
//   cover fetches at once the very first time, else schedules a fetch after
//   the load delay.
// - Waiting: load_timer_ set; further requests only move requested_range_.
// - Fetching: page_loader_ set; status 1 arrives on the loader's parsing
//   thread, then 2 or 0 on the main thread.
// After every merged or failed page the loader is released (so the next
// request can fetch again); a page with items schedules the next fetch, which
// NextPageUrl may find unnecessary (back to Idle).
//
// Invariants:
// - at most one loader and one timer per feed;
// - loaded_range_ spans exactly the items held: it moves by the items actually
//   added, and at the item cap both bounds close;
// - bounds_ contains loaded_range_; an end of bounds_ is final once that
//   direction has no link left;
// - no page is fetched twice: a link to a page already merged (fragment and
//   case ignored) counts as no link;
// - the parsing thread touches only the ParsedPage it fills (and
//   SetFeedData); everything it found is applied on the main thread.

namespace tesselo {

namespace {

string16 LowerAscii(string16 text) {
  for (char16& unit : text) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16>(unit - u'A' + u'a');
  }
  return text;
}

}  // namespace

// The context a loader keeps: holds the feed alive and tells it which loader
// went away, so a stale loader never clears the reference to a newer one.
class RelativePagingContentFeed::LoaderLink : public DomLoaderContext {
 public:
  explicit LoaderLink(std::shared_ptr<RelativePagingContentFeed> feed) : feed_(std::move(feed)) {}
  void ResumeLoading() override { feed_->OnLoaderGone(loader_); }

  DomLoader* loader_ = nullptr;

 private:
  std::shared_ptr<RelativePagingContentFeed> feed_;
};

// Written on the parsing thread, read on the main thread after the loader's
// posted completion; dropped with the loader's callback.
struct RelativePagingContentFeed::PageSlot {
  std::unique_ptr<ParsedPage> page;
};

RelativePagingContentFeed::RelativePagingContentFeed(ContentSources source, const string16& url)
    : ContentFeed(source, url) {}

RelativePagingContentFeed::~RelativePagingContentFeed() { CancelLoading(); }

void RelativePagingContentFeed::LoadRange(const IndexRange& range) {
  IndexRange clipped{std::max(range.begin, bounds_.begin), std::min(range.end, bounds_.end)};
  if (clipped.end < clipped.begin) clipped = {0, 0};
  if (loaded_range_.Contains(clipped)) return;
  if (requested_range_.Contains(clipped)) return;
  requested_range_ = clipped;
  if (start_immediately_) {
    StartLoading();
  } else if (!load_timer_ && !page_loader_) {
    ScheduleLoad(load_delay_);
  }
}

void RelativePagingContentFeed::ResumeLoading() { page_loader_ = nullptr; }

void RelativePagingContentFeed::OnLoaderGone(DomLoader* loader) {
  if (loader == page_loader_) ResumeLoading();
}

void RelativePagingContentFeed::OnDocumentLoaded(const DomDocumentPtr& document,
                                                 const string16& url) {
  if (!document) return;
  page_direction_ = kFirstPage;
  ParsedPage page;
  page.ok = ParsePage(document, url, &page);
  ApplyStylesheet(page);
  MergePage(url, page.items, page.next_url, page.previous_url, page.ok, page.title);
}

void RelativePagingContentFeed::CancelLoading() {
  load_timer_.reset();
  ReleaseLoader();
  requested_range_ = loaded_range_;
}

void RelativePagingContentFeed::ReleaseLoader() {
  if (!page_loader_) return;
  DomLoader* loader = page_loader_;
  page_loader_ = nullptr;
  loader->Release();
}

string16 RelativePagingContentFeed::NextPageUrl() {
  if (loaded_range_.IsEmpty() && page_direction_ == kFirstPage) return url_;
  const int64_t wanted_begin = std::max(bounds_.begin, requested_range_.begin);
  const int64_t wanted_end = std::min(bounds_.end, requested_range_.end);
  const int64_t before = int64_t{loaded_range_.begin} - wanted_begin;
  const int64_t after = wanted_end - int64_t{loaded_range_.end};
  if (after >= before) {
    if (after <= 0) return string16();
    page_direction_ = kNextPage;
    return next_page_url_;
  }
  if (before < 1) return string16();
  page_direction_ = kPreviousPage;
  return previous_page_url_;
}

std::shared_ptr<RelativePagingContentFeed> RelativePagingContentFeed::Self() {
  return std::static_pointer_cast<RelativePagingContentFeed>(weak_from_this().lock());
}

void RelativePagingContentFeed::ScheduleLoad(float delay_seconds) {
  ReleaseLoader();
  std::shared_ptr<RelativePagingContentFeed> self = Self();
  if (!self) return;  // not held by a shared pointer: nothing can keep it alive
  load_timer_ = AsyncTimer::Create([self] { self->StartLoading(); }, false, delay_seconds);
  if (load_timer_) load_timer_->Start();
}

void RelativePagingContentFeed::StartLoading() {
  load_timer_.reset();
  const string16 url = NextPageUrl();
  std::shared_ptr<RelativePagingContentFeed> self = Self();
  if (!page_loader_ && !url.empty() && self) {
    auto link = std::make_shared<LoaderLink>(std::move(self));
    auto slot = std::make_shared<PageSlot>();
    DomLoader* loader = DomLoader::Create(
        url, IsHtmlDocument() ? 1 : 0,
        [this, slot](DomLoaderResults* results) { OnLoaderEvent(results, slot); }, 0, link);
    link->loader_ = loader;
    page_loader_ = loader;
    loader->Start();
  }
  start_immediately_ = false;
}

void RelativePagingContentFeed::OnLoaderEvent(DomLoaderResults* results,
                                              const std::shared_ptr<PageSlot>& slot) {
  switch (results->status) {
    case DomLoaderResults::kParsed: {
      auto page = std::make_unique<ParsedPage>();
      if (results->document) page->ok = ParsePage(results->document, results->url, page.get());
      slot->page = std::move(page);
      break;
    }
    case DomLoaderResults::kDone: {
      const string16 url = results->url;
      std::unique_ptr<ParsedPage> page = std::move(slot->page);
      if (!page) page = std::make_unique<ParsedPage>();
      ReleaseLoader();
      OnPageInfo(url, page->page_info);
      ApplyStylesheet(*page);
      MergePage(url, page->items, page->next_url, page->previous_url, page->ok, page->title);
      feed_updated_.emit(Self());
      OnPageMerged();
      if (!page->items.empty()) ScheduleLoad(load_delay_);
      break;
    }
    case DomLoaderResults::kFailed: {
      const string16 url = results->url;
      slot->page.reset();
      ReleaseLoader();
      MergePage(url, {}, string16(), string16(), false, string16());
      bounds_ = loaded_range_;
      feed_updated_.emit(Self());
      OnPageMerged();
      break;
    }
    default:
      break;
  }
}

void RelativePagingContentFeed::ApplyStylesheet(const ParsedPage& page) {
  if (!page.stylesheet_url.empty() && feed_item_) feed_item_->stylesheet_url_ = page.stylesheet_url;
}

string16 RelativePagingContentFeed::PageKey(const string16& url) {
  string16 key = ParsedUrl(url).GetUrlWithoutFragment();
  if (key.empty()) key = url.substr(0, url.find(u'#'));
  return LowerAscii(key);
}

bool RelativePagingContentFeed::WasFetched(const string16& url) const {
  return !url.empty() && fetched_pages_.count(PageKey(url)) != 0;
}

void RelativePagingContentFeed::MergePage(const string16& url,
                                          const std::vector<ContentItemPtr>& items,
                                          const string16& next_url, const string16& previous_url,
                                          bool ok, const string16& title) {
  title_ = title;
  const string16 page_key = PageKey(url);
  auto usable = [&](const string16& link) {
    return ok && !items.empty() && !link.empty() && PageKey(link) != page_key && !WasFetched(link);
  };
  const string16 previous = usable(previous_url) ? previous_url : string16();
  const string16 next = usable(next_url) ? next_url : string16();

  size_t added = 0;
  switch (page_direction_) {
    case kFirstPage:
      next_page_url_ = next;
      previous_page_url_ = previous;
      added = AddItems(items, url, true);
      loaded_range_ = {0, static_cast<int32_t>(added)};
      break;
    case kNextPage:
      next_page_url_ = next;
      added = AddItems(items, url, true);
      loaded_range_.end += static_cast<int32_t>(added);
      break;
    case kPreviousPage:
      previous_page_url_ = previous;
      added = AddItems(items, url, false);
      loaded_range_.begin -= static_cast<int32_t>(added);
      break;
    default:
      break;
  }
  if (!url.empty()) fetched_pages_.insert(page_key);
  if (WasFetched(next_page_url_)) next_page_url_.clear();
  if (WasFetched(previous_page_url_)) previous_page_url_.clear();
  // At the cap nothing more can be added in either direction.
  if (added < items.size() || items_.size() >= max_items_) {
    next_page_url_.clear();
    previous_page_url_.clear();
  }
  if (next_page_url_.empty()) bounds_.end = loaded_range_.end;
  if (previous_page_url_.empty()) bounds_.begin = loaded_range_.begin;
}

}  // namespace tesselo
