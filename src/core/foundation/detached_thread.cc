/*
 * Runs a function or a task on a new detached pthread that works in its own C locale. The task
 * form moves its task to the heap and goes through the function form, so both share one start
 * path. Ownership follows the outcome: after a successful start the new thread frees the record
 * and the task, after a failed one the starting side does. A test hook, shared by the threads
 * under a mutex, runs between a task's end and its destruction.
 */
#include "core/foundation/detached_thread.h"

#include <locale.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace tesselo {

namespace {

struct StartRecord {
  void (*function)(void*);
  void* argument;
  locale_t locale;
};

void* ThreadMain(void* raw) {
  StartRecord* record = static_cast<StartRecord*>(raw);
  uselocale(record->locale);
  record->function(record->argument);
  // A locale must not be freed while a thread still uses it, so the thread switches back to the
  // global one first.
  uselocale(LC_GLOBAL_LOCALE);
  freelocale(record->locale);
  delete record;
  return nullptr;
}

void RunTask(void* raw) {
  Task* task = static_cast<Task*>(raw);
  if (*task) (*task)();
  internal::RunTaskRanHook();
  delete task;
}

struct TaskRanHook {
  std::atomic<bool> set{false};  // spares workers the mutex when there is none
  std::mutex mutex;
  std::shared_ptr<const Task> hook;  // Guarded by mutex.
};

TaskRanHook& TheTaskRanHook() {
  // Never deleted, so a detached thread still running while the process exits finds the mutex
  // alive.
  static TaskRanHook* const hook = new TaskRanHook;
  return *hook;
}

}  // namespace

bool StartDetachedThread(void (*function)(void*), void* argument) {
  if (function == nullptr) return false;
  // Made here, not on the new thread, so a failure is reported to the caller.
  locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  StartRecord* record = new StartRecord{function, argument, locale};

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    freelocale(locale);
    delete record;
    return false;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &ThreadMain, record);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    freelocale(locale);
    delete record;
    return false;
  }
  return true;
}

void SetTaskRanHookForTesting(Task hook) {
  TaskRanHook& state = TheTaskRanHook();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.hook = hook ? std::make_shared<const Task>(std::move(hook)) : nullptr;
  state.set.store(state.hook != nullptr);
}

void internal::RunTaskRanHook() {
  TaskRanHook& state = TheTaskRanHook();
  if (!state.set.load()) return;
  std::shared_ptr<const Task> hook;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The copied pointer keeps the hook alive if another is set meanwhile, and lets it run
    // unlocked, so a hook that blocks does not hold up the setter.
    hook = state.hook;
  }
  if (hook) (*hook)();
}

bool StartDetachedThread(Task task) {
  Task* owned = new Task(std::move(task));
  if (StartDetachedThread(&RunTask, owned)) return true;
  delete owned;
  return false;
}

}  // namespace tesselo
