// Feeds that follow a site's paging links by quick rules. Placeholder: the
// rule document is not read yet, so every page parses as failed.
#ifndef VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_

#include "core/feeds/relative_paging_content_feed.h"

namespace tesselo {

class VistramaQuickContentFeed : public RelativePagingContentFeed {
 public:
  explicit VistramaQuickContentFeed(const string16& url)
      : RelativePagingContentFeed(kContentSourceQuickRules, url) {}

  bool IsHtmlDocument() override { return false; }
  bool ParsePage(const DomDocumentPtr& document, const string16& url, ParsedPage* page) override {
    return false;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_VISTRAMA_QUICK_CONTENT_FEED_H_
