/*
 * Links the message store to the feeds: it builds a thread's content items on request and passes
 * store and login changes on as the feeds' own signals. The change signals carry no details, so a
 * listener has to ask for the items again.
 */
#include "core/store/message_threads.h"

#include "core/foundation/thread_check.h"
#include "core/store/attachment.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"

namespace tesselo {

StoreMessageThreads* StoreMessageThreads::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Never deleted, so the connected slots and the installed source stay valid until the process
  // ends.
  static StoreMessageThreads* const instance = new StoreMessageThreads();
  return instance;
}

StoreMessageThreads::StoreMessageThreads() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Uses the type's static signal rather than MessageManager::Instance, whose constructor may be
  // the caller.
  DsObjectManagerT<Message>::Changed().connect(this, &StoreMessageThreads::OnMessageNotices);
  DsObjectManagerT<Attachment>::Changed().connect(this, &StoreMessageThreads::OnAttachmentNotices);
  LoginManager::StateChanged.connect(this, &StoreMessageThreads::OnLoginStateChanged);
  MessageThreadSource::Install(this);
}

std::vector<ContentItemPtr> StoreMessageThreads::CreateThreadItems(
    uint64_t thread_id, const std::weak_ptr<ContentFeed>& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<ContentItemPtr> items;
  // A zero thread id or a logged-out session gives an empty list, hence no items.
  const MessageList list =
      MessageManager::Instance()->GetMessages(kMessageQueryThreadOldestFirst, thread_id);
  for (const std::shared_ptr<Message>& message : list.messages) {
    for (const std::shared_ptr<Attachment>& attachment : message->GetAttachments()) {
      // An older message with A and B and a newer one with C give A, B, C.
      items.push_back(attachment->CreateItem(feed));
    }
  }
  return items;
}

void StoreMessageThreads::OnMessageNotices(const DsObjectManager::Notifications&) {
  MessagesChanged().emit();
}

void StoreMessageThreads::OnAttachmentNotices(const DsObjectManager::Notifications&) {
  AttachmentsChanged().emit();
}

void StoreMessageThreads::OnLoginStateChanged(const string16& state) {
  LoginStateChanged().emit(state);
}

}  // namespace tesselo
