// A first-in first-out queue of owned pointers that a consumer thread waits
// on.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_IPC_BLOCKING_POINTER_QUEUE_H_
#define VISTRAMA_HOST_FLASHBRIDGE_IPC_BLOCKING_POINTER_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace tesselo {

// A null pointer is a value like any other; its consumers read it as "stop".
// Any thread.
template <class T>
class BlockingPointerQueue {
 public:
  // Appends; wakes a waiting Pop.
  void Push(std::unique_ptr<T> item) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was_empty = items_.empty();
    items_.push_back(std::move(item));
    if (was_empty) nonEmpty_.notify_all();
  }

  // Waits while the queue is empty, then removes the front.
  std::unique_ptr<T> Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    nonEmpty_.wait(lock, [&] { return !items_.empty(); });
    std::unique_ptr<T> item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Removes the front into `item`, or answers false at once when empty.
  bool TryPop(std::unique_ptr<T>* item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return false;
    *item = std::move(items_.front());
    items_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable nonEmpty_;
  std::deque<std::unique_ptr<T>> items_;  // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_IPC_BLOCKING_POINTER_QUEUE_H_
