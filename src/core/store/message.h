// Messages between users of the account server: a Message as the server
// lists it, and a MessageSend being written. Both are stored under the type
// name "Message"; only Message is made from text.
#ifndef VISTRAMA_CORE_STORE_MESSAGE_H_
#define VISTRAMA_CORE_STORE_MESSAGE_H_

#include <cstdint>
#include <vector>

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
  // Appends the items to attachments_ and the ids to attachmentId_.
  void AddAttachments(const std::vector<Attachment>& items, const std::vector<uint64_t>& local_ids);

  // Recipients who are not contacts, each of kind "Email".
  std::vector<GenericRoute> routes_;
  // Addresses typed in the send panel, not yet resolved; not stored.
  std::vector<EmailRoute> pendingRoutes_;
  // Items the server does not know yet, sent in full.
  std::vector<Attachment> attachments_;
};

class MessageManager : public DsObjectSingletonManagerT<Message, MessageManager> {
 private:
  friend class Singleton<MessageManager>;
  MessageManager() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_MESSAGE_H_
