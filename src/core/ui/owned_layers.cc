/*
 * Defers work to the main queue and skips it once the caller's token is gone; its value is never
 * read.
 */
#include "core/ui/owned_layers.h"

#include <utility>

#include "core/foundation/thread_queue.h"

namespace tesselo {

void PostWhileAlive(const std::shared_ptr<bool>& alive, std::function<void()> task) {
  std::weak_ptr<bool> weak = alive;
  ThreadQueue::Main()->Post([weak, task = std::move(task)] {
    if (!weak.expired()) task();
  });
}

}  // namespace tesselo
