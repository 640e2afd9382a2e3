#include "core/store/collection.h"

#include <algorithm>
#include <utility>

#include "core/feeds/content_item.h"
#include "core/foundation/thread_queue.h"
#include "core/store/ts_server_api.h"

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

namespace {

constexpr char16 kPublic[] = u"Public";
constexpr char16 kPrivate[] = u"Private";

// Server ids held now, as LocalIds of the attachments held: the members
// whose items the task marks or unmarks.
void PostFavouriteMarks(const std::vector<uint64_t>& ids, bool favourite) {
  std::vector<uint64_t> local_ids = AttachmentManager::Instance()->GetLocalIds(ids);
  ThreadQueue::Main()->Post([local_ids = std::move(local_ids), favourite] {
    AttachmentManager* attachments = AttachmentManager::Instance();
    for (uint64_t local_id : local_ids) {
      std::shared_ptr<Attachment> attachment = attachments->Get(local_id);
      if (!attachment) continue;
      const ContentItem& item = *attachment->item_;
      if (favourite)
        ContentItem::SetPropertyOnMatching(item.guid_, item.link_, kItemFavoriteKey, u"true");
      else
        ContentItem::RemovePropertyOnMatching(item.guid_, item.link_, kItemFavoriteKey);
    }
  });
}

// The update's ids plus the held members' server ids, sorted, less the
// deleted ones; the deleted list is emptied.
template <class M>
void MergeIds(std::vector<uint64_t>& ids, std::vector<uint64_t>& deleted,
              const std::vector<uint64_t>& held_local_ids, const M* manager) {
  std::vector<uint64_t> held = manager->GetIds(held_local_ids);
  ids.insert(ids.end(), held.begin(), held.end());
  std::sort(ids.begin(), ids.end());
  std::sort(deleted.begin(), deleted.end());
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [&deleted](uint64_t id) {
                             return std::binary_search(deleted.begin(), deleted.end(), id);
                           }),
            ids.end());
  deleted.clear();
}

// The LocalId of the first member that the manager holds and that matches.
template <class M, class P>
uint64_t FindMember(const std::vector<uint64_t>& local_ids, const M* manager, const P& wanted) {
  for (uint64_t local_id : local_ids) {
    auto member = manager->Get(local_id);
    if (member && member->Matches(wanted)) return local_id;
  }
  return 0;
}

// One Deleted record per local id, carrying the server Id of the held object
// (0, and so none written, when it is not held or has none).
template <class T, class M>
std::vector<T> RemovalRecords(const std::vector<uint64_t>& local_ids, const M* manager) {
  std::vector<T> records(local_ids.size());
  for (size_t i = 0; i < local_ids.size(); ++i) {
    records[i].set_id(manager->GetId(local_ids[i]));
    records[i].set_deleted(true);
  }
  return records;
}

}  // namespace

bool Collection::IsValid() const {
  PostFavouriteMarks(attachmentIds_, true);
  PostFavouriteMarks(deletedAttachmentIds_, false);
  return true;
}

void Collection::MergeFrom(const std::shared_ptr<DsObject>& previous) {
  DsObject::MergeFrom(previous);
  auto held = std::dynamic_pointer_cast<Collection>(previous);
  if (!held) return;
  MergeIds(attachmentIds_, deletedAttachmentIds_, held->attachmentIds_,
           AttachmentManager::Instance());
  MergeIds(feedIds_, deletedFeedIds_, held->feedIds_, FeedManager::Instance());
}

void Collection::ResolveReferences() {
  const AttachmentManager* attachments = AttachmentManager::Instance();
  const FeedManager* feeds = FeedManager::Instance();
  attachmentIds_ = attachments->GetLocalIds(attachmentIds_);
  deletedAttachmentIds_ = attachments->GetLocalIds(deletedAttachmentIds_);
  feedIds_ = feeds->GetLocalIds(feedIds_);
  deletedFeedIds_ = feeds->GetLocalIds(deletedFeedIds_);
}

uint64_t Collection::FindAttachment(const ContentItemPtr& item) const {
  return FindMember(attachmentIds_, AttachmentManager::Instance(), item);
}

uint64_t Collection::FindFeed(const ContentFeedPtr& feed) const {
  return FindMember(feedIds_, FeedManager::Instance(), feed);
}

CollectionManager::CollectionManager() { CollectionLookup::Install(this); }

std::shared_ptr<Collection> CollectionManager::GetCollection(bool is_public) const {
  const char16* access = is_public ? kPublic : kPrivate;
  for (const auto& [local_id, collection] : byLocalId_) {
    if (collection && collection->access_ == access) return collection;
  }
  return nullptr;
}

uint64_t CollectionManager::FindAttachment(const ContentItemPtr& item, bool is_public) {
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  return collection ? collection->FindAttachment(item) : 0;
}

uint64_t CollectionManager::FindFeed(const ContentFeedPtr& feed, bool is_public) {
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  return collection ? collection->FindFeed(feed) : 0;
}

std::shared_ptr<Collection> CollectionManager::NewEditRecord(bool is_public) const {
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  if (!collection) return nullptr;
  auto edit = std::make_shared<Collection>();
  edit->set_id(GetId(collection->local_id()));
  if (edit->id() == 0) return nullptr;
  return edit;
}

void CollectionManager::AddAttachments(const std::vector<Attachment>& attachments, bool is_public) {
  std::shared_ptr<Collection> edit = NewEditRecord(is_public);
  if (!edit) return;
  edit->AppendAttachments(attachments, {});
  TSServerApi::Instance()->EditCollections({edit});
}

void CollectionManager::RemoveAttachments(const std::vector<uint64_t>& local_ids, bool is_public) {
  if (!GetCollection(is_public)) return;
  AddAttachments(RemovalRecords<Attachment>(local_ids, AttachmentManager::Instance()), is_public);
}

void CollectionManager::AddFeeds(const std::vector<Feed>& feeds, bool is_public) {
  std::shared_ptr<Collection> edit = NewEditRecord(is_public);
  if (!edit) return;
  edit->AppendFeeds(feeds, {});
  TSServerApi::Instance()->EditCollections({edit});
}

void CollectionManager::RemoveFeeds(const std::vector<uint64_t>& local_ids, bool is_public) {
  if (!GetCollection(is_public)) return;
  AddFeeds(RemovalRecords<Feed>(local_ids, FeedManager::Instance()), is_public);
}

}  // namespace tesselo
