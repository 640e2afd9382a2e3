// Looks into every heap block the watching thread frees, just before the
// allocator takes it back, for given byte strings: a secret that should have
// been wiped shows up there. Needs the sanitizer allocator's free hook
// (AddressSanitizer builds); elsewhere Available() is false.
//
// One watch at a time per process; the blocks of other threads are not
// looked at (a test's own servers compute the same secrets).
#ifndef VISTRAMA_TESTS_SUPPORT_FREED_MEMORY_WATCH_H_
#define VISTRAMA_TESTS_SUPPORT_FREED_MEMORY_WATCH_H_

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VISTRAMA_HAS_FREE_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTRAMA_HAS_FREE_HOOK 1
#endif
#endif

#if defined(VISTRAMA_HAS_FREE_HOOK)
// The sanitizer allocator's interface (GCC ships no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* pointer);
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

namespace tesselo::testing_support {

class FreedMemoryWatch {
 public:
  static bool Available() {
#if defined(VISTRAMA_HAS_FREE_HOOK)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
    return installed;
#else
    return false;
#endif
  }

  // Watches the calling thread's frees for each of `patterns` (raw bytes,
  // not empty) from now until destruction.
  explicit FreedMemoryWatch(std::vector<std::string> patterns)
      : patterns_(std::move(patterns)), hits_(patterns_.size()) {
    if (!Available()) return;
    Watcher().store(pthread_self(), std::memory_order_relaxed);
    Current().store(this, std::memory_order_release);
  }
  ~FreedMemoryWatch() { Stop(); }
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  void Stop() {
    FreedMemoryWatch* self = this;
    Current().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  }

  // Freed blocks that held pattern `index`.
  size_t hits(size_t index) const { return hits_[index].load(std::memory_order_relaxed); }

  // The bytes of a UTF-16 text, for a pattern.
  static std::string BytesOf(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }

 private:
  static std::atomic<FreedMemoryWatch*>& Current() {
    static std::atomic<FreedMemoryWatch*> current{nullptr};
    return current;
  }
  // The watching thread, checked first: another thread never touches the
  // watch, which its own thread may be destroying.
  static std::atomic<pthread_t>& Watcher() {
    static std::atomic<pthread_t> thread{};
    return thread;
  }

  static bool Holds(const char* block, size_t size, const std::string& pattern) {
    if (pattern.empty() || size < pattern.size()) return false;
    for (size_t i = 0; i + pattern.size() <= size; ++i) {
      size_t j = 0;
      while (j < pattern.size() && block[i + j] == pattern[j]) ++j;
      if (j == pattern.size()) return true;
    }
    return false;
  }

#if defined(VISTRAMA_HAS_FREE_HOOK)
  static void OnMalloc(const volatile void*, size_t) {}

  // Runs inside free: allocates nothing.
  static void OnFree(const volatile void* pointer) {
    if (pointer == nullptr ||
        !pthread_equal(Watcher().load(std::memory_order_relaxed), pthread_self()))
      return;
    FreedMemoryWatch* watch = Current().load(std::memory_order_acquire);
    if (watch == nullptr) return;
    const void* block = const_cast<const void*>(pointer);
    if (!__sanitizer_get_ownership(block)) return;
    const size_t size = __sanitizer_get_allocated_size(block);
    for (size_t i = 0; i < watch->patterns_.size(); ++i) {
      if (Holds(static_cast<const char*>(block), size, watch->patterns_[i]))
        watch->hits_[i].fetch_add(1, std::memory_order_relaxed);
    }
  }
#endif

  const std::vector<std::string> patterns_;
  std::vector<std::atomic<size_t>> hits_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_SUPPORT_FREED_MEMORY_WATCH_H_
