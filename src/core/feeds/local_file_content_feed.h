// The images of a local folder. Placeholder: the folder is not listed yet,
// so the feed holds no items.
#ifndef VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_

#include "core/feeds/content_feed.h"

namespace tesselo {

class LocalFileContentFeed : public ContentFeed {
 public:
  explicit LocalFileContentFeed(const string16& url)
      : ContentFeed(kContentSourceLocalFolder, url) {}
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_LOCAL_FILE_CONTENT_FEED_H_
