// Feeds of every kind, made by source or by URI: the one place that knows
// each ContentFeed subclass.
#ifndef VISTRAMA_CORE_FEEDS_CONTENT_FEED_FACTORY_H_
#define VISTRAMA_CORE_FEEDS_CONTENT_FEED_FACTORY_H_

#include "core/feeds/content_feed.h"
#include "core/foundation/property_list.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Each answers null on failure and initializes what it returns. Main thread
// only, like the feeds.

// 11 RSS, 21 local folder, 30 the attachment feed of the id in `url`, 32
// quick rules, 33 photo library, 35 script feed; other values give null.
ContentFeedPtr CreateContentFeed(ContentSources source, const string16& url);
// "jsfeed:x" gives the script feed of x; anything else (less a leading
// "feed:") an RSS feed; the empty URI null.
ContentFeedPtr CreateContentFeedFromUri(const string16& uri);
// CreateContentFeed(source, url), then `properties` (saved from such a feed)
// set with mode 1.
ContentFeedPtr CreateContentFeedWithProperties(ContentSources source, const string16& url,
                                               const PropertyList& properties);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_CONTENT_FEED_FACTORY_H_
