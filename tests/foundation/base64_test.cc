/*
 * Checks Base64 encoding and decoding against fixed vectors, a chosen pad character, damaged text
 * and round trips over several lengths. Encoding is strict about its output: groups of four
 * characters, padded at the end. Decoding is lenient: it skips bytes outside the alphabet, drops
 * what an incomplete group cannot fill, and returns what it could read instead of reporting an
 * error.
 */
#include "core/foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tesselo {
namespace {

// Passes the size along with the data, so zero bytes inside the string are encoded too.
std::string Encode(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), '=');
}

struct Vector {
  std::string bytes;
  std::string text;
};

// RFC 4648, section 10, plus bytes that use the last two alphabet characters
// and the high bit.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff", "+/8="},
    {std::string("\x00\x00\x00", 3), "AAAA"},
    {"\xff\xff\xff", "////"},
};

TEST(Base64Test, EncodesAndDecodesRfc4648Vectors) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(Encode(v.bytes), v.text);
    EXPECT_EQ(Base64Decode(v.text, '='), v.bytes);
  }
}

TEST(Base64Test, ShortGroupsArePaddedToFourCharacters) {
  EXPECT_EQ(Encode("a"), "YQ==");
  EXPECT_EQ(Encode("ab"), "YWI=");
  EXPECT_EQ(Encode("abc"), "YWJj");
  // Another pad character is used as given.
  const unsigned char one = 'a';
  EXPECT_EQ(Base64Encode(&one, 1, '.'), "YQ..");
  EXPECT_EQ(Base64Decode("YQ..", '.'), "a");
}

TEST(Base64Test, SixteenBytesRoundTripThrough24Characters) {
  unsigned char bytes[16];
  // The values wrap past 255: i = 2 gives 0xFE and i = 3 gives 0x05.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xF0 + i * 7);
  const std::string text = Base64Encode(bytes, 16, '=');
  // Sixteen bytes are five groups of three and one byte over, so six groups of four characters,
  // the last ending in two pads.
  ASSERT_EQ(text.size(), 24u);
  EXPECT_EQ(text.substr(22), "==");
  EXPECT_EQ(Base64Decode(text, '='), std::string(reinterpret_cast<char*>(bytes), 16));
}

TEST(Base64Test, DecodingToleratesBadInputWithoutFailing) {
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  // A pad ends the text only straight after a group's second or third character. In "Zg\n=Zm9" the
  // line feed comes between, so the pad is skipped and Z, g, Z, m (25, 32, 25, 38) form one group,
  // giving 66 06 66 in hex; the lone 9 holds too few bits for a byte.
  const Case cases[] = {
      {"line feed inside a group", "Zm9v\nYmFy", "foobar"},
      {"line feed within the characters", "Zm\n9vYm\nFy", "foobar"},
      {"line feed after the last group", "Zm9vYmFy\n", "foobar"},
      {"spaces and other bytes are skipped", " Z m9*v\x80\xff", "foo"},
      {"text after the ending pad is ignored", "Zg==Zm9v", "f"},
      {"one pad ends the group", "Zm8=Zm9v", "fo"},
      {"pad after skipped bytes is skipped too", "Zg\n==", "f"},
      {"a skipped pad does not end the group", "Zg\n=Zm9", "f\x06\x66"},
      {"cut off after one character", "Zm9vY", "foo"},
      {"cut off after two characters", "Zm9vYm", "foob"},
      {"cut off after three characters", "Zm9vYmF", "fooba"},
      {"only pads", "====", ""},
      {"only bytes outside the alphabet", "\n\t !@#$%^&*()", ""},
      {"leading pad is skipped", "=Zg==", "f"},
      {"unpadded final group", "Zm8", "fo"},
      {"nul bytes are skipped", std::string("Zm\0\09v", 6), "foo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64Decode(c.text, '='), c.bytes);
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 37 leaves 1 when divided by 3, so lengths 0, 37 and 74 end with zero, one and two bytes over,
  // which covers each form of the last group.
  for (size_t len = 0; len <= all.size(); len += 37) {
    SCOPED_TRACE(len);
    const std::string part = all.substr(all.size() - len);
    EXPECT_EQ(Base64Decode(Encode(part), '='), part);
  }
}

}  // namespace
}  // namespace tesselo
