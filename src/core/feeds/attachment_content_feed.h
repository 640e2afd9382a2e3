// The attachments of a message thread, one feed per attachment id.
// Placeholder: the object store is not here yet, so the feed holds no items.
#ifndef VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_
#define VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_

#include <cstdint>
#include <memory>

#include "core/feeds/content_feed.h"

namespace tesselo {

class AttachmentContentFeed : public ContentFeed {
 public:
  explicit AttachmentContentFeed(uint64_t id);

  // The feed of `id`: the one already made while it lives, else a new one.
  // Not initialized. Main thread.
  static ContentFeedPtr GetFeed(uint64_t id);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_ATTACHMENT_CONTENT_FEED_H_
