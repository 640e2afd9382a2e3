// The photo library's album feeds. Placeholder: there is no album database
// reader yet, so no album matches.
#ifndef VISTRAMA_CORE_FEEDS_IPHOTO_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_IPHOTO_CONTENT_FEED_H_

#include "core/feeds/content_feed.h"

namespace tesselo {

class IPhotoContentFeed {
 public:
  // The album feed of a photo-library URL; null when no album matches.
  static ContentFeedPtr Create(const string16& url) { return nullptr; }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_IPHOTO_CONTENT_FEED_H_
