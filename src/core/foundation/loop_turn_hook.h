// A part of the main loop's pass that another event loop's sources need: a
// library with a loop of its own (GLib's) has its descriptors polled and its
// timeout kept by the host's one loop, then checks and dispatches on the same
// pass, so no second thread ever runs a loop. Loop thread only.
#ifndef VISTRAMA_CORE_FOUNDATION_LOOP_TURN_HOOK_H_
#define VISTRAMA_CORE_FOUNDATION_LOOP_TURN_HOOK_H_

#include <cstddef>
#include <vector>

namespace tesselo {

// One descriptor polled in a pass; the layout of struct pollfd.
struct TurnPollFd {
  int fd;
  short events;
  short revents;
};

class LoopTurnHook {
 public:
  // Before the loop waits: appends the descriptors to poll (revents 0) to
  // *fds, past what is there, and may lower *timeout_ms (-1: no limit).
  virtual void BeforeWait(std::vector<TurnPollFd>* fds, int* timeout_ms) = 0;
  // On the same pass, after the wait: the entries it appended, in order,
  // with their revents.
  virtual void AfterWait(const TurnPollFd* fds, size_t count) = 0;
  // The loop is being destroyed with the hook still added: it is called no
  // more.
  virtual void OnLoopGone() {}

 protected:
  ~LoopTurnHook() = default;
};

// A loop that runs hooks on each pass, in the order added. A hook removed
// during a pass is called no more, not even in that pass; one added during a
// pass starts with the next. Loop thread only.
class LoopTurnHooks {
 public:
  virtual ~LoopTurnHooks() = default;
  // The caller keeps ownership and removes the hook before destroying it.
  // Returns its id (positive), or 0 when the loop cannot run hooks.
  virtual int AddTurnHook(LoopTurnHook* hook) = 0;
  // Nothing for an id that is not added.
  virtual void RemoveTurnHook(int hook_id) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_LOOP_TURN_HOOK_H_
