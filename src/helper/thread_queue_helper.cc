// States: running (from construction) and stopped (Stop). Invariants: tasks
// run only on the worker, in posting order, never under the mutex; once stop
// is set no task is queued, and the worker ends after one last pass over
// what was queued before.
#include "helper/thread_queue_helper.h"

#include <utility>

namespace tesselo {

bool ThreadQueueHelper::Post(Task task) { return false; }

bool ThreadQueueHelper::IsCurrentThread() const { return false; }

ThreadQueueHelperLinux* ThreadQueueHelperLinux::Instance() {
  static ThreadQueueHelperLinux* const queue = new ThreadQueueHelperLinux(true);
  return queue;
}

ThreadQueueHelperLinux::ThreadQueueHelperLinux(bool detached) {
  std::unique_lock<std::mutex> lock(mutex_);
  worker_ = std::thread([this] { RunWorker(); });
  workerId_ = worker_.get_id();
  if (detached) worker_.detach();
}

ThreadQueueHelperLinux::~ThreadQueueHelperLinux() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

bool ThreadQueueHelperLinux::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    pending_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

bool ThreadQueueHelperLinux::IsCurrentThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::this_thread::get_id() == workerId_;
}

void ThreadQueueHelperLinux::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
}

bool ThreadQueueHelperLinux::HasEnded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

void ThreadQueueHelperLinux::RunWorker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
    const bool last_pass = stop_;
    std::deque<Task> batch;
    batch.swap(pending_);
    lock.unlock();
    for (Task& task : batch) {
      task();
      task = nullptr;
    }
    batch.clear();
    lock.lock();
    if (last_pass) break;
  }
  ended_ = true;
}

}  // namespace tesselo
