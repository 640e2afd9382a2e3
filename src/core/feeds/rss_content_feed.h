// RSS, Media RSS and Atom feeds. Placeholder: the page parser is not here
// yet, so every page parses as failed and the feed ends empty.
#ifndef VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_

#include "core/feeds/relative_paging_content_feed.h"

namespace tesselo {

class RssContentFeed : public RelativePagingContentFeed {
 public:
  explicit RssContentFeed(const string16& url)
      : RelativePagingContentFeed(kContentSourceRss, url) {}

  bool IsHtmlDocument() override { return false; }
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override {
    return false;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_RSS_CONTENT_FEED_H_
