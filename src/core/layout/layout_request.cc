#include "core/layout/layout_request.h"

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"

// A request's two parties: the owner (Release) and the job (Complete, always
// exactly once after the start, on the main thread).
// - not started: running_ false and no job; Release deletes;
// - running, listener set: neither has happened;
// - released first: listener null, running_ false; Complete finds no
//   listener and deletes;
// - completed first: Complete calls the listener, then sets running_ false
//   (unless the listener released inside the call, when it deletes); the
//   later Release deletes.
// The delete decision is only ever taken on the main thread; workers read
// running_ only to skip work nobody waits for.

namespace vistrama_layout {

const tesselo::char16* const kLayoutStateNames[kLayoutStateCount] = {
    u"",         u"placeholder", u"thumbnail",   u"thumbnail-hover",
    u"selected", u"thumbnail",   u"full-screen",
};

LayoutRequest::~LayoutRequest() = default;

void LayoutRequest::Release() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  listener_ = nullptr;
  if (running_.exchange(false, std::memory_order_acq_rel)) return;  // the job deletes it
  delete this;
}

void LayoutRequest::Complete() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (listener_) listener_->OnLayoutRequestComplete(this);
  if (!running_.load(std::memory_order_acquire)) {
    delete this;  // released before or inside the callback
    return;
  }
  listener_ = nullptr;
  running_.store(false, std::memory_order_release);
}

void LayoutRequest::PostComplete() {
  tesselo::ThreadQueue::Main()->Post([this] { Complete(); });
}

}  // namespace vistrama_layout
