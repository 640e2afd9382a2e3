#include "core/feeds/relative_paging_content_feed.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/foundation/parsed_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"

// States:
// - Idle: no timer, no loader. A range request that the loaded items do not
//   cover fetches at once the very first time, else schedules a fetch after
//   the load delay.
// - Waiting: loadTimer_ set; further requests only move requestedRange_.
// - Fetching: pageLoader_ set; status 1 arrives on the loader's parsing
//   thread, then 2 or 0 on the main thread.
// - Merging: merge_ set, the loader released; the page's items join a slice
//   (kItemsPerSlice) per main-queue task, the links and bounds and the
//   update come with the last one. Requests only move requestedRange_.
// After every merged or failed page the loader is released (so the next
// request can fetch again); a page with items schedules the next fetch, which
// NextPageUrl may find unnecessary (back to Idle).
//
// Invariants:
// - at most one loader and one timer per feed;
// - loadedRange_ spans exactly the items held, between slices too: it moves
//   by the items actually added, and at the item cap both bounds close;
// - bounds_ contains loadedRange_; an end of bounds_ is final once that
//   direction has no link left;
// - no page is fetched twice: a link to a page already merged (fragment and
//   case ignored) counts as no link;
// - the parsing thread touches only the ParsedPage it fills (and
//   SetFeedData); everything it found is applied on the main thread.

namespace tesselo {

namespace {}  // namespace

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
  std::shared_ptr<PageReader> reader;
};

struct RelativePagingContentFeed::PendingMerge {
  string16 url;
  std::unique_ptr<ParsedPage> page;
  uint32_t httpStatus = 0;
  bool first = false;
  size_t done = 0;   // items of the page handed to AddPageItems so far
  size_t added = 0;  // of those, the ones the feed took
};

RelativePagingContentFeed::RelativePagingContentFeed(ContentSources source, const string16& url)
    : ContentFeed(source, url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

RelativePagingContentFeed::~RelativePagingContentFeed() {
  merge_.reset();
  CancelLoading();
}

void RelativePagingContentFeed::LoadRange(const IndexRange& range) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  IndexRange clipped{std::max(range.begin, bounds_.begin), std::min(range.end, bounds_.end)};
  if (clipped.end < clipped.begin) clipped = {0, 0};
  if (loadedRange_.Contains(clipped)) return;
  if (requestedRange_.Contains(clipped)) return;
  requestedRange_ = clipped;
  if (startImmediately_) {
    StartLoading();
  } else if (!loadTimer_ && !pageLoader_ && !merge_) {
    ScheduleLoad(loadDelay_);
  }
}

void RelativePagingContentFeed::ResumeLoading() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pageLoader_ = nullptr;
}

void RelativePagingContentFeed::OnLoaderGone(DomLoader* loader) {
  if (loader == pageLoader_) ResumeLoading();
}

void RelativePagingContentFeed::OnDocumentLoaded(const DomDocumentPtr& document,
                                                 const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!document) return;
  pageDirection_ = kFirstPage;
  ParsedPage page;
  page.ok = ParsePage(document, url, &page);
  ApplyStylesheet(page);
  MergePage(url, page.items, page.nextUrl, page.previousUrl, page.ok, page.title);
}

void RelativePagingContentFeed::CancelLoading() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A page already fetched is merged whole, as it would have been at once.
  if (merge_) ContinueMerge(true);
  loadTimer_.reset();
  ReleaseLoader();
  requestedRange_ = loadedRange_;
}

void RelativePagingContentFeed::ReleaseLoader() {
  if (!pageLoader_) return;
  DomLoader* loader = pageLoader_;
  pageLoader_ = nullptr;
  loader->Release();
}

string16 RelativePagingContentFeed::NextPageUrl() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (loadedRange_.IsEmpty() && pageDirection_ == kFirstPage) return url_;
  const int64_t wanted_begin = std::max(bounds_.begin, requestedRange_.begin);
  const int64_t wanted_end = std::min(bounds_.end, requestedRange_.end);
  const int64_t before = int64_t{loadedRange_.begin} - wanted_begin;
  const int64_t after = wanted_end - int64_t{loadedRange_.end};
  if (after >= before) {
    if (after <= 0) return string16();
    pageDirection_ = kNextPage;
    return nextPageUrl_;
  }
  if (before < 1) return string16();
  pageDirection_ = kPreviousPage;
  return previousPageUrl_;
}

std::shared_ptr<RelativePagingContentFeed> RelativePagingContentFeed::Self() {
  return std::static_pointer_cast<RelativePagingContentFeed>(weak_from_this().lock());
}

void RelativePagingContentFeed::ScheduleLoad(float delay_seconds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReleaseLoader();
  std::shared_ptr<RelativePagingContentFeed> self = Self();
  if (!self) return;  // not held by a shared pointer: nothing can keep it alive
  loadTimer_ = AsyncTimer::Create([self] { self->StartLoading(); }, false, delay_seconds);
  if (loadTimer_) loadTimer_->Start();
}

void RelativePagingContentFeed::StartLoading() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  loadTimer_.reset();
  if (merge_) return;  // the merge's end schedules the next look
  const string16 url = NextPageUrl();
  std::shared_ptr<RelativePagingContentFeed> self = Self();
  if (!pageLoader_ && !url.empty() && self) {
    auto link = std::make_shared<LoaderLink>(std::move(self));
    auto slot = std::make_shared<PageSlot>();
    const bool html = IsHtmlDocument();
    if (!html) {
      slot->reader =
          MakePageReader(url, static_cast<size_t>(maxItems_), pageDirection_ == kPreviousPage);
    }
    // Nothing here reads the response text.
    DomLoader* loader = DomLoader::Create(
        url, (html ? 1 : 0) | DomLoader::kWithoutText,
        [this, slot](DomLoaderResults* results) { OnLoaderEvent(results, slot); }, 0, link,
        slot->reader);
    link->loader_ = loader;
    pageLoader_ = loader;
    loader->Start();
  }
  startImmediately_ = false;
}

void RelativePagingContentFeed::OnLoaderEvent(DomLoaderResults* results,
                                              const std::shared_ptr<PageSlot>& slot) {
  switch (results->status) {
    case DomLoaderResults::kParsed: {
      auto page = std::make_unique<ParsedPage>();
      if (results->document) {
        PageReader* reader = slot->reader.get();
        page->ok = reader && !reader->NeedsWholeDocument()
                       ? reader->Finish(results->document, results->url, page.get())
                       : ParsePage(results->document, results->url, page.get());
      }
      slot->page = std::move(page);
      break;
    }
    case DomLoaderResults::kDone: {
      auto merge = std::make_unique<PendingMerge>();
      merge->url = results->url;
      merge->page = std::move(slot->page);
      if (!merge->page) merge->page = std::make_unique<ParsedPage>();
      merge->httpStatus = results->httpStatus;
      merge->first = pageDirection_ == kFirstPage;
      slot->reader.reset();
      ReleaseLoader();
      OnPageInfo(merge->url, merge->page->pageInfo);
      ApplyStylesheet(*merge->page);
      merge_ = std::move(merge);
      ContinueMerge();
      break;
    }
    case DomLoaderResults::kFailed: {
      const string16 url = results->url;
      slot->page.reset();
      ReleaseLoader();
      const bool first = pageDirection_ == kFirstPage;
      MergePage(url, {}, string16(), string16(), false, string16());
      if (first) {
        // A status that is no error means the answer did not parse.
        const uint32_t status = results->httpStatus;
        NoteFirstPage(status == 0     ? FeedLoadError::kNoConnection
                      : status >= 400 ? FeedLoadError::kHttpStatus
                                      : FeedLoadError::kNotAFeed,
                      status);
      }
      bounds_ = loadedRange_;
      feedUpdated_.emit(Self());
      OnPageMerged();
      break;
    }
    default:
      break;
  }
}

void RelativePagingContentFeed::NoteFirstPage(FeedLoadError::Kind empty_kind, uint32_t status) {
  loadError_ = FeedLoadError();
  if (!items_.empty()) return;
  loadError_.kind = empty_kind;
  if (empty_kind == FeedLoadError::kHttpStatus) loadError_.httpStatus = status;
}

void RelativePagingContentFeed::ApplyStylesheet(const ParsedPage& page) {
  if (!page.stylesheetUrl.empty() && feedItem_) feedItem_->stylesheetUrl_ = page.stylesheetUrl;
}

string16 RelativePagingContentFeed::PageKey(const string16& url) {
  string16 key = ParsedUrl(url).GetUrlWithoutFragment();
  if (key.empty()) key = url.substr(0, url.find(u'#'));
  return LowerAscii(key);
}

bool RelativePagingContentFeed::WasFetched(const string16& url) const {
  return !url.empty() && fetchedPages_.count(PageKey(url)) != 0;
}

void RelativePagingContentFeed::ContinueMerge(bool all) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PendingMerge& merge = *merge_;
  const std::vector<ContentItemPtr>& items = merge.page->items;
  if (merge.done == 0 && pageDirection_ == kFirstPage) loadedRange_ = {0, 0};
  do {
    const size_t end = std::min(items.size(), merge.done + kItemsPerSlice);
    merge.added += AddPageItems(items, merge.done, end, merge.url);
    merge.done = end;
  } while (all && merge.done < items.size());
  if (merge.done < items.size()) {
    PostToMain(std::weak_ptr<RelativePagingContentFeed>(Self()), merges_.Current(),
               [](RelativePagingContentFeed& feed) { feed.ContinueMerge(); });
    return;
  }
  std::unique_ptr<PendingMerge> done = std::move(merge_);
  merges_.EndSession();
  const ParsedPage& page = *done->page;
  CloseMerge(done->url, page.items.size(), done->added, page.nextUrl, page.previousUrl, page.ok,
             page.title);
  if (done->first) {
    NoteFirstPage(page.ok ? FeedLoadError::kNoItems : FeedLoadError::kNotAFeed, done->httpStatus);
  }
  if (all) return;
  feedUpdated_.emit(Self());
  OnPageMerged();
  if (!page.items.empty()) ScheduleLoad(loadDelay_);
}

size_t RelativePagingContentFeed::AddPageItems(const std::vector<ContentItemPtr>& items,
                                               size_t begin, size_t end, const string16& url) {
  if (begin >= end) return 0;
  size_t added = 0;
  switch (pageDirection_) {
    case kFirstPage:
    case kNextPage: {
      const std::vector<ContentItemPtr> slice(items.begin() + static_cast<ptrdiff_t>(begin),
                                              items.begin() + static_cast<ptrdiff_t>(end));
      added = AddItems(slice, url, true);
      loadedRange_.end += static_cast<int32_t>(added);
      break;
    }
    case kPreviousPage: {
      // From the page's end: each slice goes in front of the one before.
      const size_t n = items.size();
      const std::vector<ContentItemPtr> slice(items.begin() + static_cast<ptrdiff_t>(n - end),
                                              items.begin() + static_cast<ptrdiff_t>(n - begin));
      added = AddItems(slice, url, false);
      loadedRange_.begin -= static_cast<int32_t>(added);
      break;
    }
    default:
      break;
  }
  return added;
}

void RelativePagingContentFeed::MergePage(const string16& url,
                                          const std::vector<ContentItemPtr>& items,
                                          const string16& next_url, const string16& previous_url,
                                          bool ok, const string16& title) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pageDirection_ == kFirstPage) loadedRange_ = {0, 0};
  const size_t added = AddPageItems(items, 0, items.size(), url);
  CloseMerge(url, items.size(), added, next_url, previous_url, ok, title);
}

void RelativePagingContentFeed::CloseMerge(const string16& url, size_t page_items, size_t added,
                                           const string16& next_url, const string16& previous_url,
                                           bool ok, const string16& title) {
  title_ = title;
  const string16 page_key = PageKey(url);
  auto usable = [&](const string16& link) {
    return ok && page_items != 0 && !link.empty() && PageKey(link) != page_key && !WasFetched(link);
  };
  const string16 previous = usable(previous_url) ? previous_url : string16();
  const string16 next = usable(next_url) ? next_url : string16();
  switch (pageDirection_) {
    case kFirstPage:
      nextPageUrl_ = next;
      previousPageUrl_ = previous;
      break;
    case kNextPage:
      nextPageUrl_ = next;
      break;
    case kPreviousPage:
      previousPageUrl_ = previous;
      break;
    default:
      break;
  }
  if (!url.empty()) fetchedPages_.insert(page_key);
  if (WasFetched(nextPageUrl_)) nextPageUrl_.clear();
  if (WasFetched(previousPageUrl_)) previousPageUrl_.clear();
  // At the cap nothing more can be added in either direction.
  if (added < page_items || items_.size() >= maxItems_) {
    nextPageUrl_.clear();
    previousPageUrl_.clear();
  }
  if (nextPageUrl_.empty()) bounds_.end = loadedRange_.end;
  if (previousPageUrl_.empty()) bounds_.begin = loadedRange_.begin;
}

}  // namespace tesselo
