#include "core/foundation/thread_queue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <utility>

#include "core/foundation/main_thread_dispatcher.h"

namespace tesselo {

namespace {

// The main thread's queue: the installed dispatcher wakes it and says which
// thread is main; before one is installed the creating thread counts as main
// and wakes go nowhere (the dispatcher drains the queue once it arrives).
class MainThreadQueue final : public ThreadQueue {
 public:
  MainThreadQueue() : creatingThread_(std::this_thread::get_id()) {}

  bool IsCurrentThread() const override {
    const int on_main = internal::IsOnMainDispatcherThread();
    if (on_main >= 0) return on_main == 1;
    return std::this_thread::get_id() == creatingThread_;
  }

  void Wake() override { internal::WakeMainDispatcher(); }

 private:
  const std::thread::id creatingThread_;
};

std::atomic<ThreadQueue::TaskTimeObserver> g_task_time_observer{nullptr};

}  // namespace

void ThreadQueue::SetTaskTimeObserverForTesting(TaskTimeObserver observer) {
  g_task_time_observer.store(observer);
}

ThreadQueue* ThreadQueue::Main() {
  // Never destroyed: worker threads may still post while the process exits.
  static ThreadQueue* const main_queue = new MainThreadQueue();
  return main_queue;
}

namespace {
// Made while the program starts, on the thread that runs main: a worker that
// happened to post first would otherwise become the main thread for as long
// as no dispatcher is installed.
[[maybe_unused]] ThreadQueue* const g_main_queue_at_start = ThreadQueue::Main();
}  // namespace

ThreadQueue::~ThreadQueue() = default;

bool ThreadQueue::Post(Task task) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_empty = pending_.empty();
    pending_.push_back(std::move(task));
  }
  if (was_empty) Wake();
  return true;
}

void ReleaseOnMainThread(std::shared_ptr<const void> object) {
  if (!object) return;
  ThreadQueue* main = ThreadQueue::Main();
  if (main->IsCurrentThread()) return;  // released here, as `object` goes
  // The task is the only holder left on this thread; the main queue destroys
  // it (and with it the reference) after running it.
  main->Post([object = std::move(object)] {});
}

void ThreadQueue::ProcessPending() {
  std::vector<Task> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(pending_);
  }
  const TaskTimeObserver observer = g_task_time_observer.load(std::memory_order_relaxed);
  for (Task& task : batch) {
    const auto start =
        observer ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    if (task) task();
    // Release what the task holds now, not after the whole batch.
    task = nullptr;
    if (observer) {
      observer(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  // Hand the emptied list back for the next posts, so that a post to an idle
  // queue does not allocate (and the queue's thread free) a list each time.
  // A list grown by a burst is let go.
  constexpr size_t kKeptCapacity = 64;
  if (batch.capacity() > kKeptCapacity) return;
  batch.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty() && pending_.capacity() < batch.capacity()) pending_.swap(batch);
}

}  // namespace tesselo
