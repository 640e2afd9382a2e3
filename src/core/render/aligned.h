#ifndef VISTRAMA_CORE_RENDER_ALIGNED_H_
#define VISTRAMA_CORE_RENDER_ALIGNED_H_

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tesselo {

// Base class whose allocation functions return storage aligned to `Alignment`
// bytes, released with the C library's free. Classes that hold Transform3D (or
// other vector rows) by value derive from it so that heap instances keep the
// alignment their rows are loaded with.
template <std::size_t Alignment>
struct Aligned {
  static_assert(Alignment >= sizeof(void*) && (Alignment & (Alignment - 1)) == 0,
                "alignment must be a power of two no smaller than a pointer");

  static void* AlignedAlloc(std::size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, Alignment, size == 0 ? 1 : size) != 0) throw std::bad_alloc();
    return p;
  }

  static void* operator new(std::size_t size) { return AlignedAlloc(size); }
  static void* operator new[](std::size_t size) { return AlignedAlloc(size); }
  static void* operator new(std::size_t size, std::align_val_t) { return AlignedAlloc(size); }
  static void* operator new[](std::size_t size, std::align_val_t) { return AlignedAlloc(size); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept { std::free(p); }
  static void operator delete[](void* p) noexcept { std::free(p); }
  static void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
  static void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ALIGNED_H_
