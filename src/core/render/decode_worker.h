// The image decode worker: one detached thread that takes items from a decode
// queue newest first, decodes each without any lock, and hands the results to
// the main thread in batches.
//
// Queues (all under the queue lock):
//   decode queue  - Push adds at the front; the worker takes the front, so the
//                   images that came into view last are decoded first.
//   result queue  - the worker appends (item, result) pairs; TakeResults
//                   swaps the whole queue out.
// Invariants:
//   - The worker is woken only by a push onto an empty decode queue; it
//     re-checks the queue after every wake, so a stray wake is harmless.
//   - One deliver task is posted to ThreadQueue::Main per batch: only when the
//     result queue was empty before the worker's push.
//   - Items (counted references) move between the queues and are never
//     released while the queue lock is held: the last release of an item may
//     take its owner's lock, which comes before the queue lock.
//   - The thread is started once and never ends, so a worker is never
//     destroyed (make it with new and keep it).
#ifndef VISTRAMA_CORE_RENDER_DECODE_WORKER_H_
#define VISTRAMA_CORE_RENDER_DECODE_WORKER_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "core/foundation/detached_thread.h"
#include "core/foundation/task.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

template <typename Item, typename Result>
class DecodeWorker {
 public:
  using DecodeFunction = std::function<Result(const Item&)>;
  using ResultQueue = std::deque<std::pair<Item, Result>>;

  // `decode` runs on the worker for each item; `deliver` is posted to
  // ThreadQueue::Main when a batch of results is ready and there calls
  // TakeResults.
  DecodeWorker(DecodeFunction decode, Task deliver)
      : decode_(std::move(decode)), deliver_(std::move(deliver)) {}
  ~DecodeWorker() = delete;
  DecodeWorker(const DecodeWorker&) = delete;
  DecodeWorker& operator=(const DecodeWorker&) = delete;

  // Starts the thread; later calls do nothing. False when it cannot start.
  // Any thread.
  bool Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return true;
    started_ = StartDetachedThread(&DecodeWorker::ThreadMain, this);
    return started_;
  }

  // Adds an item at the front of the decode queue. Any thread; callers that
  // hold their own lock must take it before this one.
  void Push(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (decodeQueue_.empty()) wake_.notify_one();
    decodeQueue_.push_front(std::move(item));
  }

  // Moves every finished pair into *results (in finishing order). Release the
  // items only after this returns. Any thread (the main thread in practice).
  void TakeResults(ResultQueue* results) {
    ResultQueue taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      taken.swap(resultQueue_);
    }
    for (auto& pair : taken) results->push_back(std::move(pair));
  }

  // Runs `function` on the decode queue under the queue lock (removal of a
  // cancelled item, inspection in tests). It must not release an item.
  template <typename Function>
  void WithDecodeQueue(Function function) {
    std::lock_guard<std::mutex> lock(mutex_);
    function(&decodeQueue_);
  }

 private:
  static void ThreadMain(void* self) { static_cast<DecodeWorker*>(self)->DecodeLoop(); }

  void DecodeLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (decodeQueue_.empty()) wake_.wait(lock);
      Item item = std::move(decodeQueue_.front());
      decodeQueue_.pop_front();
      lock.unlock();
      Result result = decode_(item);
      lock.lock();
      if (resultQueue_.empty()) ThreadQueue::Main()->Post(deliver_);
      resultQueue_.emplace_back(std::move(item), std::move(result));
    }
  }

  const DecodeFunction decode_;
  const Task deliver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;          // Guarded by mutex_.
  std::deque<Item> decodeQueue_;  // Guarded by mutex_.
  ResultQueue resultQueue_;       // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_DECODE_WORKER_H_
