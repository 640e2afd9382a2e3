/*
 * Checks the encryption of SQLite database pages, from the block cipher and the making of the key
 * up to whole pages. A codec is made for one pass phrase and one page size, and the mode passed to
 * TransformPage chooses between writing and reading. Writing leaves the caller's page content
 * alone and returns other bytes, while reading works in the buffer it is given. The last 32 bytes
 * of each page are reserved for the codec, so comparisons with the plain content stop before them.
 */
#include "core/foundation/page_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tesselo {
namespace {

// Two digits make one byte; a single digit left over at the end is ignored.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(PageCodecTest, AesMatchesFips197) {
  // FIPS-197 appendix C.1.
  const std::vector<uint8_t> key = Hex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
  PageCodecKey slot;
  PageCodec::SetKey(&slot, key.data(), 16);
  uint8_t out[16];
  PageCodec::EncryptBlock(slot, plain.data(), out);
  // The expected block comes from the standard, so a mistake made alike in encrypting and
  // decrypting cannot hide here.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

// "abc" fits five times into 16 bytes and leaves room for one more "a". The recorded length is
// that of the phrase, limited to 16: 3 for "abc", and 16 for the phrase of 20.
TEST(PageCodecTest, PassPhraseRepeatedOrCutToSixteenBytes) {
  struct Case {
    std::string phrase;
    std::string key;
    int length;
  } cases[] = {
      {"x", std::string(16, 'x'), 1},
      {"abc", "abcabcabcabcabca", 3},
      {"0123456789abcdef", "0123456789abcdef", 16},
      {"0123456789abcdefWXYZ", "0123456789abcdef", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    PageCodecKey slot;
    PageCodec::SetKey(&slot, reinterpret_cast<const unsigned char*>(c.phrase.data()),
                      static_cast<int>(c.phrase.size()));
    EXPECT_FALSE(slot.noKey);
    EXPECT_EQ(slot.keyLength, c.length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot.key), 16), c.key);
  }
  // No length or no pointer means no key at all, not a key of zeros.
  PageCodecKey none;
  PageCodec::SetKey(&none, reinterpret_cast<const unsigned char*>("k"), 0);
  EXPECT_TRUE(none.noKey);
  PageCodec::SetKey(&none, nullptr, 5);
  EXPECT_TRUE(none.noKey);
}

// A page with recognisable content, and page 1's header as SQLite writes it.
std::vector<uint8_t> PlainPage(uint32_t size, uint32_t number) {
  std::vector<uint8_t> page(size);
  // The reserved bytes at the end stay zero. The page number is part of the pattern, so different
  // pages get different content.
  for (uint32_t i = 0; i < size - PageCodec::kReservedBytes; ++i)
    page[i] = static_cast<uint8_t>(i * 7 + number);
  if (number == 1) {
    // Sixteen bytes, because the header includes the terminating NUL.
    std::memcpy(page.data(), "SQLite format 3", 16);
    // The size is stored with the high byte first: 4096 gives 0x10 and 0x00. 65536 does not fit
    // into two bytes, and SQLite writes it as 1, here 0x00 and 0x01.
    page[16] = static_cast<uint8_t>(size >> 8 & 0xFF);
    page[17] = static_cast<uint8_t>(size == 65536 ? 1 : size & 0xFF);
    page[20] = PageCodec::kReservedBytes;
  }
  return page;
}

TEST(PageCodecTest, PagesRoundTripWithAFreshNonceEachWrite) {
  for (uint32_t size : {512u, 4096u, 65536u}) {
    for (uint32_t number : {1u, 2u, 70000u}) {
      SCOPED_TRACE(testing::Message() << size << " page " << number);
      auto codec = PageCodec::Create("secret phrase", 13, size);
      ASSERT_TRUE(codec);
      EXPECT_EQ(codec->usable_size(), size - 32);
      std::vector<uint8_t> page = PlainPage(size, number);
      const std::vector<uint8_t> plain = page;
      const uint32_t u = size - 32;

      uint8_t* out = codec->TransformPage(page.data(), number, PageCodec::kWriteDatabasePage);
      ASSERT_TRUE(out);
      // Copied at once, because the next call may use the same output buffer again.
      std::vector<uint8_t> first(out, out + size);
      out = codec->TransformPage(page.data(), number, PageCodec::kWriteJournalPage);
      ASSERT_TRUE(out);
      std::vector<uint8_t> second(out, out + size);
      // The caller's page keeps its content; the stored bytes differ each time.
      EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + u, page.begin()));
      EXPECT_NE(first, second);
      // The start of the plain content must not turn up anywhere in the stored page. For page 1
      // these 15 bytes are SQLite's own header text.
      EXPECT_EQ(std::search(first.begin(), first.end(), plain.begin(), plain.begin() + 15),
                first.end());
      if (number == 1) {
        // Page size, versions, reserved count and fractions stay readable.
        EXPECT_TRUE(std::equal(plain.begin() + 16, plain.begin() + 24, first.begin() + 16));
        EXPECT_EQ(first[20], 32);
      }
      // A page written for the journal is read back in the same mode as one written for the
      // database. Reading decrypts in place, so the pointer returned is the one passed in.
      for (std::vector<uint8_t>* stored : {&first, &second}) {
        uint8_t* read = codec->TransformPage(stored->data(), number, PageCodec::kReadPage);
        ASSERT_EQ(read, stored->data());
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + u, stored->begin()));
      }
    }
  }
}

TEST(PageCodecTest, WrongKeyOrDamagedPageIsRefusedNotZeroed) {
  auto codec = PageCodec::Create("right key", 9, 4096);
  auto other = PageCodec::Create("wrong key", 9, 4096);
  ASSERT_TRUE(codec && other);
  std::vector<uint8_t> page = PlainPage(4096, 2);
  uint8_t* out = codec->TransformPage(page.data(), 2, PageCodec::kWriteDatabasePage);
  const std::vector<uint8_t> stored(out, out + 4096);

  std::vector<uint8_t> copy = stored;
  EXPECT_EQ(other->TransformPage(copy.data(), 2, PageCodec::kReadPage), nullptr);
  // The check comes before any change to the buffer, so a refused page still holds its stored
  // bytes.
  EXPECT_EQ(copy, stored);  // left as it was

  // One bit is changed in turn in the first byte, inside the content, in the first reserved byte
  // (4064) and in the last byte (4095). The reserved bytes must be covered by the check too.
  for (size_t flip : {size_t{0}, size_t{100}, size_t{4096 - 32}, size_t{4096 - 1}}) {
    SCOPED_TRACE(flip);
    copy = stored;
    copy[flip] ^= 0x01;
    EXPECT_EQ(codec->TransformPage(copy.data(), 2, PageCodec::kReadPage), nullptr);
  }
}

// Pages written by one codec are read by another whose phrase differs but gives the same 16 key
// bytes: "a" and sixteen times "a", or twenty characters and their first sixteen.
TEST(PageCodecTest, ShortPhrasesRepeatIntoOneKey) {
  const std::string sixteen(16, 'a');
  auto one = PageCodec::Create("a", 1, 1024);
  auto whole = PageCodec::Create(sixteen.data(), 16, 1024);
  auto twenty = PageCodec::Create("0123456789abcdefWXYZ", 20, 1024);
  auto cut = PageCodec::Create("0123456789abcdef", 16, 1024);
  std::vector<uint8_t> page = PlainPage(1024, 3);
  const std::vector<uint8_t> plain = page;
  for (auto [writer, reader] : {std::pair{one.get(), whole.get()}, {twenty.get(), cut.get()}}) {
    std::vector<uint8_t> stored(1024);
    std::memcpy(stored.data(), writer->TransformPage(page.data(), 3, 6), 1024);
    ASSERT_TRUE(reader->TransformPage(stored.data(), 3, 3));
    // 992 is the page size of 1024 less the 32 reserved bytes.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 992, stored.begin()));
  }
}

// Without a key the caller gets its own buffer back in both modes. The whole page is compared, so
// the reserved bytes are not written either.
TEST(PageCodecTest, NoKeyPassesPagesUnchanged) {
  auto codec = PageCodec::Create(nullptr, 0, 4096);
  ASSERT_TRUE(codec);
  std::vector<uint8_t> page = PlainPage(4096, 1);
  const std::vector<uint8_t> plain = page;
  EXPECT_EQ(codec->TransformPage(page.data(), 1, 6), page.data());
  EXPECT_EQ(codec->TransformPage(page.data(), 1, 3), page.data());
  EXPECT_EQ(page, plain);
}

TEST(PageCodecTest, SizesOutsideTheLayoutAreRefused) {
  // SQLite's page sizes are the powers of two from 512 to 65536. 0 and 256 are too small, 131072
  // is too large, and 1000 and 4097 are not powers of two.
  for (uint32_t size : {0u, 256u, 1000u, 131072u, 4097u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(PageCodec::Create("k", 1, size), nullptr);
  }
}

}  // namespace
}  // namespace tesselo
