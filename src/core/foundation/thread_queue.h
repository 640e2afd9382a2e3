#ifndef VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_
#define VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_

#include <mutex>
#include <vector>

#include "core/foundation/task.h"

namespace tesselo {

// Work posted to one thread. Post appends under the queue mutex and wakes the
// queue only when the list was empty, so a batch of posts costs one wake; the
// queue's thread then runs the whole batch in ProcessPending. The mutex guards
// the list only and is never held while a task runs, so tasks may post again,
// to any queue including their own (those land in the next batch).
class ThreadQueue {
 public:
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // The host's main thread. Created on first use and never destroyed; the
  // first caller's thread is taken as the main thread until a
  // MainThreadDispatcher (main_thread_dispatcher.h) is installed, which then
  // decides. Without a dispatcher posted tasks wait.
  static ThreadQueue* Main();

  // Any thread. Never fails; returns true.
  virtual bool Post(Task task);

  // True when the calling thread is the queue's thread.
  virtual bool IsCurrentThread() const = 0;

  // Pending tasks are dropped without running.
  virtual ~ThreadQueue();

  // Any thread, called without the queue mutex: arrange for ProcessPending to
  // run soon on the queue's thread.
  virtual void Wake() = 0;

  // The queue's thread only: takes the pending list and runs it in posting
  // order. Tasks posted meanwhile go to a fresh list and wake the queue again.
  virtual void ProcessPending();

 protected:
  ThreadQueue() = default;

 private:
  std::mutex mutex_;
  std::vector<Task> pending_;  // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_
