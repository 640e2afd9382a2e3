#ifndef VISTRAMA_CORE_FOUNDATION_THREAD_CHECK_H_
#define VISTRAMA_CORE_FOUNDATION_THREAD_CHECK_H_

// Checks of the program's own rules while it runs: on in the Debug and
// sanitizer builds (the build defines VISTRAMA_DCHECK_IS_ON to 1), compiled
// out of Release, where the condition is not even evaluated. A failed check
// prints the file, line, function and what was expected, then aborts.
//
//   VISTRAMA_DCHECK(count_ >= 0);
//   VISTRAMA_DCHECK_ON_MAIN_THREAD();  // first statement of a main-thread-only entry

#ifndef VISTRAMA_DCHECK_IS_ON
#define VISTRAMA_DCHECK_IS_ON 0
#endif

namespace tesselo {
namespace internal {

[[noreturn]] void DcheckFailed(const char* file, int line, const char* function, const char* what);

// ThreadQueue::Main()->IsCurrentThread(), without this header needing the
// queue's.
bool IsOnMainThreadForCheck();

}  // namespace internal
}  // namespace tesselo

#if VISTRAMA_DCHECK_IS_ON
#define VISTRAMA_DCHECK(condition)                                               \
  ((condition) ? static_cast<void>(0)                                            \
               : ::tesselo::internal::DcheckFailed(__FILE__, __LINE__, __func__, \
                                                   "check failed: " #condition))
#define VISTRAMA_DCHECK_ON_MAIN_THREAD()                                 \
  (::tesselo::internal::IsOnMainThreadForCheck()                         \
       ? static_cast<void>(0)                                            \
       : ::tesselo::internal::DcheckFailed(__FILE__, __LINE__, __func__, \
                                           "called off the main thread"))
#else
// sizeof keeps the condition compiling (and its names used) without running it.
#define VISTRAMA_DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#define VISTRAMA_DCHECK_ON_MAIN_THREAD() static_cast<void>(0)
#endif

#endif  // VISTRAMA_CORE_FOUNDATION_THREAD_CHECK_H_
