// Holds a worker thread right after one of its tasks ran and before the task
// is destroyed, which is where the task's captures are dropped. With the
// worker held, a test lets the main thread deliver and drop what it shares
// with the task, then lets the worker go: a task that still held a share would
// release it on the worker.
#ifndef VISTRAMA_TESTS_SUPPORT_HELD_WORKER_TASK_H_
#define VISTRAMA_TESTS_SUPPORT_HELD_WORKER_TASK_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/foundation/detached_thread.h"
#include "core/foundation/worker_pool.h"

namespace tesselo {

class HeldWorkerTask {
 public:
  // Holds the first task, from now on, that ends on a thread for which
  // `which` (called on that thread) is true.
  explicit HeldWorkerTask(std::function<bool()> which) : state_(std::make_shared<State>()) {
    state_->which = std::move(which);
    std::shared_ptr<State> state = state_;
    SetTaskRanHookForTesting([state] {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->held || !state->which()) return;
      state->held = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->letGo; });
    });
  }
  // Lets the worker go (if still held) and removes the hook.
  ~HeldWorkerTask() {
    LetGo();
    SetTaskRanHookForTesting(nullptr);
  }
  HeldWorkerTask(const HeldWorkerTask&) = delete;
  HeldWorkerTask& operator=(const HeldWorkerTask&) = delete;

  // True once a worker is held (waits up to 20 seconds).
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->held; });
  }

  void LetGo() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->letGo = true;
    state_->changed.notify_all();
  }

  // The thread of a one-thread pool, once every task posted to it before has
  // ended (destroyed, past the hook).
  static std::thread::id ThreadOf(WorkerPool* pool) {
    struct Found {
      std::mutex mutex;
      std::condition_variable changed;
      std::thread::id id;
    };
    // Destroyed with the probe task, on the worker.
    struct Probe {
      std::shared_ptr<Found> found;
      ~Probe() {
        std::lock_guard<std::mutex> lock(found->mutex);
        found->id = std::this_thread::get_id();
        found->changed.notify_all();
      }
    };
    auto found = std::make_shared<Found>();
    auto probe = std::make_shared<Probe>();
    probe->found = found;
    pool->Post([probe = std::move(probe)] {});
    std::unique_lock<std::mutex> lock(found->mutex);
    found->changed.wait_for(lock, std::chrono::seconds(20),
                            [&] { return found->id != std::thread::id(); });
    return found->id;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool()> which;
    bool held = false;
    bool letGo = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_HELD_WORKER_TASK_H_
