#include "core/store/message.h"

namespace tesselo {

void Message::Serialize(Archive& archive) {
  MessageBaseT<Message>::Serialize(archive);
  archive.Field(u"Status", status_);
  archive.Field(u"Timestamp", timestamp_);
  archive.Field(u"SenderId", senderId_);
}

bool Message::IsValid() const {
  return timestamp_ != 0 && senderId_ != 0 && MessageBaseT<Message>::IsValid();
}

void MessageSend::Serialize(Archive& archive) {
  MessageBaseT<MessageSend>::Serialize(archive);
  // A route has no archive form of its own: its text is the entry.
  SerializeRoutes(archive, u"Route", routes_);
  archive.Field(u"Attachment", attachments_);
}

void MessageSend::AddPendingRoute(const EmailRoute& route) { pendingRoutes_.push_back(route); }

void MessageSend::AddAttachments(const std::vector<Attachment>& items,
                                 const std::vector<uint64_t>& local_ids) {
  attachments_.insert(attachments_.end(), items.begin(), items.end());
  attachmentId_.insert(attachmentId_.end(), local_ids.begin(), local_ids.end());
}

}  // namespace tesselo
