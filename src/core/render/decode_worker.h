// The image decode worker: a few detached threads (one unless asked for more)
// that take items from a decode queue newest first, decode each without any
// lock, and hand the results to the main thread in batches.
//
// Queues (all under the queue lock):
//   decode queue  - Push adds at the front; each thread takes the front, so
//                   the images that came into view last are decoded first.
//   result queue  - the worker appends (item, result) pairs; TakeResults
//                   swaps the whole queue out.
// Invariants:
//   - A push wakes one thread only when one is waiting (with one thread: a
//     push onto an empty decode queue); a thread re-checks the queue after
//     every wake, so a stray wake is harmless.
//   - One deliver task is posted to ThreadQueue::Main per batch: only when the
//     result queue was empty before a thread's push.
//   - Items (counted references) move between the queues and are never
//     released while the queue lock is held: the last release of an item may
//     take its owner's lock, which comes before the queue lock.
//   - The threads are started once and never end, so a worker is never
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

  // `decode` runs on a worker thread for each item (on several at once when
  // `threads` is above one); `deliver` is posted to ThreadQueue::Main when a
  // batch of results is ready and there calls TakeResults.
  DecodeWorker(DecodeFunction decode, Task deliver, int threads = 1)
      : decode_(std::move(decode)),
        deliver_(std::move(deliver)),
        threads_(threads < 1 ? 1 : threads) {}
  ~DecodeWorker() = delete;
  DecodeWorker(const DecodeWorker&) = delete;
  DecodeWorker& operator=(const DecodeWorker&) = delete;

  // Starts the threads; later calls do nothing. False when none can start
  // (the worker then decodes with those that did). Any thread.
  bool Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return true;
    for (int i = 0; i < threads_; ++i) {
      if (StartDetachedThread(&DecodeWorker::ThreadMain, this)) started_ = true;
    }
    return started_;
  }

  // Adds an item at the front of the decode queue. Any thread; callers that
  // hold their own lock must take it before this one.
  void Push(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ > 0) wake_.notify_one();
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
      while (decodeQueue_.empty()) {
        ++waiting_;
        wake_.wait(lock);
        --waiting_;
      }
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
  const int threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;          // Guarded by mutex_.
  int waiting_ = 0;               // Threads in wait; guarded by mutex_.
  std::deque<Item> decodeQueue_;  // Guarded by mutex_.
  ResultQueue resultQueue_;       // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_DECODE_WORKER_H_
