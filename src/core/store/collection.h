// One of the user's server-side lists of items and feeds ("Public" or
// "Private"). Members are referred to by id; an edit record sent to the
// server carries the added or removed members as nested records instead.
#ifndef VISTRAMA_CORE_STORE_COLLECTION_H_
#define VISTRAMA_CORE_STORE_COLLECTION_H_

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/feeds/collection_lookup.h"
#include "core/foundation/post_reply.h"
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
  // members, both looked up by the server ids it holds now; for the
  // favourites, the stars of the live feeds of its members and deleted
  // members too.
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
//
// The edits of one member (an item, told by its guid and link, or a feed, by
// its address) reach the server one at a time, in the order they were asked
// for: while one is with the server, a later one only records what the user
// wants now. Until the server has answered and the held collection shows its
// answer, the member's state here (FindAttachment, FindFeed, the favourite
// marks) is that last wish; when the answer leaves the server's state other
// than wished, the next edit goes. A refused edit gives its wish up: the
// server's state is shown again. A logout or a new login forgets the wishes.
class CollectionManager : public DsObjectSingletonManagerT<Collection, CollectionManager>,
                          public CollectionLookup {
 public:
  // Get is the held collection of a LocalId; the installed lookup is
  // CollectionLookup::Get().
  using DsObjectManagerT<Collection>::Get;

  // The collection of that access with the lowest LocalId; null when none.
  std::shared_ptr<Collection> GetCollection(bool is_public) const;
  // While edits of the member are under way: the held member's LocalId, or
  // the LocalId of the record that adds it, when the user wants it; else 0.
  uint64_t FindAttachment(const ContentItemPtr& item, bool is_public) override;
  uint64_t FindFeed(const ContentFeedPtr& feed, bool is_public) override;

  // Ask the server for the change (TSServerApi::EditCollections) with one
  // edit record; nothing changes here until the server sends the
  // collection back. Nothing is sent without the collection or its server Id.
  // A member with an edit under way is left out of the record: its wish is
  // kept for when the server has answered.
  void AddAttachments(const std::vector<Attachment>& attachments, bool is_public);
  void RemoveAttachments(const std::vector<uint64_t>& local_ids, bool is_public);
  void AddFeeds(const std::vector<Feed>& feeds, bool is_public);
  void RemoveFeeds(const std::vector<uint64_t>& local_ids, bool is_public);

  // Then the members with an answered edit go on (or are done).
  void ApplyServerObjects(const std::vector<DsObjectPtr>& objects, bool save) override;

 private:
  // A member whose edits are under way.
  struct Pending {
    uint64_t serial = 0;
    SessionToken session;  // the login's
    bool isPublic = false;
    // What adding the member sends; it tells the member (an item by guid and
    // link, a feed by address), and its LocalId stands for the member until
    // the collection holds it.
    std::variant<Attachment, Feed> adding;
    bool wish = false;     // the user's last: a member or not
    bool sending = false;  // an edit is with the server
    bool sent = false;     // what that edit asks for
    // What the server accepted last, until an update held here shows it.
    std::optional<bool> accepted;
  };

  friend class Singleton<CollectionManager>;
  CollectionManager();
  // A new edit record of the collection, or null when nothing is to be sent.
  std::shared_ptr<Collection> NewEditRecord(bool is_public) const;

  // The four edits: members with an edit under way only take the wish; the
  // others go in one edit record.
  template <class T>
  void AddMembers(const std::vector<T>& records, bool is_public);
  template <class T>
  void RemoveMembers(const std::vector<uint64_t>& local_ids, bool is_public);
  // The pending member of type T that `key` (an item, or a feed's address)
  // tells, or null.
  template <class T, class Key>
  Pending* FindPending(bool is_public, const Key& key);
  // The pending member that a LocalId names: the held member's, or the one
  // of the record that adds it.
  template <class T>
  Pending* FindPendingById(bool is_public, uint64_t local_id);
  // The LocalId FindAttachment and FindFeed answer for a pending member.
  uint64_t WishedId(const Pending& pending) const;
  Pending* BySerial(uint64_t serial);
  // Wishes of an earlier login have no say in this one's collections.
  void DropEarlierLogins();
  // A member whose edit goes now; its serial.
  uint64_t Track(bool is_public, std::variant<Attachment, Feed> adding, bool wish);
  // The member's LocalId in the held collection; 0 when not a member.
  uint64_t HeldMember(const Pending& pending) const;
  // Sends the edit record; the answer is told to OnEditAnswered.
  void Send(const std::shared_ptr<Collection>& edit, std::vector<uint64_t> serials);
  void OnEditAnswered(const std::vector<uint64_t>& serials, const SessionToken& session,
                      bool accepted);
  // Sends the next edit of a member that has none under way, when its state
  // is not the wished one; forgets it once the held collection shows it.
  void Advance(uint64_t serial);
  void AdvanceAll();
  // The favourite mark of the member's live items or feeds made what the
  // user now wants.
  static void Remark(const Pending& pending);
  void OnLoginEnded(const string16& state);

  std::vector<Pending> pending_;
  uint64_t nextSerial_ = 1;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_COLLECTION_H_
