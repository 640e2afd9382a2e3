/*
 * Checks gzip compression and decompression of in-memory strings. GzipString is first judged by
 * zlib alone, and its output then feeds GunzipString whole, joined, damaged or under a size limit.
 * Output strings often start as "stale", so a result that was appended to or left untouched would
 * be noticed.
 */
#include "core/foundation/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tesselo {
namespace {

// Decompresses with zlib itself, independent of the code under test.
std::string ZlibGunzip(const std::string& gz) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so it also verifies
  // the checksum and length.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // Z_FINISH needs room for the whole result in one call; the sample stays under 64 KiB, far below
  // this 1 MiB.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Repetitive lines compress well, while the 0x01, 0xFF and final zero bytes show that the data is
// handled as binary.
std::string SampleData() {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "item " + std::to_string(i) + " \x01\xFF\n";
  data.push_back('\0');
  return data;
}

TEST(GzipString, WritesOneCompleteMember) {
  const std::string data = SampleData();
  std::string gz = "stale";
  GzipString(data, &gz);
  // A 10-byte header and an 8-byte trailer make 18 bytes before any deflate data.
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
  EXPECT_EQ(gz[2], 8);                               // deflate
  EXPECT_EQ(gz[3], 0);                               // no name, no comment
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0'));  // modification time 0
  EXPECT_LT(gz.size(), data.size() / 4);
  EXPECT_EQ(ZlibGunzip(gz), data);
}

TEST(GzipString, EmptyInputStillGivesAMember) {
  std::string gz = "stale";
  GzipString("", &gz);
  EXPECT_EQ(ZlibGunzip(gz), "");
}

TEST(GunzipString, RoundTripsAndConcatenatedMembers) {
  const std::string data = SampleData();
  std::string gz, out;
  GzipString(data, &gz);
  ASSERT_TRUE(GunzipString(gz, &out));
  EXPECT_EQ(out, data);

  std::string second;
  GzipString("tail", &second);
  // The output still holds the first result here, so appending to it would make the comparison
  // fail.
  ASSERT_TRUE(GunzipString(gz + second, &out));
  EXPECT_EQ(out, data + "tail");
}

// Each damaged input fails cleanly: false and an empty output, no crash.
TEST(GunzipString, DamagedInputsFail) {
  std::string gz;
  GzipString(SampleData(), &gz);
  std::string flipped = gz;
  flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
  std::string bad_crc = gz;
  // The checksum fills the four bytes before the length, from size - 8 to size - 5, so this
  // changes the checksum alone.
  bad_crc[gz.size() - 6] = static_cast<char>(bad_crc[gz.size() - 6] ^ 1);
  // The trailer's last four bytes: the length modulo 2^32.
  std::string bad_length = gz;
  bad_length[gz.size() - 4] = static_cast<char>(bad_length[gz.size() - 4] ^ 1);
  std::string bad_length_high = gz;
  // Flipping the top bit shifts the stored length by 2^31, which a comparison of only the low
  // bytes would miss.
  bad_length_high[gz.size() - 1] = static_cast<char>(bad_length_high[gz.size() - 1] ^ 0x80);
  std::string second;
  GzipString("tail", &second);
  std::string bad_second_length = gz + second;
  // The first member stays intact, so its already decoded text must be discarded as well.
  bad_second_length[bad_second_length.size() - 4] ^= 1;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not gzip", "plain text, not compressed at all"},
      {"header only", gz.substr(0, 10)},
      {"truncated in the middle", gz.substr(0, gz.size() / 2)},
      {"footer cut", gz.substr(0, gz.size() - 4)},
      {"corrupt deflate data", flipped},
      {"wrong checksum", bad_crc},
      {"wrong length", bad_length},
      {"wrong length, high byte", bad_length_high},
      {"wrong length in the second member", bad_second_length},
      {"second member cut", gz + second.substr(0, second.size() - 1)},
      {"trailing garbage", gz + "garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    EXPECT_FALSE(GunzipString(c.data, &out));
    EXPECT_EQ(out, "");
  }
}

TEST(GunzipString, OutputIsBounded) {
  // 16 MiB of zeros compresses to a few KiB.
  std::string bomb;
  GzipString(std::string(16 << 20, '\0'), &bomb);
  ASSERT_LT(bomb.size(), 64u * 1024);
  std::string out = "stale";
  EXPECT_FALSE(GunzipString(bomb, &out, 1 << 20));
  EXPECT_EQ(out, "");
  // The limit is inclusive: output of exactly 16 MiB passes.
  EXPECT_TRUE(GunzipString(bomb, &out, 16 << 20));
  EXPECT_EQ(out.size(), size_t{16} << 20);
}

}  // namespace
}  // namespace tesselo
