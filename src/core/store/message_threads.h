// The object store's side of the attachment feeds: the items of a message
// thread, and the store's notices re-emitted on the feeds' signals.
#ifndef VISTRAMA_CORE_STORE_MESSAGE_THREADS_H_
#define VISTRAMA_CORE_STORE_MESSAGE_THREADS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/feeds/message_thread_source.h"
#include "core/foundation/sigslot.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

// Made by the message, attachment and login managers' constructors, so that
// whatever can emit a notice has its forwarder; installs itself as the
// feeds' MessageThreadSource when made. Lives for the process. Main thread
// only.
class StoreMessageThreads : public MessageThreadSource, public sigslot::has_slots<> {
 public:
  static StoreMessageThreads* Instance();

  // The thread's messages through MessageManager::GetMessages (kind 5), then
  // each one's held attachments.
  std::vector<ContentItemPtr> CreateThreadItems(uint64_t thread_id,
                                                const std::weak_ptr<ContentFeed>& feed) override;

 private:
  StoreMessageThreads();

  void OnMessageNotices(const DsObjectManager::Notifications&);
  void OnAttachmentNotices(const DsObjectManager::Notifications&);
  void OnLoginStateChanged(const string16& state);
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_MESSAGE_THREADS_H_
