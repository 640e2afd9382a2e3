/*
 * Reports a failed check on stderr, flushed before abort ends the process, and answers the
 * main-thread test by asking the main ThreadQueue.
 */
#include "core/foundation/thread_check.h"

#include <cstdio>
#include <cstdlib>

#include "core/foundation/thread_queue.h"

namespace tesselo {
namespace internal {

void DcheckFailed(const char* file, int line, const char* function, const char* what) {
  std::fprintf(stderr, "%s:%d: %s: %s\n", file, line, function, what);
  std::fflush(stderr);
  std::abort();
}

bool IsOnMainThreadForCheck() { return ThreadQueue::Main()->IsCurrentThread(); }

}  // namespace internal
}  // namespace tesselo
