#ifndef VISTRAMA_CORE_FOUNDATION_WORKER_POOL_H_
#define VISTRAMA_CORE_FOUNDATION_WORKER_POOL_H_

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/foundation/task.h"

namespace tesselo {

// A fixed set of detached worker threads draining one first-in first-out
// queue. Tasks start in posting order; a one-thread pool therefore runs them
// strictly one after another, a larger pool may run several at once. There
// is no stop and no cancellation: a posted task always runs, and the workers
// live until the process ends, so a pool is never destroyed (make it with
// new and keep it).
class WorkerPool {
 public:
  explicit WorkerPool(int thread_count);
  ~WorkerPool() = delete;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread, tasks included. Wakes one idle worker.
  void Post(Task task);

  // At shut-down, on the main thread (never from this pool's own tasks,
  // which would wait for themselves). Blocks until no task is queued or
  // running (tasks posted meanwhile, by tasks or by other threads, count
  // too), or until `timeout_seconds` have passed; true when the pool became
  // idle. The caller's own queue is not run while it waits: a task that waits
  // for the caller's thread makes this time out, never hang.
  bool WaitUntilIdle(double timeout_seconds);

  // The number of workers that started.
  int thread_count() const { return threadCount_; }

 private:
  static void WorkerMain(void* pool);
  void RunWorker();

  std::mutex mutex_;
  std::condition_variable wake_;
  int threadCount_ = 0;
  std::deque<Task> queue_;  // Guarded by mutex_.
  // Tasks taken by a worker and not yet destroyed. Guarded by mutex_.
  int running_ = 0;
  // Signalled, under mutex_, when the queue is empty and nothing runs.
  std::condition_variable idle_;
};

// The process's pools, made on first use from any thread.
// One thread: local-folder feeds, the photo library, script feeds.
WorkerPool* GetFeedWorkerPool();
// One thread (saves keep their order): object-store saves and the object
// store, server requests, the layout manager.
WorkerPool* GetStoreWorkerPool();
// Two threads: style-sheet loading and layout requests.
WorkerPool* GetXsltWorkerPool();

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_WORKER_POOL_H_
