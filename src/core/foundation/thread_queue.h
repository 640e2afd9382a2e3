#ifndef VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_
#define VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/foundation/task.h"

namespace tesselo {

// Ownership across threads. An object of the main thread (anything with
// signals or slots: feeds, items, bitmaps, requests, loaders, pages, property
// groups) is released on the main thread: its destructor disconnects signals
// whose other ends live there. Work that leaves the main thread therefore
// carries plain data, a weak reference, or a strong reference that goes back
// to the main queue: moved into the task posted there, or held in a
// MainThreadRef. It is never dropped on the worker. Mind that a worker
// destroys its task, with every capture, after the task ran: a capture copied
// (not moved) into the delivery task is released on the worker, and may be the
// last reference if the main thread has already run the delivery.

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

  // Benchmark seam: when set, called on the queue's thread after each task of
  // every queue with the seconds the task ran (its captures' release
  // included). Null stops it. Set while no queue runs a batch.
  using TaskTimeObserver = void (*)(double seconds);
  static void SetTaskTimeObserverForTesting(TaskTimeObserver observer);

 protected:
  ThreadQueue() = default;

 private:
  std::mutex mutex_;
  std::vector<Task> pending_;  // Guarded by mutex_.
};

// Drops `object` on the main thread: at once when called there, otherwise by a
// task posted to ThreadQueue::Main that holds it (so whichever thread lets go
// last, the object is destroyed on the main thread). Any thread.
void ReleaseOnMainThread(std::shared_ptr<const void> object);

// A strong reference to an object of the main thread for work on other
// threads. Copies may be made, moved and destroyed on any thread; each one
// that is destroyed off the main thread hands its reference to the main queue.
// Use the object only where its own contract allows (mostly on the main
// thread, in the delivery task).
template <typename T>
class MainThreadRef {
 public:
  MainThreadRef() = default;
  explicit MainThreadRef(std::shared_ptr<T> object) : object_(std::move(object)) {}
  MainThreadRef(const MainThreadRef&) = default;
  MainThreadRef(MainThreadRef&&) noexcept = default;
  // The replaced reference is released like a destroyed one.
  MainThreadRef& operator=(MainThreadRef other) noexcept {
    object_.swap(other.object_);
    return *this;
  }
  ~MainThreadRef() { ReleaseOnMainThread(std::move(object_)); }

  T* get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The shared pointer itself, to share or weaken it.
  const std::shared_ptr<T>& shared() const { return object_; }

 private:
  std::shared_ptr<T> object_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_THREAD_QUEUE_H_
