// Small helpers the feed tests share: a counter of a feed's update notices
// and the items' GUIDs in order.
#ifndef VISTRAMA_TESTS_FEEDS_FEED_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_FEEDS_FEED_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/utf.h"

namespace tesselo::testing_support {

// Connect OnUpdated to a feed's feedUpdated_.
class UpdateCounter : public sigslot::has_slots<> {
 public:
  void OnUpdated(const ContentFeedPtr&) { ++updates; }
  int updates = 0;
};

inline std::vector<std::string> Guids(const ContentFeedPtr& feed) {
  std::vector<std::string> guids;
  for (const ContentItemPtr& item : feed->items()) guids.push_back(Utf16ToUtf8(item->guid_));
  return guids;
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_FEEDS_FEED_TEST_SUPPORT_H_
