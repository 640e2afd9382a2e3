#include "core/feeds/message_thread_source.h"

namespace tesselo {

sigslot::signal0<>& MessageThreadSource::MessagesChanged() {
  static auto* const signal = new sigslot::signal0<>;
  return *signal;
}

sigslot::signal0<>& MessageThreadSource::AttachmentsChanged() {
  static auto* const signal = new sigslot::signal0<>;
  return *signal;
}

sigslot::signal1<const string16&>& MessageThreadSource::LoginStateChanged() {
  static auto* const signal = new sigslot::signal1<const string16&>;
  return *signal;
}

}  // namespace tesselo
