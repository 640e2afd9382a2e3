// Feeds whose items come in pages that link to their neighbours.
#ifndef VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_

#include <memory>
#include <set>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/async_timer.h"
#include "core/foundation/dom_loader.h"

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

// Fetches one page at a time through a DomLoader and merges it at the right
// end; the subclass only parses. Main thread only, except ParsePage.
class RelativePagingContentFeed : public ContentFeed {
 public:
  static constexpr float kLoadDelaySeconds = 0.5f;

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

  // For tests and the wall: is a fetch or a timer pending.
  bool IsFetching() const { return pageLoader_ != nullptr; }
  bool IsWaiting() const { return loadTimer_ != nullptr; }
  bool IsLoading() const override { return IsFetching() || IsWaiting(); }
  const string16& nextPageUrl() const { return nextPageUrl_; }
  const string16& previousPageUrl() const { return previousPageUrl_; }

 protected:
  enum PageDirection { kFirstPage = 0, kNextPage = 1, kPreviousPage = 2 };

 private:
  class LoaderLink;
  struct PageSlot;

  std::shared_ptr<RelativePagingContentFeed> Self();
  void OnLoaderEvent(DomLoaderResults* results, const std::shared_ptr<PageSlot>& slot);
  void OnLoaderGone(DomLoader* loader);
  void ReleaseLoader();
  void ApplyStylesheet(const ParsedPage& page);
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
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RELATIVE_PAGING_CONTENT_FEED_H_
