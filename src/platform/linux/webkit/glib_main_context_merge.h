// GLib's default main context, where GTK and WebKit put their sources, run by
// the host's own loop: each pass of that loop polls the context's descriptors
// beside its own, keeps the context's timeout, then checks and dispatches it.
// No thread but the loop's ever runs the context: it stays acquired by the
// loop thread while merged.
#ifndef VISTRAMA_PLATFORM_LINUX_WEBKIT_GLIB_MAIN_CONTEXT_MERGE_H_
#define VISTRAMA_PLATFORM_LINUX_WEBKIT_GLIB_MAIN_CONTEXT_MERGE_H_

#include <cstdint>
#include <vector>

#include "core/foundation/loop_turn_hook.h"

namespace tesselo {

// The process's one merge. Main thread (the loop's) only.
class GlibMainContextMerge final : public LoopTurnHook {
 public:
  // Made on first use and kept for the process.
  static GlibMainContextMerge* Get();

  // Merges into `loop`; true when merged into it (already, or now). A merge
  // into another loop ends first. False, and nothing merged, when the loop
  // runs no hooks or another thread owns the default context.
  bool MergeInto(LoopTurnHooks* loop);
  // Into the installed main loop (MainThreadDispatcher::MainLoopTurnHooks)
  // unless merged somewhere already.
  bool EnsureMerged();
  // Leaves the loop and gives the context up; nothing when not merged.
  void Unmerge();
  bool IsMerged() const { return loop_ != nullptr; }

  // Passes whose check found the context ready, and so dispatched it.
  uint64_t dispatch_count() const { return dispatches_; }

  // LoopTurnHook.
  void BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) override;
  void AfterWait(const TurnPollFd* fds, size_t count) override;
  void OnLoopGone() override;

 private:
  GlibMainContextMerge() = default;
  ~GlibMainContextMerge() = default;

  LoopTurnHooks* loop_ = nullptr;
  int hookId_ = 0;
  // The pass's query, kept for its check: the poll records (GPollFD has
  // pollfd's layout) and the highest priority ready at prepare.
  std::vector<TurnPollFd> polled_;
  int maxPriority_ = 0;
  bool prepared_ = false;
  // A source dispatched now may run a nested pass of the loop: that pass
  // leaves the context alone.
  bool dispatching_ = false;
  uint64_t dispatches_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_WEBKIT_GLIB_MAIN_CONTEXT_MERGE_H_
