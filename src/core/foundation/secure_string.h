// Buffers for secrets (a password, a hash that stands for one): every block
// they give back to the heap is overwritten first, also the old block a
// growing string leaves behind, so no copy of the secret stays in freed
// memory. A plain value; any thread that owns it.
#ifndef VISTRAMA_CORE_FOUNDATION_SECURE_STRING_H_
#define VISTRAMA_CORE_FOUNDATION_SECURE_STRING_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/foundation/string16.h"

namespace tesselo {

// Overwrites `length` bytes at `data` with zeros; kept by the compiler even
// when the memory is freed right after.
void SecureWipe(void* data, size_t length);

// Allocates through `Base` and wipes every block before handing it back.
template <typename T, typename Base = std::allocator<T>>
class SecureAllocator : public Base {
 public:
  using value_type = T;
  template <typename U>
  struct rebind {
    using other =
        SecureAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  SecureAllocator() = default;
  explicit SecureAllocator(const Base& base) : Base(base) {}
  template <typename U, typename B>
  SecureAllocator(const SecureAllocator<U, B>& other) : Base(other) {}

  void deallocate(T* block, size_t count) {
    SecureWipe(block, count * sizeof(T));
    Base::deallocate(block, count);
  }

  template <typename U, typename B>
  bool operator==(const SecureAllocator<U, B>& other) const {
    return static_cast<const Base&>(*this) == static_cast<const B&>(other);
  }
};

// A string whose heap blocks are wiped when freed and whose own bytes (short
// text is kept inside the object) are wiped when it is destroyed.
template <typename Char, typename Traits, typename Alloc = SecureAllocator<Char>>
class BasicSecureString : public std::basic_string<Char, Traits, Alloc> {
 public:
  using Base = std::basic_string<Char, Traits, Alloc>;
  using Base::Base;
  BasicSecureString() = default;
  BasicSecureString(const BasicSecureString&) = default;
  BasicSecureString(BasicSecureString&&) = default;
  BasicSecureString& operator=(const BasicSecureString&) = default;
  BasicSecureString& operator=(BasicSecureString&&) = default;
  ~BasicSecureString() { SecureWipe(this->data(), (this->capacity() + 1) * sizeof(Char)); }

  // Overwrites the text and empties it; the capacity stays.
  void Wipe() {
    SecureWipe(this->data(), (this->capacity() + 1) * sizeof(Char));
    this->clear();
  }
  std::basic_string_view<Char, Traits> view() const { return {this->data(), this->size()}; }
};

using SecureString = BasicSecureString<char, std::char_traits<char>>;
using SecureString16 = BasicSecureString<char16, string16_char_traits>;
// Text of either kind (string16, SecureString16, u"..."), read in place.
using String16View = std::basic_string_view<char16, string16_char_traits>;
// The UTF-8 form of a secret, as ConvertUtf16ToUtf8 (utf.h) gives it; every
// buffer the conversion grows out of is wiped.
bool ConvertUtf16ToUtf8(const char16* utf16, size_t length, SecureString* out);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_SECURE_STRING_H_
