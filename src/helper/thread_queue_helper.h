// The helper program's task queue: one worker thread runs, in posting order,
// the work on hosted instances, streams and events.
#ifndef VISTRAMA_HELPER_THREAD_QUEUE_HELPER_H_
#define VISTRAMA_HELPER_THREAD_QUEUE_HELPER_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/foundation/thread_queue.h"

namespace tesselo {

// The helper's abstract queue. Post queues nothing and answers false;
// IsCurrentThread answers true only on the queue's own worker (none here).
// The worker, not ProcessPending, drains a queue; Wake and ProcessPending do
// nothing.
class ThreadQueueHelper : public ThreadQueue {
 public:
  bool Post(Task task) override;
  bool IsCurrentThread() const override;
  void Wake() override {}
  void ProcessPending() override {}
  // Ends the worker after its current pass: what is pending then still runs,
  // later posts are dropped. Any thread but the worker's own tasks'.
  virtual void Stop() = 0;
};

// One worker thread, started by the constructor (which returns once it
// runs). Tasks run one at a time, in posting order, without the queue's lock,
// so they may post again: those run in the worker's next pass. Post and Stop
// any thread; Post answers false, dropping the task, once Stop was called.
class ThreadQueueHelperLinux : public ThreadQueueHelper {
 public:
  // The process's queue, made on first use (thread-safe), never destroyed.
  static ThreadQueueHelperLinux* Instance();

  // A queue of its own (tests); its destructor stops and joins the worker.
  // Never destroy it from one of its own tasks.
  ThreadQueueHelperLinux() : ThreadQueueHelperLinux(false) {}
  ~ThreadQueueHelperLinux() override;

  bool Post(Task task) override;
  // True on the worker thread only.
  bool IsCurrentThread() const override;
  void Stop() override;

  // True once the worker ran its last pass and ended.
  bool HasEnded() const;

 private:
  // The process's queue lives as long as the process: its worker is
  // detached, so a process that ends after Stop leaves no thread unjoined.
  explicit ThreadQueueHelperLinux(bool detached);
  void RunWorker();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> pending_;  // Guarded by mutex_.
  bool stop_ = false;         // Guarded by mutex_.
  bool ended_ = false;        // Guarded by mutex_.
  std::thread::id workerId_;  // Set before the constructor returns, then constant.
  std::thread worker_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_THREAD_QUEUE_HELPER_H_
