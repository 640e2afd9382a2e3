// How the attachment feeds reach the object store's messages: the store
// installs a MessageThreadSource (InstalledService) and re-emits its change
// notices and the login state on the signals here. Until it does, threads
// have no items.
#ifndef VISTRAMA_CORE_FEEDS_MESSAGE_THREAD_SOURCE_H_
#define VISTRAMA_CORE_FEEDS_MESSAGE_THREAD_SOURCE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/foundation/installed_service.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentFeed;

// The login state the store reports when the user logged out.
inline constexpr char16 kThreadLoginStateLoggedOut[] = u"Not Logged In";

// Main thread only.
class MessageThreadSource : public InstalledService<MessageThreadSource> {
 public:
  virtual ~MessageThreadSource() = default;

  // The store's notices as the feeds hear them, made on first use and kept
  // for the process: stored messages changed, stored attachments changed,
  // the login state (its name) changed.
  static sigslot::signal0<>& MessagesChanged();
  static sigslot::signal0<>& AttachmentsChanged();
  static sigslot::signal1<const string16&>& LoginStateChanged();

  // Detached copies, belonging to `feed`, of the attachments of the
  // thread's messages that have a sender: message after message in the
  // thread's order, each message's attachments in its order; attachments
  // the store does not hold are skipped. Empty while nobody is logged in
  // (an anonymous session counts) and for thread 0.
  virtual std::vector<ContentItemPtr> CreateThreadItems(uint64_t thread_id,
                                                        const std::weak_ptr<ContentFeed>& feed) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_MESSAGE_THREAD_SOURCE_H_
