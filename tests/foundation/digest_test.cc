/*
 * Checks a hex encoder, SHA-256 helpers and an HMAC-SHA-256 helper against fixed digests. Text
 * arguments are UTF-16 and are hashed through their UTF-8 form, while HMAC messages are plain
 * bytes and take no conversion. One further test runs the two hashing calls under a watch on freed
 * memory and is skipped where that watch is not available.
 */
#include "core/foundation/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/foundation/utf.h"
#include "support/freed_memory_watch.h"

namespace tesselo {
namespace {

TEST(HexEncode, LowerCaseHighNibbleFirst) {
  EXPECT_EQ(HexEncode({}), u"");
  // Two digits come from one byte, zeros included: 0x0f gives 0f and 0xf0 gives f0, so swapped
  // nibbles or a dropped leading zero would show.
  EXPECT_EQ(HexEncode({0x00, 0x0f, 0xf0, 0xab, 0x5c, 0xff}), u"000ff0ab5cff");
}

struct Sha256Case {
  const char* name;
  string16 text;
  const char16_t* hex;
};

TEST(Sha256Hex, PublishedVectorsAndUtf8Input) {
  // The embedded zero case passes its length of 4, because building the string from the literal
  // alone would stop at the leading zero. The lone surrogate case expects the same digest as the
  // empty case: a failed conversion drops the whole text, the valid a included.
  const Sha256Case cases[] = {
      {"empty", u"", u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", u"abc", u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", u"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       u"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       u"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       u"lmnopqrsmnopqrstnopqrstu",
       u"cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"million a", string16(1000000, u'a'),
       u"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"embedded zero unit", string16(u"\0abc", 4),
       u"609f6e36d2405585188d5cfd761f407c7cc46a7d3f314c88270469dde315fcd1"},
      {"non-ascii hashed as utf-8", u"\u65E5\u672C",
       u"cf2abf0c5be326cb922a70f8163f91079c4d9aa8655c60ead89ad545c9de2e92"},
      {"lone surrogate hashed as empty", u"a\xD800",
       u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sha256Hex(c.text), c.hex);
  }
}

TEST(Sha256HexPrefix, CutsToLengthButNeverPastTheDigest) {
  const string16 full = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(Sha256HexPrefix(u"abc", 12), u"ba7816bf8f01");
  EXPECT_EQ(Sha256HexPrefix(u"abc", 64), full);
  // A digest has 64 digits, so a request for 100 is cut back to 64 rather than padded.
  EXPECT_EQ(Sha256HexPrefix(u"abc", 100), full);
  EXPECT_EQ(Sha256HexPrefix(u"abc", 0), u"");
}

struct HmacCase {
  const char* name;
  string16 key;
  std::string message;
  const char16_t* hex;
};

// Hashing a secret leaves neither it nor its hash in freed memory, in
// either form; the secure variant gives the same digits.
TEST(Sha256Hex, LeavesNoCopyOfTheTextOrTheHashInFreedMemory) {
  if (!testing_support::FreedMemoryWatch::Available())
    GTEST_SKIP() << "needs the sanitizer allocator";
  const string16 secret = u"correct horse battery staple \u00e9t\u00e9";
  const string16 hex = Sha256Hex(secret);
  const std::u16string hex16(hex.begin(), hex.end());
  const std::u16string secret16(secret.begin(), secret.end());
  // Both results are declared outside the inner block, so their buffers are still held, not freed,
  // when the watch stops.
  string16 plain;
  SecureString16 secure;
  {
    // Made before the watch starts: the list's own copies are freed.
    std::vector<std::string> patterns = {Utf16ToUtf8(secret), Utf16ToUtf8(hex),
                                         testing_support::FreedMemoryWatch::BytesOf(hex16),
                                         testing_support::FreedMemoryWatch::BytesOf(secret16)};
    testing_support::FreedMemoryWatch watch(std::move(patterns));
    plain = Sha256Hex(secret);
    secure = SecureSha256Hex(secret);
    watch.Stop();
    // The indexes follow the pattern list: 0 and 1 are the secret and the hash in UTF-8, 2 and 3
    // are the hash and the secret as UTF-16 bytes.
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(watch.hits(i), 0u);
    }
  }
  EXPECT_EQ(plain, hex);
  EXPECT_EQ(string16(secure.view()), hex);
}

TEST(HmacSha256Hex, Rfc4231AndUtf8Keys) {
  // Keys are text, so a unit of 0x80 or above becomes several key bytes; the key units 0x01 to
  // 0x19 of case 4 stay single bytes. The 131-unit key exceeds the 64-byte SHA-256 block, which
  // makes HMAC hash the key first.
  const HmacCase cases[] = {
      {"rfc4231 case 1", string16(20, u'\x0b'), "Hi There",
       u"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"rfc4231 case 2", u"Jefe", "what do ya want for nothing?",
       u"5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"rfc4231 case 4",
       u"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
       u"\x17\x18\x19",
       std::string(50, '\xcd'),
       u"82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Message bytes are not text: 0xdd is used as it is.
      {"key longer than a block, binary message", string16(131, u'k'), std::string(50, '\xdd'),
       u"7f3c42eb36ea3619b545a98b58fb55392fc35243a7f6b1c45ffece754cad3b00"},
      {"non-ascii key keyed with its utf-8 bytes", u"\u00E9", "message",
       u"e3c9030649c7839a8b56fa6b56b50c1068cbafb3149c987d6414bd4ad2a84b6f"},
      {"empty key and message", u"", "",
       u"b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HmacSha256Hex(c.key, c.message), c.hex);
  }
}

TEST(HmacSha256Hex, Rfc4231TruncatedCaseMatchesLeadingDigits) {
  const string16 mac = HmacSha256Hex(string16(20, u'\x0c'), "Test With Truncation");
  // The helper returns the whole digest; the truncated vector covers 128 bits, which is the first
  // 32 of 64 digits.
  ASSERT_EQ(mac.size(), 64u);
  EXPECT_EQ(mac.substr(0, 32), u"a3b6167473100ee06e0c796c2955552b");
}

}  // namespace
}  // namespace tesselo
