#include "core/feeds/attachment_content_feed.h"

#include <map>

namespace tesselo {

AttachmentContentFeed::AttachmentContentFeed(uint64_t id)
    : ContentFeed(kContentSourceAttachment, UInt64ToString(id)) {}

ContentFeedPtr AttachmentContentFeed::GetFeed(uint64_t id) {
  static auto* feeds = new std::map<uint64_t, std::weak_ptr<ContentFeed>>;
  ContentFeedPtr feed = (*feeds)[id].lock();
  if (!feed) {
    feed = std::make_shared<AttachmentContentFeed>(id);
    (*feeds)[id] = feed;
  }
  return feed;
}

}  // namespace tesselo
