// Feeds whose items come in pages that link to their neighbours.
#ifndef VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_

#include <memory>
#include <set>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/async_timer.h"
#include "core/foundation/dom_loader.h"
#include "core/foundation/post_reply.h"

namespace tesselo {

// What a subclass reads from one page. Filled on the loader's parsing thread
// and handed whole to the main thread, which applies it at the merge.
struct ParsedPage {
  bool ok = false;
  std::vector<ContentItemPtr> items;  // document order
  string16 previousUrl;
  string16 nextUrl;
  string16 pageInfo;  // one more text of the parser's (the RSS icon URL)
  string16 title;
  string16 stylesheetUrl;  // the page's own style sheet for the feed item; empty when none
};

// Reads a page while the loader parses it, so that a long page is never held
// whole. Made on the main thread; used on the parsing thread.
class PageReader : public DomStreamReader {
 public:
  // After the parse, instead of ParsePage: fills `page` from what was read
  // and from `document`, what the reading left of the page.
  virtual bool Finish(const DomDocumentPtr& document, const string16& url, ParsedPage* page) = 0;
};

// Fetches one page at a time through a DomLoader and merges it at the right
// end; the subclass only parses. A page's items join the feed a slice at a
// time, one main-queue task each, and the feed is updated once they all
// have. Main thread only, except ParsePage and the page reader.
class RelativePagingContentFeed : public ContentFeed {
 public:
  static constexpr float kLoadDelaySeconds = 0.5f;
  // The most items one main-queue task adds to the feed.
  static constexpr size_t kItemsPerSlice = 1000;

  // `url` is the first page.
  RelativePagingContentFeed(ContentSources source, const string16& url);
  ~RelativePagingContentFeed() override;

  // Asks for `range` (clipped to the bounds). The first request fetches at
  // once, later ones after the load delay.
  void LoadRange(const IndexRange& range) override;
  // The loader that held this feed is gone: forget it without releasing.
  void ResumeLoading() override;
  // Takes an already fetched document as the first page; no signal, no
  // further fetch (the caller notifies).
  void OnDocumentLoaded(const DomDocumentPtr& document, const string16& url) override;

  // Stops the timer and the fetch; the request shrinks to what is loaded.
  virtual void CancelLoading();
  // True parses pages as HTML, false as XML.
  virtual bool IsHtmlDocument() { return true; }
  // Fills `page` from the document; may run on a worker thread and must touch
  // nothing of the feed but SetFeedData.
  virtual bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) = 0;
  // A reader for the XML page at `url`, of which at most `keep` items are
  // wanted: the first ones, or with `keep_last` (a page going before the
  // items held) the last ones. Null (the default): ParsePage reads the whole
  // document. The feed outlives the reader's use, as it outlives its loader.
  virtual std::shared_ptr<PageReader> MakePageReader(const string16& url, size_t keep,
                                                     bool keep_last) {
    return nullptr;
  }
  // The page to fetch next (empty: none wanted); sets the direction.
  virtual string16 NextPageUrl();
  // After every fetched page, merged or failed.
  virtual void OnPageMerged() {}
  virtual void OnPageInfo(const string16& url, const string16& page_info) {}

  void ScheduleLoad(float delay_seconds);
  void StartLoading();
  void MergePage(const string16& url, const std::vector<ContentItemPtr>& items,
                 const string16& next_url, const string16& previous_url, bool ok,
                 const string16& title);

  // For tests and the wall: is a fetch (with the merge of its page) or a
  // timer pending.
  bool IsFetching() const { return pageLoader_ != nullptr || merge_ != nullptr; }
  bool IsWaiting() const { return loadTimer_ != nullptr; }
  bool IsLoading() const override { return IsFetching() || IsWaiting(); }
  const string16& nextPageUrl() const { return nextPageUrl_; }
  const string16& previousPageUrl() const { return previousPageUrl_; }

 protected:
  enum PageDirection { kFirstPage = 0, kNextPage = 1, kPreviousPage = 2 };

 private:
  class LoaderLink;
  struct PageSlot;
  struct PendingMerge;

  std::shared_ptr<RelativePagingContentFeed> Self();
  void OnLoaderEvent(DomLoaderResults* results, const std::shared_ptr<PageSlot>& slot);
  void OnLoaderGone(DomLoader* loader);
  void ReleaseLoader();
  void ApplyStylesheet(const ParsedPage& page);
  // Adds items [begin, end) of `items` (the page at `url`) in the page's
  // direction and moves the loaded range over them; the number added.
  size_t AddPageItems(const std::vector<ContentItemPtr>& items, size_t begin, size_t end,
                      const string16& url);
  // What a merge does once the page's items are in: title, links, bounds.
  void CloseMerge(const string16& url, size_t page_items, size_t added, const string16& next_url,
                  const string16& previous_url, bool ok, const string16& title);
  // The next slice of the pending merge; the last one finishes it. With
  // `all`, every slice left at once and without the update (a cancel).
  void ContinueMerge(bool all = false);
  // After the first page: without items the feed keeps `empty_kind` (and
  // the status of an error) as its load error; with items, none.
  void NoteFirstPage(FeedLoadError::Kind empty_kind, uint32_t status);
  bool WasFetched(const string16& url) const;
  static string16 PageKey(const string16& url);

  DomLoader* pageLoader_ = nullptr;
  std::unique_ptr<AsyncTimer> loadTimer_;
  float loadDelay_ = kLoadDelaySeconds;
  int32_t pageDirection_ = kFirstPage;
  bool startImmediately_ = true;
  string16 nextPageUrl_;
  string16 previousPageUrl_;
  // Every page merged so far, without fragment and lower-cased: a link back
  // to any of them ends that direction.
  std::set<string16> fetchedPages_;
  // The page whose items are joining the feed; ended merges' slices are
  // dropped.
  std::unique_ptr<PendingMerge> merge_;
  SessionCounter merges_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_
