#ifndef VISTRAMA_CORE_FOUNDATION_DETACHED_THREAD_H_
#define VISTRAMA_CORE_FOUNDATION_DETACHED_THREAD_H_

#include "core/foundation/task.h"

namespace tesselo {

// Starts a detached thread that runs function(argument) and ends. The thread
// runs with a private copy of the C locale, so number formatting and parsing
// on it never follow the user's locale. Nothing reports its end; results go
// back as tasks on ThreadQueue::Main. False (and nothing runs) when the
// thread or its locale cannot be made. Any thread.
bool StartDetachedThread(void (*function)(void*), void* argument);

// The same for a task, which is destroyed on the new thread after it ran.
bool StartDetachedThread(Task task);

// Tests only: `hook` runs on the worker after every task of a worker pool or
// of StartDetachedThread(Task) ran and before that task is destroyed, which is
// where a task's captures are dropped; a test can hold a worker there. An
// empty hook removes it. Any thread.
void SetTaskRanHookForTesting(Task hook);

namespace internal {
// Runs the hook set above, if any. Worker threads.
void RunTaskRanHook();
}  // namespace internal

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_DETACHED_THREAD_H_
