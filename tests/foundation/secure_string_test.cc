// Buffers for secrets: every block freed is wiped first, growing included,
// and the bytes inside the object are wiped at its end.
#include "core/foundation/secure_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "support/freed_memory_watch.h"

namespace tesselo {
namespace {

using testing_support::FreedMemoryWatch;

constexpr char kSecret[] = "correct horse battery staple";

// Frees through the standard allocator, after noting whether the block held
// any non-zero byte.
struct BlockLog {
  int freed = 0;
  int freedDirty = 0;
};

// Containers rebind and copy their allocator, so the log is held by pointer and the converting
// constructor passes it on. All copies then count into one BlockLog, which must outlive the
// container.
template <typename T>
struct CheckingAllocator {
  using value_type = T;
  BlockLog* log;
  explicit CheckingAllocator(BlockLog* l) : log(l) {}
  template <typename U>
  CheckingAllocator(const CheckingAllocator<U>& other) : log(other.log) {}
  T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, size_t count) {
    ++log->freed;
    // The bytes have to be read before the block is released below. One non-zero byte is enough to
    // count the block once as dirty.
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (size_t i = 0; i < count * sizeof(T); ++i) {
      if (bytes[i] != 0) {
        ++log->freedDirty;
        break;
      }
    }
    std::allocator<T>().deallocate(block, count);
  }
  template <typename U>
  bool operator==(const CheckingAllocator<U>& other) const {
    return log == other.log;
  }
};

// Builds a string of a secret in small steps (so that it grows several
// times) and drops it.
template <typename String, typename Piece>
void GrowAndDrop(String text, const Piece& piece) {
  // Twenty rounds of 28 characters make 560, far more than fits inside the object. The string is
  // taken by value, so its last block is freed too before the caller goes on to read the counts.
  for (int round = 0; round < 20; ++round) text.append(piece);
}

TEST(SecureWipe, ZeroesTheBytes) {
  char buffer[sizeof(kSecret)];
  std::memcpy(buffer, kSecret, sizeof(buffer));
  SecureWipe(buffer, sizeof(buffer));
  for (char c : buffer) EXPECT_EQ(c, 0);
  SecureWipe(nullptr, 0);  // nothing to wipe
}

TEST(SecureAllocator, EveryBlockIsWipedBeforeItIsFreed) {
  using Checking = CheckingAllocator<char>;
  using Plain = std::basic_string<char, std::char_traits<char>, Checking>;
  using Secure = std::basic_string<char, std::char_traits<char>, SecureAllocator<char, Checking>>;
  BlockLog plain;
  // The control run: without SecureAllocator each freed block still holds text. If it did not, a
  // zero count for the secure string below would prove nothing.
  GrowAndDrop(Plain(Checking(&plain)), kSecret);
  EXPECT_GT(plain.freed, 1);
  EXPECT_EQ(plain.freedDirty, plain.freed) << "the check sees what is left";

  BlockLog secure;
  GrowAndDrop(Secure(SecureAllocator<char, Checking>(Checking(&secure))), kSecret);
  EXPECT_GT(secure.freed, 1);
  EXPECT_EQ(secure.freedDirty, 0);

  // Raw bytes too.
  BlockLog bytes;
  {
    std::vector<unsigned char, SecureAllocator<unsigned char, CheckingAllocator<unsigned char>>>
        digest{SecureAllocator<unsigned char, CheckingAllocator<unsigned char>>(
            CheckingAllocator<unsigned char>(&bytes))};
    // Pushing 200 bytes one at a time makes the vector regrow, and the closing brace frees the
    // last block before the log is read.
    for (char c : std::string(200, 'k')) digest.push_back(static_cast<unsigned char>(c));
  }
  EXPECT_GT(bytes.freed, 1);
  EXPECT_EQ(bytes.freedDirty, 0);
}

TEST(SecureString, ShortTextInsideTheObjectIsWipedAtItsEnd) {
  // Placement new keeps the storage alive after the destructor has run, so the bytes left behind
  // can still be searched.
  alignas(SecureString) unsigned char storage[sizeof(SecureString)];
  auto* text = new (storage) SecureString("hunter2");
  ASSERT_EQ(text->capacity(), 15u) << "kept inside the object";
  text->~SecureString();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage), sizeof(storage)).find("hunter2"),
            std::string::npos);

  SecureString16 wide(u"hunter2");
  wide.Wipe();
  EXPECT_TRUE(wide.empty());
  // An empty string only needs a zero at index 0. Index 3 held the "t" of "hunter2", so a zero
  // there shows that the characters themselves were cleared.
  EXPECT_EQ(wide.data()[3], 0);
}

TEST(SecureString, FreedMemoryHoldsNoCopy) {
  if (!FreedMemoryWatch::Available()) GTEST_SKIP() << "needs the sanitizer allocator";
  const std::u16string secret16(u"correct horse battery staple");
  std::vector<std::string> patterns = {kSecret, FreedMemoryWatch::BytesOf(secret16)};
  FreedMemoryWatch watch(std::move(patterns));
  GrowAndDrop(std::string(), kSecret);
  GrowAndDrop(std::u16string(), secret16);
  // Baseline after the plain strings, with pattern 0 the 8-bit text and pattern 1 the 16-bit text.
  // The secure strings below must add nothing to either count, whether they grow, are copied or
  // are moved from.
  const size_t plain8 = watch.hits(0);
  const size_t plain16 = watch.hits(1);
  {
    SecureString text;
    for (int round = 0; round < 20; ++round) text.append(kSecret);
    SecureString16 wide;
    for (int round = 0; round < 20; ++round) wide.append(secret16.data(), secret16.size());
    SecureString16 copy = wide;
    SecureString16 moved = std::move(copy);
  }
  watch.Stop();
  EXPECT_GT(plain8, 0u) << "the watch sees plain strings";
  EXPECT_GT(plain16, 0u);
  EXPECT_EQ(watch.hits(0), plain8);
  EXPECT_EQ(watch.hits(1), plain16);
}

}  // namespace
}  // namespace tesselo
