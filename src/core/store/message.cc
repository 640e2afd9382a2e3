/*
 * Turns server ids into local ids on stored messages, answers queries over them, and turns drafts
 * into what the server takes. A query first resolves references on the held messages, then
 * filters, then sorts or groups, so the filters and Group rely on local ids filled moments before.
 * Sending runs the other way: MessageManager::Send copies each draft, Prepare translates local ids
 * to server ids, and the survivors go to TSServerApi in one call. Additions to the store come back
 * through OnMessageNotices, which passes the unread ones on.
 */
#include "core/store/message.h"

#include <algorithm>
#include <map>

#include "core/foundation/thread_check.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "core/store/message_threads.h"
#include "core/store/ts_server_api.h"

namespace tesselo {

// The base part goes first because it names the archive. The local ids are left out:
// ResolveReferences derives them again from the server ids.
void Message::Serialize(Archive& archive) {
  MessageBaseT<Message>::Serialize(archive);
  archive.Field(u"Status", status_);
  archive.Field(u"Timestamp", timestamp_);
  archive.Field(u"SenderId", senderId_);
}

bool Message::IsValid() const {
  return timestamp_ != 0 && senderId_ != 0 && MessageBaseT<Message>::IsValid();
}

// Cheap to repeat: once an id list is complete, its size test skips the lookup. With three server
// recipients and two held contacts, 2 < 3 makes the next call look up all three again. The result
// replaces the old list, so nothing is entered twice.
void Message::ResolveReferences() {
  const ContactManager* contacts = ContactManager::Instance();
  if (senderLocalId_ == 0 && senderId_ != 0) senderLocalId_ = contacts->GetLocalId(senderId_);
  if (recipientLocalIds_.size() < recipientId_.size()) {
    recipientLocalIds_ = contacts->GetLocalIds(recipientId_);
  }
  // Like the recipients: an attachment applied after its message is found
  // at a later call.
  if (attachmentLocalIds_.size() < attachmentId_.size()) {
    attachmentLocalIds_ = AttachmentManager::Instance()->GetLocalIds(attachmentId_);
  }
}

namespace {

bool Contains(const std::vector<uint64_t>& ids, uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// While the own contact is unknown its id is 0 and no message counts as incoming. The answer
// depends on recipientLocalIds_, so ResolveReferences has to run first.
bool Message::IsIncoming() const {
  const uint64_t self = LoginManager::Instance()->GetSelfContactId();
  return self != 0 && Contains(recipientLocalIds_, self);
}

// The own contact takes part in whatever the user sent or received, so the plain test would match
// far too much for it. It therefore has to be both sender and recipient.
bool Message::Involves(uint64_t contact_local_id) const {
  if (contact_local_id == LoginManager::Instance()->GetSelfContactId()) {
    return senderLocalId_ == contact_local_id && Contains(recipientLocalIds_, contact_local_id);
  }
  return senderLocalId_ == contact_local_id || Contains(recipientLocalIds_, contact_local_id);
}

// Reads the local ids alone, so before ResolveReferences has filled them the result is empty.
std::vector<std::shared_ptr<Attachment>> Message::GetAttachments() const {
  const AttachmentManager* attachments = AttachmentManager::Instance();
  std::vector<std::shared_ptr<Attachment>> held;
  for (uint64_t local_id : attachmentLocalIds_) {
    if (std::shared_ptr<Attachment> attachment = attachments->Get(local_id)) {
      held.push_back(std::move(attachment));
    }
  }
  return held;
}

// pendingRoutes_ is not written, so an address still waiting there is missing from the archive
// until Prepare has turned it into a recipient or a route.
void MessageSend::Serialize(Archive& archive) {
  MessageBaseT<MessageSend>::Serialize(archive);
  // A route has no archive form of its own: its text is the entry.
  SerializeRoutes(archive, u"Route", routes_);
  archive.Field(u"Attachment", attachments_);
}

void MessageSend::AddPendingRoute(const EmailRoute& route) { pendingRoutes_.push_back(route); }

// Meant to run once per object: it replaces local ids with server ids in place, and a second run
// would look those server ids up as if they were local. MessageManager::Send keeps to this by
// preparing a fresh copy each time.
bool MessageSend::Prepare() {
  const ContactManager* contacts = ContactManager::Instance();
  for (const EmailRoute& typed : pendingRoutes_) {
    // Text that held no address names nobody; it is never sent.
    if (!typed.IsValid()) continue;
    // A contact the server cannot name by id is reached by its address.
    std::shared_ptr<Contact> contact = contacts->FindContact(typed);
    if (contact && contact->id() != 0) {
      // The local id goes in, not the server id just tested, because the whole list is still local
      // and is translated together after the loop.
      recipientId_.push_back(contact->local_id());
    } else {
      routes_.emplace_back(kEmailRouteKind, typed.address());
    }
  }
  pendingRoutes_.clear();
  recipientId_ = contacts->GetIds(recipientId_);

  // Items the server knows go by id; the others in full.
  const AttachmentManager* manager = AttachmentManager::Instance();
  std::vector<Attachment> unknown;
  std::vector<uint64_t> known;
  for (Attachment& attachment : attachments_) {
    std::shared_ptr<Attachment> held = manager->Get(attachment.local_id());
    if (held && held->id() != 0) {
      known.push_back(attachment.local_id());
    } else {
      // Moving leaves an emptied element behind in attachments_, which is harmless because the
      // vector is replaced right after the loop.
      unknown.push_back(std::move(attachment));
    }
  }
  attachments_ = std::move(unknown);
  attachmentId_.insert(attachmentId_.end(), known.begin(), known.end());
  // Runs after the known items were appended, so they and the ids given to AddAttachments are
  // translated in one pass.
  attachmentId_ = manager->GetIds(attachmentId_);
  return !recipientId_.empty() || !routes_.empty();
}

bool MessageSend::Send() const { return MessageManager::Instance()->Send({*this}); }

// Call it before Prepare, since the ids are local ones that Prepare translates. Duplicates are
// kept.
void MessageSend::AddAttachments(const std::vector<Attachment>& items,
                                 const std::vector<uint64_t>& local_ids) {
  attachments_.insert(attachments_.end(), items.begin(), items.end());
  attachmentId_.insert(attachmentId_.end(), local_ids.begin(), local_ids.end());
}

sigslot::signal1<const DsObjectManager::Notifications&> MessageManager::UnreadAdded;

// The forwarder's constructor connects to signals without asking for MessageManager::Instance, so
// making it here does not re-enter this singleton while it is being built.
MessageManager::MessageManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Changed().connect(this, &MessageManager::OnMessageNotices);
  StoreMessageThreads::Instance();
}

namespace {

// Strict, so equal times compare false both ways and the stable sort leaves them in the order they
// came.
bool Newer(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
  return a->timestamp_ > b->timestamp_;
}

bool Older(const std::shared_ptr<Message>& a, const std::shared_ptr<Message>& b) {
  return a->timestamp_ < b->timestamp_;
}

// Groups with a received message by its time, newest first, ahead of the
// groups without; those by their newest message.
bool GroupFirst(const MessageGroup& a, const MessageGroup& b) {
  if (a.lastReceived != 0) return b.lastReceived == 0 || a.lastReceived > b.lastReceived;
  return b.lastReceived == 0 && a.newest > b.newest;
}

std::vector<MessageGroup> Group(const std::vector<std::shared_ptr<Message>>& messages,
                                MessageQuery kind) {
  // Ordered by key, so groups that compare equal in the final stable sort stay in ascending key
  // order.
  std::map<uint64_t, MessageGroup> by_key;
  auto add = [&by_key](uint64_t key, const std::shared_ptr<Message>& message) {
    if (key == 0) return;
    MessageGroup& group = by_key[key];
    group.key = key;
    group.messages.push_back(message);
  };
  for (const std::shared_ptr<Message>& message : messages) {
    // By contact, a message received from contact 7 lands in group 7 alone, while one the user
    // sent to 4 and 9 lands in both groups, which share the same Message object.
    if (kind == kMessageQueryByThread) {
      add(message->threadId_, message);
    } else if (message->IsIncoming()) {
      add(message->senderLocalId_, message);
    } else {
      // What the user sent is in the conversation with every recipient.
      for (uint64_t recipient : message->recipientLocalIds_) add(recipient, message);
    }
  }
  std::vector<MessageGroup> groups;
  groups.reserve(by_key.size());
  for (auto& [key, group] : by_key) {
    std::stable_sort(group.messages.begin(), group.messages.end(), Newer);
    // A group comes into being together with its first message, so front and back exist here.
    group.newest = group.messages.front()->timestamp_;
    auto received = std::find_if(group.messages.begin(), group.messages.end(),
                                 [](const auto& message) { return message->IsIncoming(); });
    // With times 30, 20 and 10 where only 20 was received, this gives 20; with none received it
    // gives 10.
    group.lastReceived =
        (received != group.messages.end() ? *received : group.messages.back())->timestamp_;
    groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(), GroupFirst);
  return groups;
}

}  // namespace

MessageList MessageManager::GetMessages(MessageQuery kind, uint64_t id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MessageList list;
  if (!LoginManager::Instance()->IsLoggedIn(true)) return list;
  // A separate pass before filtering, since IsIncoming, Involves and the sender test below read
  // local ids that may have become resolvable since the last query.
  for (const auto& [local_id, message] : byLocalId_) {
    if (message) message->ResolveReferences();
  }
  // A range test on the enumerators' values: the kinds that need an id must stay contiguous.
  const bool with_id =
      kind >= kMessageQueryWithContactNewestFirst && kind <= kMessageQueryThreadOldestFirst;
  if (with_id && id == 0) return list;

  for (const auto& [local_id, message] : byLocalId_) {
    // A sender that is no held contact keeps the message out of every list.
    if (!message || message->senderLocalId_ == 0) continue;
    bool taken = true;
    switch (kind) {
      case kMessageQueryReceived:
        taken = message->IsIncoming();
        break;
      case kMessageQueryWithContactNewestFirst:
      case kMessageQueryWithContactOldestFirst:
        taken = message->Involves(id);
        break;
      case kMessageQueryThreadNewestFirst:
      case kMessageQueryThreadOldestFirst:
        taken = message->threadId_ == id;
        break;
      case kMessageQueryAll:
      case kMessageQueryByContact:
      case kMessageQueryByThread:
        break;
      // A value outside the enumeration selects nothing.
      default:
        taken = false;
    }
    if (taken) list.messages.push_back(message);
  }

  switch (kind) {
    case kMessageQueryReceived:
    case kMessageQueryWithContactNewestFirst:
    case kMessageQueryThreadNewestFirst:
      std::stable_sort(list.messages.begin(), list.messages.end(), Newer);
      break;
    case kMessageQueryWithContactOldestFirst:
    case kMessageQueryThreadOldestFirst:
      std::stable_sort(list.messages.begin(), list.messages.end(), Older);
      break;
    case kMessageQueryByContact:
    case kMessageQueryByThread:
      list.groups = Group(list.messages, kind);
      // Group has copied the pointers, so the messages live on in the groups and the answer
      // carries one form only.
      list.messages.clear();
      break;
    default:
      break;
  }
  return list;
}

bool MessageManager::Send(const std::vector<MessageSend>& messages) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<MessageSend> outgoing;
  outgoing.reserve(messages.size());
  for (const MessageSend& message : messages) {
    MessageSend copy(message);
    // A draft left without recipient or route is dropped without failing the others.
    if (copy.Prepare()) outgoing.push_back(std::move(copy));
  }
  return TSServerApi::Instance()->SendMessages(outgoing);
}

void MessageManager::OnMessageNotices(const Notifications& notices) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Notifications unread;
  for (const Notification& notice : notices) {
    if (notice.type != kAdd) continue;
    // The notice carries just an id, so the status is read from the message held now; one that is
    // no longer held is skipped.
    std::shared_ptr<Message> message = Get(notice.id);
    if (message && message->status_ == u"Unread") unread.push_back(notice);
  }
  if (notificationsEnabled_ && !unread.empty()) UnreadAdded.emit(unread);
}

}  // namespace tesselo
