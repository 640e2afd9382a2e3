// Messages between users of the account server: a Message as the server
// lists it, and a MessageSend being written. Both are stored under the type
// name "Message"; only Message is made from text.
#ifndef VISTRAMA_CORE_STORE_MESSAGE_H_
#define VISTRAMA_CORE_STORE_MESSAGE_H_

#include <cstdint>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/store/attachment.h"
#include "core/store/contact_route.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

class MessageManager;

// What received and outgoing messages share. Main thread.
template <class T>
class MessageBaseT : public DsObjectT<T, MessageManager> {
 public:
  static constexpr char16 kTypeName[] = u"Message";

  // Names the archive "Message"; the header, then "Body", "ThreadId",
  // "ParentId" and the number lists "RecipientId" and "AttachmentId".
  void Serialize(Archive& archive) override {
    archive.SetName(kTypeName);
    DsObject::Serialize(archive);
    archive.Field(u"Body", body_);
    archive.Field(u"ThreadId", threadId_);
    archive.Field(u"ParentId", parentId_);
    archive.Field(u"RecipientId", recipientId_);
    archive.Field(u"AttachmentId", attachmentId_);
  }
  // Id and ThreadId non-zero and at least one recipient.
  bool IsValid() const override {
    return this->id() != 0 && threadId_ != 0 && !recipientId_.empty();
  }

  string16 body_;
  uint64_t threadId_ = 0;  // 0 for a new thread
  uint64_t parentId_ = 0;  // the message this one answers; 0 when none
  // Server contact ids in stored and sent messages; local ids while an
  // outgoing message is written.
  std::vector<uint64_t> recipientId_;
  std::vector<uint64_t> attachmentId_;
};

class Message : public MessageBaseT<Message> {
 public:
  Message() = default;
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

  // The shared part, then "Status", "Timestamp", "SenderId".
  void Serialize(Archive& archive) override;
  // Timestamp, SenderId, Id and ThreadId non-zero and at least one recipient.
  bool IsValid() const override;
  // Fills the local ids from the server ids while they are incomplete:
  // contacts and attachments the managers do not hold yet are skipped and
  // looked up again at the next call.
  void ResolveReferences() override;

  // The user received it: the own contact is among the recipients.
  bool IsIncoming() const;
  // Another contact sent or received it; the own contact, only a message the
  // user sent to himself.
  bool Involves(uint64_t contact_local_id) const;
  // The attachments the AttachmentManager holds, in order; others skipped.
  std::vector<std::shared_ptr<Attachment>> GetAttachments() const;

  string16 status_ = u"Unread";
  uint64_t timestamp_ = 0;  // server time; only compared
  uint64_t senderId_ = 0;
  // Local ids derived from the server ids; not stored.
  uint64_t senderLocalId_ = 0;
  std::vector<uint64_t> recipientLocalIds_;
  std::vector<uint64_t> attachmentLocalIds_;
};

class MessageSend : public MessageBaseT<MessageSend> {
 public:
  MessageSend() = default;
  MessageSend(const MessageSend&) = default;
  MessageSend& operator=(const MessageSend&) = default;

  // The shared part, then "Route" as text entries ("Email:address") and the
  // nested "Attachment" records.
  void Serialize(Archive& archive) override;

  void AddPendingRoute(const EmailRoute& route);
  // Turns what the send panel filled into what the server takes: typed
  // addresses become the ids of contacts that have them or "Email:" routes,
  // contact LocalIds become server ids, and attachments the server knows go
  // by server id only. True when some recipient is left.
  bool Prepare();
  // Sends a copy of this message alone; true when a request was made.
  bool Send() const;
  // Appends the items to attachments_ and the ids to attachmentId_.
  void AddAttachments(const std::vector<Attachment>& items, const std::vector<uint64_t>& local_ids);

  // Recipients who are not contacts, each of kind "Email".
  std::vector<GenericRoute> routes_;
  // Addresses typed in the send panel, not yet resolved; not stored.
  std::vector<EmailRoute> pendingRoutes_;
  // Items the server does not know yet, sent in full.
  std::vector<Attachment> attachments_;
};

// What GetMessages selects and how it orders it.
enum MessageQuery : int {
  kMessageQueryAll = 0,                     // ascending LocalId
  kMessageQueryReceived = 1,                // newest first
  kMessageQueryWithContactNewestFirst = 2,  // involving the contact id
  kMessageQueryWithContactOldestFirst = 3,
  kMessageQueryThreadNewestFirst = 4,  // of the thread id
  kMessageQueryThreadOldestFirst = 5,
  kMessageQueryByContact = 6,  // grouped by conversation partner
  kMessageQueryByThread = 7,   // grouped by thread
};

// The messages of one contact or thread. Timestamps are the server's.
struct MessageGroup {
  uint64_t key = 0;  // the contact's LocalId or the thread id
  // The newest received message's time; without one, the oldest message's.
  uint64_t lastReceived = 0;
  uint64_t newest = 0;
  std::vector<std::shared_ptr<Message>> messages;  // newest first
  size_t cursor = 0;

  // The message at the cursor, moving it on; null at the end.
  Message* NextMessage() { return cursor < messages.size() ? messages[cursor++].get() : nullptr; }
};

// The answer of a query: messages for the plain kinds, groups for 6 and 7.
struct MessageList {
  std::vector<std::shared_ptr<Message>> messages;
  size_t messageCursor = 0;
  std::vector<MessageGroup> groups;
  size_t groupCursor = 0;

  Message* NextMessage() {
    return messageCursor < messages.size() ? messages[messageCursor++].get() : nullptr;
  }
  MessageGroup* NextGroup() {
    return groupCursor < groups.size() ? &groups[groupCursor++] : nullptr;
  }
};

class MessageManager : public DsObjectSingletonManagerT<Message, MessageManager> {
 public:
  // The "Add" notices of messages whose status is "Unread", emitted while
  // the manager's notices are on. Main thread.
  static sigslot::signal1<const Notifications&> UnreadAdded;

  // Empty while logged out (an anonymous session counts as logged in), and
  // for kinds 2 to 5 with id 0. `id` is a contact LocalId for kinds 2 and 3,
  // a thread id for 4 and 5, unread otherwise. Messages whose sender is no
  // held contact are left out. Equal time stamps keep LocalId order.
  MessageList GetMessages(MessageQuery kind, uint64_t id);

  // Prepares copies of the messages and sends those with a recipient and no
  // server id in one request; the messages themselves are not changed and
  // nothing is stored. True when a request was made.
  bool Send(const std::vector<MessageSend>& messages);

  // The message type's notices: picks out the unread additions.
  void OnMessageNotices(const Notifications& notices);

 private:
  friend class Singleton<MessageManager>;
  MessageManager();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_MESSAGE_H_
