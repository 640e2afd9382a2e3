/*
 * Threads that post and detached workers share one queue and one count of running tasks, both
 * under a single mutex. Post appends a task and signals wake_; a worker pops the front task, runs
 * it unlocked, and signals idle_ once nothing is left, which is what WaitUntilIdle sleeps on. The
 * getters build their pool on the first call and never delete it, so the pointer each worker holds
 * stays valid.
 */
#include "core/foundation/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/foundation/detached_thread.h"

namespace tesselo {

WorkerPool::WorkerPool(int thread_count) {
  for (int i = 0; i < thread_count; ++i) {
    // A failed start is not counted, so fewer threads than asked for may serve the queue.
    if (StartDetachedThread(&WorkerPool::WorkerMain, this)) ++threadCount_;
  }
}

void WorkerPool::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::WorkerMain(void* pool) { static_cast<WorkerPool*>(pool)->RunWorker(); }

void WorkerPool::RunWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !queue_.empty(); });
    Task task = std::move(queue_.front());
    queue_.pop_front();
    // Counted before the mutex is released, so a waiter cannot take the emptied queue for an idle
    // pool.
    ++running_;
    lock.unlock();
    if (task) task();
    internal::RunTaskRanHook();
    // Destroyed before the mutex is taken again: what the task held may post.
    task = nullptr;
    lock.lock();
    // With two tasks running, the first to end brings the count to 1 and stays silent; the second
    // reaches 0 and signals, unless more work is queued.
    if (--running_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

bool WorkerPool::WaitUntilIdle(double timeout_seconds) {
  // Clamped so that the deadline cannot overflow; NaN or less than 0 only looks.
  constexpr double kLongestWait = 1e6;
  const double seconds = timeout_seconds > 0 ? std::min(timeout_seconds, kLongestWait) : 0.0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return queue_.empty() && running_ == 0; });
}

WorkerPool* GetFeedWorkerPool() {
  static WorkerPool* const pool = new WorkerPool(1);
  return pool;
}

WorkerPool* GetStoreWorkerPool() {
  static WorkerPool* const pool = new WorkerPool(1);
  return pool;
}

WorkerPool* GetXsltWorkerPool() {
  static WorkerPool* const pool = new WorkerPool(2);
  return pool;
}

}  // namespace tesselo
