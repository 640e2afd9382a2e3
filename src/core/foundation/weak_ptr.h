#ifndef VISTRAMA_CORE_FOUNDATION_WEAK_PTR_H_
#define VISTRAMA_CORE_FOUNDATION_WEAK_PTR_H_

#include <cstddef>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/foundation/thread_check.h"

namespace tesselo {

// Weak handles to an object that is not held by a shared pointer (a layer, a
// controller) or whose shared pointer must not be kept alive by a reply.
//
//   class Panel {
//     ...
//     WeakPtrFactory<Panel> weakFactory_{this};  // the last member
//   };
//   PostToMain(weakFactory_.GetWeakPtr(), [](Panel& panel) { panel.Close(); });
//
// The factory belongs to the thread that made it (for engine objects, the
// main thread). Its handles may be copied, moved and destroyed on any thread,
// and carried by work on other threads, but tested and dereferenced only on
// the factory's thread: there no other thread can destroy the object between
// the test and the use. The factory's destructor invalidates every handle;
// declared last, it runs before the other members go.

template <class T>
class WeakPtrFactory;

namespace internal {

// Shared by a factory and its handles. `valid` is written and read on
// `thread` only; the handles' reference counts are atomic.
struct WeakFlag {
  explicit WeakFlag(std::thread::id bound) : thread(bound) {}
  bool OnBoundThread() const { return std::this_thread::get_id() == thread; }

  const std::thread::id thread;
  bool valid = true;
};

}  // namespace internal

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: a null handle converts implicitly
  // A handle to a derived object is a handle to its base.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(const WeakPtr<U>& other)  // NOLINT
      : flag_(other.flag_), object_(other.object_) {}

  // The object, or null once it is gone. The factory's thread only.
  T* get() const {
    if (!flag_) return nullptr;
    VISTRAMA_DCHECK(flag_->OnBoundThread());
    return flag_->valid ? object_ : nullptr;
  }
  T* operator->() const {
    T* object = get();
    VISTRAMA_DCHECK(object != nullptr);
    return object;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }

  // Any thread.
  void reset() {
    flag_.reset();
    object_ = nullptr;
  }

 private:
  template <class U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(std::shared_ptr<internal::WeakFlag> flag, T* object)
      : flag_(std::move(flag)), object_(object) {}

  std::shared_ptr<internal::WeakFlag> flag_;
  T* object_ = nullptr;
};

template <class T>
class WeakPtrFactory {
 public:
  // `owner` is the object the handles point to; it owns the factory.
  explicit WeakPtrFactory(T* owner) : owner_(owner), thread_(std::this_thread::get_id()) {}
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  // The factory's thread only.
  WeakPtr<T> GetWeakPtr() {
    VISTRAMA_DCHECK(std::this_thread::get_id() == thread_);
    if (!flag_) flag_ = std::make_shared<internal::WeakFlag>(thread_);
    return WeakPtr<T>(flag_, owner_);
  }

  // Every handle given so far becomes null; later ones are valid again. The
  // factory's thread only, once it has given handles.
  void InvalidateWeakPtrs() {
    if (!flag_) return;
    VISTRAMA_DCHECK(flag_->OnBoundThread());
    flag_->valid = false;
    flag_.reset();
  }

  // True while a handle given since the last invalidation is alive somewhere.
  bool HasWeakPtrs() const { return flag_ != nullptr && flag_.use_count() > 1; }

 private:
  T* const owner_;
  const std::thread::id thread_;
  std::shared_ptr<internal::WeakFlag> flag_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_WEAK_PTR_H_
