/*
 * Hands out three signals, each a heap object behind a function-local static that is never
 * deleted, so slots torn down late at process exit can still disconnect; every call checks for the
 * main thread first.
 */
#include "core/feeds/message_thread_source.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

sigslot::signal0<>& MessageThreadSource::MessagesChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static auto* const signal = new sigslot::signal0<>;
  return *signal;
}

sigslot::signal0<>& MessageThreadSource::AttachmentsChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static auto* const signal = new sigslot::signal0<>;
  return *signal;
}

sigslot::signal1<const string16&>& MessageThreadSource::LoginStateChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static auto* const signal = new sigslot::signal1<const string16&>;
  return *signal;
}

}  // namespace tesselo
