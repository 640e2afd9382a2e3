// One of the user's server-side lists of items and feeds ("Public" or
// "Private"). Members are referred to by id; an edit record sent to the
// server carries the added or removed members as nested records instead.
#ifndef VISTRAMA_CORE_STORE_COLLECTION_H_
#define VISTRAMA_CORE_STORE_COLLECTION_H_

#include <cstdint>
#include <vector>

#include "core/feeds/collection_lookup.h"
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
  // A collection from the server is never refused. Posts to the main queue
  // the favourite marks of its members and their removal for its deleted
  // members, both looked up by the server ids it holds now.
  bool IsValid() const override;
  // Takes previous's LocalId; the members become this update's ids plus the
  // held members', sorted, less the deleted ones (duplicates stay); the
  // deleted lists are emptied.
  void MergeFrom(const std::shared_ptr<DsObject>& previous) override;
  // The four id lists from server ids to local ids, in order; ids the
  // managers do not hold, and 0, drop out.
  void ResolveReferences() override;

  // The LocalId of the first member, in the collection's order, whose
  // attachment or feed matches; 0 when none.
  uint64_t FindAttachment(const ContentItemPtr& item) const;
  uint64_t FindFeed(const ContentFeedPtr& feed) const;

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

// Installs itself as the feeds' CollectionLookup when made. Each operation
// picks the "Public" (is_public) or the "Private" collection.
class CollectionManager : public DsObjectSingletonManagerT<Collection, CollectionManager>,
                          public CollectionLookup {
 public:
  // Get is the held collection of a LocalId; the installed lookup is
  // CollectionLookup::Get().
  using DsObjectManagerT<Collection>::Get;

  // The collection of that access with the lowest LocalId; null when none.
  std::shared_ptr<Collection> GetCollection(bool is_public) const;
  uint64_t FindAttachment(const ContentItemPtr& item, bool is_public) override;
  uint64_t FindFeed(const ContentFeedPtr& feed, bool is_public) override;

  // Ask the server for the change (TSServerApi::EditCollections) with one
  // edit record; nothing changes here until the server sends the
  // collection back. Nothing is sent without the collection or its server Id.
  void AddAttachments(const std::vector<Attachment>& attachments, bool is_public);
  void RemoveAttachments(const std::vector<uint64_t>& local_ids, bool is_public);
  void AddFeeds(const std::vector<Feed>& feeds, bool is_public);
  void RemoveFeeds(const std::vector<uint64_t>& local_ids, bool is_public);

 private:
  friend class Singleton<CollectionManager>;
  CollectionManager();
  // A new edit record of the collection, or null when nothing is to be sent.
  std::shared_ptr<Collection> NewEditRecord(bool is_public) const;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_COLLECTION_H_
