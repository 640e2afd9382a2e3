// Runs a task on a helper bridge's receiver thread, from the test's main
// loop, to its end.
#ifndef VISTRAMA_TESTS_HOST_BRIDGE_RECEIVER_TASK_H_
#define VISTRAMA_TESTS_HOST_BRIDGE_RECEIVER_TASK_H_

#include "core/foundation/task.h"
#include "core/foundation/thread_queue.h"
#include "host/flashbridge/plugin_bridge.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"

namespace tesselo::testing_support {

// Posts `task` to `bridge`'s receiver thread and runs `loop` until it has
// ended; false when the bridge refused it or it did not end in the patience.
inline bool RunOnBridgeReceiver(MainLoopLinux& loop, PluginBridge* bridge, Task task) {
  bool done = false;
  if (!bridge->PostTask([&, task] {
        task();
        ThreadQueue::Main()->Post([&] { done = true; });
      }))
    return false;
  return loop.RunUntil([&] { return done; }, kPatienceSeconds);
}

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_HOST_BRIDGE_RECEIVER_TASK_H_
