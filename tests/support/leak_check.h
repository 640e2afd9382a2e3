// Turns the leak checker off for a scope, in builds that have one (ASan's
// LeakSanitizer); nothing in plain, TSan or other builds.
#ifndef VISTRAMA_TESTS_SUPPORT_LEAK_CHECK_H_
#define VISTRAMA_TESTS_SUPPORT_LEAK_CHECK_H_

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VISTRAMA_HAS_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VISTRAMA_HAS_LEAK_CHECKER 1
#endif

#if defined(VISTRAMA_HAS_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace tesselo {

#if defined(VISTRAMA_HAS_LEAK_CHECKER)
using ScopedLeakCheckOff = __lsan::ScopedDisabler;
#else
class ScopedLeakCheckOff {
 public:
  // User-provided, as the real one's: a scope object is no unused variable.
  ScopedLeakCheckOff() {}
  ~ScopedLeakCheckOff() {}
  ScopedLeakCheckOff(const ScopedLeakCheckOff&) = delete;
  ScopedLeakCheckOff& operator=(const ScopedLeakCheckOff&) = delete;
};
#endif

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_LEAK_CHECK_H_
