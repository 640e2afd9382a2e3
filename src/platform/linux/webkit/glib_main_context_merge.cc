// States: not merged (loop_ null, context not acquired) and merged (loop_ set,
// the hook added, the default context acquired by the loop thread). Within a
// pass of a merged loop: BeforeWait prepares and queries (prepared_), the
// loop polls, AfterWait checks and, when ready, dispatches. A pass nested in
// a dispatch skips the context, so GLib never sees prepare inside dispatch.
#include "platform/linux/webkit/glib_main_context_merge.h"

#include <glib.h>
#include <poll.h>

#include <cstddef>

#include "core/foundation/main_thread_dispatcher.h"
#include "core/foundation/thread_check.h"

namespace tesselo {

static_assert(sizeof(GPollFD) == sizeof(TurnPollFd));
static_assert(offsetof(GPollFD, fd) == offsetof(TurnPollFd, fd));
static_assert(offsetof(GPollFD, events) == offsetof(TurnPollFd, events));
static_assert(offsetof(GPollFD, revents) == offsetof(TurnPollFd, revents));
static_assert(G_IO_IN == POLLIN && G_IO_OUT == POLLOUT && G_IO_PRI == POLLPRI &&
              G_IO_ERR == POLLERR && G_IO_HUP == POLLHUP && G_IO_NVAL == POLLNVAL);

GlibMainContextMerge* GlibMainContextMerge::Get() {
  static GlibMainContextMerge* const merge = new GlibMainContextMerge();
  return merge;
}

bool GlibMainContextMerge::MergeInto(LoopTurnHooks* loop) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (loop == nullptr) return false;
  if (loop == loop_) return true;
  Unmerge();
  if (!g_main_context_acquire(g_main_context_default())) return false;
  const int id = loop->AddTurnHook(this);
  if (id == 0) {
    g_main_context_release(g_main_context_default());
    return false;
  }
  loop_ = loop;
  hookId_ = id;
  prepared_ = false;
  return true;
}

bool GlibMainContextMerge::EnsureMerged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (loop_ != nullptr) return true;
  return MergeInto(MainThreadDispatcher::MainLoopTurnHooks());
}

void GlibMainContextMerge::Unmerge() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (loop_ == nullptr) return;
  loop_->RemoveTurnHook(hookId_);
  OnLoopGone();
}

void GlibMainContextMerge::OnLoopGone() {
  if (loop_ == nullptr) return;
  loop_ = nullptr;
  hookId_ = 0;
  prepared_ = false;
  g_main_context_release(g_main_context_default());
}

void GlibMainContextMerge::BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) {
  prepared_ = false;
  if (dispatching_) return;
  GMainContext* context = g_main_context_default();
  // A source ready already makes the wait zero.
  if (g_main_context_prepare(context, &maxPriority_)) *timeout_ms = 0;
  int timeout = -1;
  if (polled_.size() < 8) polled_.resize(8);
  for (;;) {
    const int needed = g_main_context_query(context, maxPriority_, &timeout,
                                            reinterpret_cast<GPollFD*>(polled_.data()),
                                            static_cast<int>(polled_.size()));
    if (needed <= static_cast<int>(polled_.size())) {
      polled_.resize(static_cast<size_t>(needed));
      break;
    }
    polled_.resize(static_cast<size_t>(needed));
  }
  for (const TurnPollFd& entry : polled_) fds->push_back(TurnPollFd{entry.fd, entry.events, 0});
  if (timeout >= 0 && (*timeout_ms < 0 || timeout < *timeout_ms)) *timeout_ms = timeout;
  prepared_ = true;
}

void GlibMainContextMerge::AfterWait(const TurnPollFd* fds, size_t count) {
  if (!prepared_) return;
  prepared_ = false;
  for (size_t i = 0; i < polled_.size() && i < count; ++i) polled_[i].revents = fds[i].revents;
  GMainContext* context = g_main_context_default();
  if (!g_main_context_check(context, maxPriority_, reinterpret_cast<GPollFD*>(polled_.data()),
                            static_cast<int>(polled_.size())))
    return;
  ++dispatches_;
  dispatching_ = true;
  g_main_context_dispatch(context);
  dispatching_ = false;
}

}  // namespace tesselo
