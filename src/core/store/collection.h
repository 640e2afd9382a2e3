// One of the user's server-side lists of items and feeds ("Public" or
// "Private"). Members are referred to by id; an edit record sent to the
// server carries the added or removed members as nested records instead.
#ifndef VISTRAMA_CORE_STORE_COLLECTION_H_
#define VISTRAMA_CORE_STORE_COLLECTION_H_

#include <cstdint>
#include <vector>

#include "core/store/attachment.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_manager.h"
#include "core/store/feed.h"

namespace tesselo {

class CollectionManager;

class Collection : public DsObjectT<Collection, CollectionManager> {
 public:
  static constexpr char16 kTypeName[] = u"Collection";

  Collection() = default;
  Collection(const Collection&) = default;
  Collection& operator=(const Collection&) = default;

  // "Access", the nested "Attachment" and "Feed" records, and the id lists
  // "AttachmentId", "DeletedAttachmentId", "FeedId", "DeletedFeedId" (zeros
  // not written; entries that are not numbers read as 0 and stay).
  void Serialize(Archive& archive) override;
  // A collection from the server is never refused.
  bool IsValid() const override { return true; }

  // Appends copies of the records (sharing their items) and the ids.
  void AppendAttachments(const std::vector<Attachment>& attachments,
                         const std::vector<uint64_t>& ids);
  void AppendFeeds(const std::vector<Feed>& feeds, const std::vector<uint64_t>& ids);

  string16 access_;
  std::vector<Attachment> attachments_;
  // Server ids as received, local ids once resolved.
  std::vector<uint64_t> attachmentIds_;
  std::vector<uint64_t> deletedAttachmentIds_;
  std::vector<Feed> feeds_;
  std::vector<uint64_t> feedIds_;
  std::vector<uint64_t> deletedFeedIds_;
};

class CollectionManager : public DsObjectSingletonManagerT<Collection, CollectionManager> {
 private:
  friend class Singleton<CollectionManager>;
  CollectionManager() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_COLLECTION_H_
