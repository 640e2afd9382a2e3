#include "core/store/collection.h"

namespace tesselo {

void Collection::Serialize(Archive& archive) {
  archive.SetName(kTypeName);
  DsObject::Serialize(archive);
  archive.Field(u"Access", access_);
  archive.Field(u"Attachment", attachments_);
  archive.Field(u"AttachmentId", attachmentIds_);
  archive.Field(u"DeletedAttachmentId", deletedAttachmentIds_);
  archive.Field(u"Feed", feeds_);
  archive.Field(u"FeedId", feedIds_);
  archive.Field(u"DeletedFeedId", deletedFeedIds_);
}

void Collection::AppendAttachments(const std::vector<Attachment>& attachments,
                                   const std::vector<uint64_t>& ids) {
  attachments_.insert(attachments_.end(), attachments.begin(), attachments.end());
  attachmentIds_.insert(attachmentIds_.end(), ids.begin(), ids.end());
}

void Collection::AppendFeeds(const std::vector<Feed>& feeds, const std::vector<uint64_t>& ids) {
  feeds_.insert(feeds_.end(), feeds.begin(), feeds.end());
  feedIds_.insert(feedIds_.end(), ids.begin(), ids.end());
}

}  // namespace tesselo
