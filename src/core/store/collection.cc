/*
 * Keeps the user's collections in step with the server while showing edits at once. An add or
 * remove becomes a Pending entry and an edit record; Send passes it to the server, OnEditAnswered
 * notes the answer, and Advance decides whether another edit is due, the entry must wait, or it is
 * finished. Updates from the server come in through ApplyServerObjects, which replaces the held
 * collection and then advances the waiting entries. Member lists hold server ids until
 * ResolveReferences turns them into local ids, so the merging and marking code depends on which
 * side of that step it runs.
 */
#include "core/store/collection.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"

namespace tesselo {

void Collection::Serialize(Archive& archive) {
  archive.SetName(kTypeName);
  DsObject::Serialize(archive);
  archive.Field(u"Access", access_);
  // Lists are appended to on loading, so loading twice into one object would hold both sets of
  // members.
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

// access_ is compared with these exactly, case included; a collection with another text is found
// neither as public nor as private.
constexpr char16 kPublic[] = u"Public";
constexpr char16 kPrivate[] = u"Private";

// Mode 1 on the live items or feeds: the mark follows the store and must not
// come back as a new wish.
void MarkFavourite(const ContentItem& item, bool favourite) {
  if (favourite) {
    ContentItem::SetPropertyOnMatching(item.guid_, item.link_, kItemFavoriteKey, u"true");
  } else {
    ContentItem::RemovePropertyOnMatching(item.guid_, item.link_, kItemFavoriteKey);
  }
}
void MarkFavourite(const Attachment& attachment, bool favourite) {
  if (attachment.item_) MarkFavourite(*attachment.item_, favourite);
}
void MarkFavourite(const Feed& feed, bool favourite) {
  if (favourite) {
    ContentFeed::SetPropertyOnMatching(feed.weblink_, kFeedFavoriteKey, u"true");
  } else {
    ContentFeed::RemovePropertyOnMatching(feed.weblink_, kFeedFavoriteKey);
  }
}

// Server ids held now, as LocalIds of the attachments held: the members
// whose items the task marks or unmarks. For the favourites the mark is what
// the manager then answers for the item: a late update must not take the
// mark of an item that is a member again through another attachment, nor
// of one whose edits are under way.
void PostFavouriteMarks(const std::vector<uint64_t>& ids, bool favourite, bool favourites) {
  // The ids must still be server ids here, so this has to run before ResolveReferences rewrites
  // the lists.
  std::vector<uint64_t> local_ids = AttachmentManager::Instance()->GetLocalIds(ids);
  ThreadQueue::Main()->Post([local_ids = std::move(local_ids), favourite, favourites] {
    AttachmentManager* attachments = AttachmentManager::Instance();
    for (uint64_t local_id : local_ids) {
      std::shared_ptr<Attachment> attachment = attachments->Get(local_id);
      // The task runs later, and the manager may have let the attachment go by then.
      if (!attachment) continue;
      const bool marked =
          favourites ? CollectionManager::Instance()->FindAttachment(attachment->item_, false) != 0
                     : favourite;
      MarkFavourite(*attachment->item_, marked);
    }
  });
}

// The same for the feeds of the favourites (a feed's star is the private
// collection's only): every live feed of the address shows what the manager
// then answers for it.
void PostFeedMarks(const std::vector<uint64_t>& ids) {
  // Translated at once, not in the task, so the task depends on LocalIds alone and not on lists
  // that change meanwhile.
  std::vector<uint64_t> local_ids = FeedManager::Instance()->GetLocalIds(ids);
  if (local_ids.empty()) return;
  ThreadQueue::Main()->Post([local_ids = std::move(local_ids)] {
    for (uint64_t local_id : local_ids) {
      std::shared_ptr<Feed> feed = FeedManager::Instance()->Get(local_id);
      if (!feed) continue;
      std::vector<ContentFeedPtr> live;
      ContentFeed::FindLiveFeeds(feed->weblink_, &live);
      if (live.empty()) continue;
      // One live feed is enough to ask about, as they share the address; the mark is then set by
      // address and reaches the others.
      MarkFavourite(*feed, CollectionManager::Instance()->FindFeed(live.front(), false) != 0);
    }
  });
}

// The LocalId of the first member that the manager holds and that matches.
template <class M, class Matches>
uint64_t FindMemberIf(const std::vector<uint64_t>& local_ids, const M* manager,
                      const Matches& matches) {
  for (uint64_t local_id : local_ids) {
    auto member = manager->Get(local_id);
    if (member && matches(*member)) return local_id;
  }
  return 0;
}

bool SameItem(const ContentItem& a, const ContentItem& b) {
  return a.guid_ == b.guid_ && a.link_ == b.link_;
}

SessionToken LoginSession() { return LoginManager::Instance()->session(); }

// The update's ids plus the held members' server ids, sorted, less the
// deleted ones; the deleted list is emptied.
template <class M>
void MergeIds(std::vector<uint64_t>& ids, std::vector<uint64_t>& deleted,
              const std::vector<uint64_t>& held_local_ids, const M* manager) {
  // The held list is in local ids and the update's in server ids, so the held one is translated
  // back before the two are joined. With 7, 3 in the update, 3, 5 held and 5 deleted, the result
  // is 3, 3, 7.
  std::vector<uint64_t> held = manager->GetIds(held_local_ids);
  ids.insert(ids.end(), held.begin(), held.end());
  std::sort(ids.begin(), ids.end());
  // binary_search below needs the deleted ids in ascending order.
  std::sort(deleted.begin(), deleted.end());
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [&deleted](uint64_t id) {
                             return std::binary_search(deleted.begin(), deleted.end(), id);
                           }),
            ids.end());
  deleted.clear();
}

template <class M, class P>
uint64_t FindMember(const std::vector<uint64_t>& local_ids, const M* manager, const P& wanted) {
  return FindMemberIf(local_ids, manager,
                      [&wanted](const auto& member) { return member.Matches(wanted); });
}

// A Deleted record carrying the server Id of the held object (0, and so none
// written, when it is not held or has none).
template <class T, class M>
T RemovalRecord(uint64_t local_id, const M* manager) {
  T record;
  record.set_id(manager->GetId(local_id));
  record.set_deleted(true);
  return record;
}

// What the edits of attachments and of feeds differ in.
template <class T>
const auto* ManagerOf() {
  // The branch not taken is discarded at compile time, which lets the auto return type differ
  // between attachments and feeds.
  if constexpr (std::is_same_v<T, Attachment>) {
    return AttachmentManager::Instance();
  } else {
    return FeedManager::Instance();
  }
}
template <class T>
const std::vector<uint64_t>& MembersOf(const Collection& collection) {
  if constexpr (std::is_same_v<T, Attachment>) {
    return collection.attachmentIds_;
  } else {
    return collection.feedIds_;
  }
}
// The two Append overloads let the edit templates add records without knowing the member type. The
// id list stays empty because an edit names its members by nested records.
void Append(Collection& edit, const std::vector<Attachment>& records) {
  edit.AppendAttachments(records, {});
}
void Append(Collection& edit, const std::vector<Feed>& records) { edit.AppendFeeds(records, {}); }

// What tells a member: an item by guid and link, a feed by its address.
struct ItemKey {
  // A reference, so a key must not outlive the record or item it was made from.
  const ContentItem& item;
  bool operator==(const ItemKey& other) const { return SameItem(item, other.item); }
};
ItemKey KeyOf(const Attachment& attachment) { return ItemKey{*attachment.item_}; }
ItemKey KeyOf(const ContentItem& item) { return ItemKey{item}; }
const string16& KeyOf(const Feed& feed) { return feed.weblink_; }
const string16& KeyOf(const string16& weblink) { return weblink; }

// A record that adds the member anew: no server Id or Revision, a LocalId of
// its own.
template <class T>
T Renewed(const T& record) {
  // The copy still shares its item with the original; just the identity fields below are made new.
  T renewed = record;
  renewed.set_id(0);
  renewed.set_revision(0);
  renewed.set_local_id(DsObject::NewLocalId());
  return renewed;
}

}  // namespace

bool Collection::IsValid() const {
  // A feed's star belongs to the private collection, so feed marks are posted for that one alone,
  // while attachment marks are posted for either.
  const bool favourites = access_ == kPrivate;
  PostFavouriteMarks(attachmentIds_, true, favourites);
  PostFavouriteMarks(deletedAttachmentIds_, false, favourites);
  if (favourites) {
    PostFeedMarks(feedIds_);
    PostFeedMarks(deletedFeedIds_);
  }
  return true;
}

void Collection::MergeFrom(const std::shared_ptr<DsObject>& previous) {
  DsObject::MergeFrom(previous);
  // Without a previous collection the update's lists stay as received, deleted ids included.
  auto held = std::dynamic_pointer_cast<Collection>(previous);
  if (!held) return;
  // Must come before ResolveReferences: this object's lists are still server ids, while those of
  // the held collection are already local.
  MergeIds(attachmentIds_, deletedAttachmentIds_, held->attachmentIds_,
           AttachmentManager::Instance());
  MergeIds(feedIds_, deletedFeedIds_, held->feedIds_, FeedManager::Instance());
}

// Must run once per update and after MergeFrom. A second run would take the local ids for server
// ids and look up the wrong objects or drop them.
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

CollectionManager::CollectionManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  CollectionLookup::Install(this);
  // Ties the life of the pending edits to the login; see OnLoginEnded.
  LoginManager::StateChanged.connect(this, &CollectionManager::OnLoginEnded);
}

std::shared_ptr<Collection> CollectionManager::GetCollection(bool is_public) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const char16* access = is_public ? kPublic : kPrivate;
  for (const auto& [local_id, collection] : byLocalId_) {
    if (collection && collection->access_ == access) return collection;
  }
  return nullptr;
}

uint64_t CollectionManager::FindAttachment(const ContentItemPtr& item, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Pending edits are asked first because the held collection lags behind the user. An item just
  // removed answers 0 here even while the collection still lists it. A null item has no key and
  // goes straight to the collection.
  if (item) {
    if (const Pending* pending = FindPending<Attachment>(is_public, *item)) {
      return WishedId(*pending);
    }
  }
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  return collection ? collection->FindAttachment(item) : 0;
}

uint64_t CollectionManager::FindFeed(const ContentFeedPtr& feed, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (feed) {
    if (const Pending* pending = FindPending<Feed>(is_public, feed->GetUri())) {
      return WishedId(*pending);
    }
  }
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  return collection ? collection->FindFeed(feed) : 0;
}

std::shared_ptr<Collection> CollectionManager::NewEditRecord(bool is_public) const {
  std::shared_ptr<Collection> collection = GetCollection(is_public);
  if (!collection) return nullptr;
  auto edit = std::make_shared<Collection>();
  // The record carries the collection's server Id but none of its present members, so it describes
  // a change and not a whole list.
  edit->set_id(GetId(collection->local_id()));
  if (edit->id() == 0) return nullptr;
  return edit;
}

template <class T>
void CollectionManager::AddMembers(const std::vector<T>& records, bool is_public) {
  std::shared_ptr<Collection> edit = NewEditRecord(is_public);
  if (!edit) return;
  std::vector<T> sent;
  std::vector<uint64_t> serials;
  for (const T& record : records) {
    // Records already flagged deleted skip the tracking and are sent as they are.
    if (!record.deleted()) {
      // This also catches repeats within one call: for A, A, B the first A is tracked, the second
      // finds that entry and just refreshes it, and the record carries A and B.
      if (Pending* pending = FindPending<T>(is_public, record)) {
        pending->wish = true;
        // Keeps the newest record, so a later add sends its texts and not those of the earlier
        // one.
        pending->adding = record;
        continue;
      }
      serials.push_back(Track(is_public, record, true));
    }
    sent.push_back(record);
  }
  // When each record met an edit under way there is nothing to send; the wishes have been noted
  // above.
  if (!sent.empty()) {
    Append(*edit, sent);
    Send(edit, std::move(serials));
  }
  // An entry whose answer has come but which still waits for an update may have a new wish now.
  // Entries sent just above are skipped, being marked as sending.
  AdvanceAll();
}

template <class T>
void CollectionManager::RemoveMembers(const std::vector<uint64_t>& local_ids, bool is_public) {
  std::shared_ptr<Collection> edit = NewEditRecord(is_public);
  if (!edit) return;
  const auto* manager = ManagerOf<T>();
  std::vector<T> sent;
  std::vector<uint64_t> serials;
  for (uint64_t local_id : local_ids) {
    // A LocalId listed twice finds its own entry the second time, so one removal is sent.
    if (Pending* pending = FindPendingById<T>(is_public, local_id)) {
      pending->wish = false;
      continue;
    }
    if (std::shared_ptr<T> held = manager->Get(local_id)) {
      // Tracked as a renewed copy, so that if the user wants the member back, its entry already
      // holds a record without the old server Id.
      serials.push_back(Track(is_public, Renewed(*held), false));
    }
    sent.push_back(RemovalRecord<T>(local_id, manager));
  }
  if (!sent.empty()) {
    Append(*edit, sent);
    Send(edit, std::move(serials));
  }
  AdvanceAll();
}

void CollectionManager::AddAttachments(const std::vector<Attachment>& attachments, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddMembers(attachments, is_public);
}

void CollectionManager::RemoveAttachments(const std::vector<uint64_t>& local_ids, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RemoveMembers<Attachment>(local_ids, is_public);
}

void CollectionManager::AddFeeds(const std::vector<Feed>& feeds, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddMembers(feeds, is_public);
}

void CollectionManager::RemoveFeeds(const std::vector<uint64_t>& local_ids, bool is_public) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RemoveMembers<Feed>(local_ids, is_public);
}

void CollectionManager::ApplyServerObjects(const std::vector<DsObjectPtr>& objects, bool save) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The base class goes first: Advance below compares the wishes with the held collection, which
  // must already be the updated one.
  DsObjectManagerT<Collection>::ApplyServerObjects(objects, save);
  // An accepted edit whose result this update still does not show is
  // taken as the server has it now.
  for (Pending& pending : pending_) {
    // An entry still with the server keeps its accepted value, because OnEditAnswered falls back
    // on it if that edit is refused.
    if (!pending.sending) pending.accepted.reset();
  }
  AdvanceAll();
}

// KeyOf brings records, items and addresses to one comparable form, so callers may pass any of
// them. The pointer returned points into pending_ and is good until an entry is added or erased.
template <class T, class Key>
CollectionManager::Pending* CollectionManager::FindPending(bool is_public, const Key& key) {
  DropEarlierLogins();
  for (Pending& pending : pending_) {
    const T* adding = std::get_if<T>(&pending.adding);
    if (adding && pending.isPublic == is_public && KeyOf(*adding) == KeyOf(key)) return &pending;
  }
  return nullptr;
}

template <class T>
CollectionManager::Pending* CollectionManager::FindPendingById(bool is_public, uint64_t local_id) {
  // A held object is looked up by what it is, since the pending entry may carry a different
  // LocalId for the same member. The loop below serves ids that FindAttachment or FindFeed
  // answered from the adding record before the manager held it.
  if (std::shared_ptr<T> held = ManagerOf<T>()->Get(local_id)) {
    return FindPending<T>(is_public, *held);
  }
  DropEarlierLogins();
  for (Pending& pending : pending_) {
    const T* adding = std::get_if<T>(&pending.adding);
    if (adding && pending.isPublic == is_public && adding->local_id() == local_id) return &pending;
  }
  return nullptr;
}

uint64_t CollectionManager::WishedId(const Pending& pending) const {
  // An unwanted member answers 0 even if the held collection still has it.
  if (!pending.wish) return 0;
  const uint64_t held = HeldMember(pending);
  return held != 0
             ? held
             : std::visit([](const auto& adding) { return adding.local_id(); }, pending.adding);
}

void CollectionManager::DropEarlierLogins() {
  std::erase_if(pending_, [](const Pending& pending) { return !pending.session.IsCurrent(); });
}

// Entries are named by serial across calls because pending_ may move or lose them between sending
// and the answer; null means the entry has gone.
CollectionManager::Pending* CollectionManager::BySerial(uint64_t serial) {
  for (Pending& pending : pending_) {
    if (pending.serial == serial) return &pending;
  }
  return nullptr;
}

// The entry starts as already sending, so the caller must pass its serial to Send. Otherwise no
// answer would clear the flag and the member's later edits would wait on it.
uint64_t CollectionManager::Track(bool is_public, std::variant<Attachment, Feed> adding,
                                  bool wish) {
  Pending pending;
  pending.serial = nextSerial_++;
  pending.session = LoginSession();
  pending.isPublic = is_public;
  pending.adding = std::move(adding);
  pending.wish = wish;
  pending.sending = true;
  pending.sent = wish;
  pending_.push_back(std::move(pending));
  return pending_.back().serial;
}

uint64_t CollectionManager::HeldMember(const Pending& pending) const {
  std::shared_ptr<Collection> collection = GetCollection(pending.isPublic);
  if (!collection) return 0;
  // The variant's type picks both the member list and the manager to search; members are matched
  // by key, not by LocalId.
  return std::visit(
      [&collection](const auto& adding) {
        using T = std::decay_t<decltype(adding)>;
        return FindMemberIf(MembersOf<T>(*collection), ManagerOf<T>(),
                            [&adding](const T& member) { return KeyOf(member) == KeyOf(adding); });
      },
      pending.adding);
}

void CollectionManager::Send(const std::shared_ptr<Collection>& edit,
                             std::vector<uint64_t> serials) {
  // The session is taken when sending, so an answer that arrives after a change of login can be
  // told apart.
  TSServerApi::Instance()->EditCollections(
      {edit}, [serials = std::move(serials), session = LoginSession()](bool accepted) {
        CollectionManager::Instance()->OnEditAnswered(serials, session, accepted);
      });
}

void CollectionManager::OnEditAnswered(const std::vector<uint64_t>& serials,
                                       const SessionToken& session, bool accepted) {
  // An answer to an earlier login's edit must not touch this login's entries.
  if (!session.IsCurrent()) return;
  for (uint64_t serial : serials) {
    Pending* pending = BySerial(serial);
    if (pending == nullptr || !pending->sending) continue;
    pending->sending = false;
    if (accepted) {
      pending->accepted = pending->sent;
    } else {
      // Not tried again: the server's state stands, and is shown.
      const bool has = pending->accepted.value_or(HeldMember(*pending) != 0);
      // If an add of a new member is refused, accepted is empty and HeldMember gives 0, so has is
      // false; the wish of true drops to false and the mark is taken off.
      if (pending->wish != has) {
        pending->wish = has;
        Remark(*pending);
      }
    }
    // Goes by serial, not by the pointer above, because Advance may erase the entry.
    Advance(serial);
  }
}

// Decides the next step from the wish and the best known server state. Say the user adds an item
// and removes it before the answer: once the add is accepted, has is true and the wish false, but
// held is 0, so it waits. The update then brings the member, held becomes its LocalId, and the
// removal goes out.
void CollectionManager::Advance(uint64_t serial) {
  Pending* pending = BySerial(serial);
  if (pending == nullptr || pending->sending) return;
  const uint64_t held = HeldMember(*pending);
  // Once the held collection agrees with the accepted answer, it speaks for the server itself and
  // the note is no longer needed.
  if (pending->accepted && *pending->accepted == (held != 0)) pending->accepted.reset();
  const bool has = pending->accepted.value_or(held != 0);
  std::shared_ptr<Collection> edit;
  if (pending->wish != has) {
    // Removing needs the member's server Id: an accepted add waits for the
    // update that brings it.
    if (!pending->wish && held == 0) return;
    edit = NewEditRecord(pending->isPublic);
    if (!edit) {
      // No collection to edit, so the wish is given up as after a refusal, and the mark is put
      // back to match.
      pending->wish = has;
      Remark(*pending);
    }
  }
  if (!edit) {
    // While an accepted answer is not yet shown by the held collection the entry stays, so lookups
    // go on answering the wish and not the outdated list. The pointer is dead after the erase.
    if (!pending->accepted) {
      std::erase_if(pending_, [serial](const Pending& done) { return done.serial == serial; });
    }
    return;
  }
  // Both are set before Send: sending holds back further edits of this member, and sent is what an
  // acceptance will be recorded as, whatever the wish has become by then.
  pending->sending = true;
  pending->sent = pending->wish;
  std::visit(
      [&edit, held, wish = pending->wish](auto& adding) {
        using T = std::decay_t<decltype(adding)>;
        // Each add goes as a record of its own.
        if (wish) adding = Renewed(adding);
        // A removal is named by the server Id of the held member, not by the adding record, which
        // has none.
        Append(*edit, std::vector<T>{wish ? adding : RemovalRecord<T>(held, ManagerOf<T>())});
      },
      pending->adding);
  Send(edit, {serial});
}

void CollectionManager::AdvanceAll() {
  // The serials are gathered first because Advance may erase from pending_, which would upset a
  // loop over it.
  std::vector<uint64_t> serials;
  for (const Pending& pending : pending_) {
    if (!pending.sending) serials.push_back(pending.serial);
  }
  for (uint64_t serial : serials) Advance(serial);
}

void CollectionManager::Remark(const Pending& pending) {
  // The favourite mark answers for the private collection, so a public wish leaves it alone.
  if (pending.isPublic) return;
  std::visit([wish = pending.wish](const auto& adding) { MarkFavourite(adding, wish); },
             pending.adding);
}

void CollectionManager::OnLoginEnded(const string16& state) {
  // Other states leave the entries in place; those of a replaced login are dropped by
  // DropEarlierLogins at the next lookup.
  if (state == kLoginStateNotLoggedIn || state == kLoginStateLoginFailed) pending_.clear();
}

}  // namespace tesselo
