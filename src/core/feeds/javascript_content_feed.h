// Feeds driven by page script ("jsfeed:" URIs). Placeholder: no page handler
// is asked yet, so the feed stays unattached and empty.
#ifndef VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_

#include <memory>

#include "core/feeds/content_feed.h"

namespace tesselo {

class JavaScriptContentFeed : public ContentFeed {
 public:
  JavaScriptContentFeed() : ContentFeed(kContentSourceJavaScript, string16()) {}

  // The initialized feed of a "jsfeed:" URL given without the prefix.
  static ContentFeedPtr Create(const string16& url) {
    auto feed = std::make_shared<JavaScriptContentFeed>();
    feed->url_ = url;
    feed->Initialize();
    return feed;
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_JAVASCRIPT_CONTENT_FEED_H_
