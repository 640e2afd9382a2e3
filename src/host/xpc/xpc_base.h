// The browser component system as the engine library and the host programs
// share it: result codes, 16-byte interface and class ids, the base
// interface with its three first slots, and a strong reference holder.
// Header-only: the library and the program that loads it each compile it,
// and objects cross between them only through the virtual slots.
//
// Reference counts of these objects are plain (not atomic) unless a class
// says otherwise: everything runs on the host's main thread.
#ifndef VISTRAMA_HOST_XPC_XPC_BASE_H_
#define VISTRAMA_HOST_XPC_XPC_BASE_H_

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

using nsresult = uint32_t;

inline constexpr nsresult NS_OK = 0;
inline constexpr nsresult NS_ERROR_NOT_IMPLEMENTED = 0x80004001u;
inline constexpr nsresult NS_ERROR_NO_INTERFACE = 0x80004002u;
inline constexpr nsresult NS_ERROR_NULL_POINTER = 0x80004003u;
inline constexpr nsresult NS_ERROR_FAILURE = 0x80004005u;
inline constexpr nsresult NS_ERROR_UNEXPECTED = 0x8000FFFFu;
inline constexpr nsresult NS_ERROR_OUT_OF_MEMORY = 0x8007000Eu;
inline constexpr nsresult NS_ERROR_INVALID_ARG = 0x80070057u;
inline constexpr nsresult NS_ERROR_NO_AGGREGATION = 0x80040110u;
inline constexpr nsresult NS_ERROR_NOT_AVAILABLE = 0x80040111u;
inline constexpr nsresult NS_ERROR_FACTORY_NOT_REGISTERED = 0x80040154u;

inline constexpr bool XpcFailed(nsresult result) { return (result & 0x80000000u) != 0; }
inline constexpr bool XpcSucceeded(nsresult result) { return !XpcFailed(result); }

// A 16-byte id in its textual form's field order.
struct nsID {
  uint32_t m0;
  uint16_t m1;
  uint16_t m2;
  uint8_t m3[8];

  bool Equals(const nsID& other) const {
    return m0 == other.m0 && m1 == other.m1 && m2 == other.m2 &&
           std::memcmp(m3, other.m3, sizeof(m3)) == 0;
  }
};
static_assert(sizeof(nsID) == 16);

inline bool operator==(const nsID& a, const nsID& b) { return a.Equals(b); }

namespace xpc_internal {

constexpr uint32_t HexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                : 0xFFu;
}

constexpr uint32_t Hex(const char* text, int from, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value * 16 + HexDigit(text[from + i]);
  return value;
}

}  // namespace xpc_internal

// The id written "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (36 characters,
// no braces). Meant for constants: a text of another shape gives nonsense.
constexpr nsID XpcId(const char (&text)[37]) {
  using xpc_internal::Hex;
  nsID id{Hex(text, 0, 8),
          static_cast<uint16_t>(Hex(text, 9, 4)),
          static_cast<uint16_t>(Hex(text, 14, 4)),
          {}};
  const int starts[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) id.m3[i] = static_cast<uint8_t>(Hex(text, starts[i], 2));
  return id;
}

// Slots 0 to 2 of every interface.
class nsISupports {
 public:
  static constexpr nsID kIID = XpcId("ac35796e-9ce9-4bb6-bce8-99b6f9b1258b");
  // The interface this one extends; an interface that extends another than
  // the base names it again, so that a query answers the whole chain.
  using XpcParent = nsISupports;

  // Sets `*result` to this object as the interface `iid` with a reference
  // taken, or to null with NS_ERROR_NO_INTERFACE.
  virtual nsresult QueryInterface(const nsID& iid, void** result) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~nsISupports() = default;
};

// A strong reference to an interface pointer: AddRef on taking, Release on
// letting go.
template <class T>
class XpcPtr {
 public:
  XpcPtr() = default;
  XpcPtr(T* raw) : raw_(raw) {  // NOLINT: implicit, as a pointer is
    if (raw_ != nullptr) raw_->AddRef();
  }
  XpcPtr(const XpcPtr& other) : XpcPtr(other.raw_) {}
  // From a holder of a class that is an unambiguous T.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  XpcPtr(const XpcPtr<U>& other) : XpcPtr(static_cast<T*>(other.get())) {}  // NOLINT
  XpcPtr(XpcPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ~XpcPtr() { reset(); }
  XpcPtr& operator=(XpcPtr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }

  // Takes `raw` without a new reference (an out result of a call).
  static XpcPtr Adopt(T* raw) {
    XpcPtr ptr;
    ptr.raw_ = raw;
    return ptr;
  }

  void reset() {
    if (T* raw = std::exchange(raw_, nullptr)) raw->Release();
  }
  // For out arguments: releases what is held, then gives the slot.
  T** Receive() {
    reset();
    return &raw_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
  // Hands the reference to the caller.
  T* Forget() { return std::exchange(raw_, nullptr); }

  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

// `object` as interface I (null when it does not answer I or is null).
template <class I>
XpcPtr<I> XpcQuery(nsISupports* object) {
  XpcPtr<I> result;
  if (object != nullptr && XpcFailed(object->QueryInterface(I::kIID, result.ReceiveVoid())))
    result.reset();
  return result;
}

// Reference counting and the interface query of a class implementing the
// interfaces `Interfaces...`, answered in that order (each with the
// interfaces it extends) and then as nsISupports (through the first).
// Derive from it; the count starts at 0.
template <class... Interfaces>
class XpcObject : public Interfaces... {
 public:
  nsresult QueryInterface(const nsID& iid, void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    (void)((TryAnswer<Interfaces>(iid, result)) || ...);
    if (*result == nullptr && iid.Equals(nsISupports::kIID))
      *result = static_cast<nsISupports*>(static_cast<First*>(this));
    if (*result == nullptr) return NS_ERROR_NO_INTERFACE;
    AddRef();
    return NS_OK;
  }
  uint32_t AddRef() override { return ++refCount_; }
  uint32_t Release() override {
    const uint32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

 protected:
  virtual ~XpcObject() = default;

 private:
  template <class First_, class...>
  struct Head {
    using Type = First_;
  };
  using First = typename Head<Interfaces...>::Type;

  template <class I>
  bool TryAnswer(const nsID& iid, void** result) {
    return TryAnswerChain<I>(static_cast<I*>(this), iid, result);
  }
  template <class I>
  static bool TryAnswerChain(I* self, const nsID& iid, void** result) {
    if (iid.Equals(I::kIID)) {
      *result = self;
      return true;
    }
    using Parent = typename I::XpcParent;
    if constexpr (std::is_same_v<Parent, nsISupports>) {
      return false;
    } else {
      return TryAnswerChain<Parent>(static_cast<Parent*>(self), iid, result);
    }
  }

  uint32_t refCount_ = 0;
};

// A new object of class C with one reference held by the result.
template <class C, class... Args>
XpcPtr<C> XpcMake(Args&&... args) {
  return XpcPtr<C>(new C(std::forward<Args>(args)...));
}

#endif  // VISTRAMA_HOST_XPC_XPC_BASE_H_
