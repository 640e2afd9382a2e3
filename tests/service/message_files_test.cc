/*
 * Exercises the helpers that move a protobuf message to and from binary, text and gzipped form, in
 * memory and through files. A sample record is written, read back and compared by its serialized
 * bytes, since messages have no equality operator. The remaining tests feed empty, broken, random
 * or oversized input and check what is refused and what the target message holds afterwards.
 */
#include "core/service/message_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/file.h"
#include "core/foundation/gzip.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// The round trips need this record to parse, so it must keep the required fields set. The nested
// display entry makes them cover a repeated submessage as well.
ClientInfo SampleInfo() {
  ClientInfo info;
  info.set_config_cookie("cookie-1");
  info.set_instance_id("4f1c");
  info.set_tz_offset_minutes(-60);
  info.add_display_info()->set_screen_width_pixels(1280);
  return info;
}

std::vector<char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class MessageFilesTest : public ::testing::Test {
 protected:
  string16 Path(const char* name) { return Utf8ToUtf16(temp_.File(name)); }
  // A failed ASSERT returns only from this helper; the test that called it runs on with the
  // failure recorded.
  void Write(const char* name, const std::string& bytes) {
    ASSERT_TRUE(File::WriteFile(Path(name), bytes.data(), static_cast<int64_t>(bytes.size())));
  }

  testing_support::ScopedTempDir temp_{"service-messages"};
};

TEST_F(MessageFilesTest, EmptyInputOrNullMessageFailsWithoutTouchingTheMessage) {
  ClientInfo info = SampleInfo();
  EXPECT_FALSE(ParseBinaryMessage({}, &info));
  EXPECT_FALSE(ParseTextMessage("", &info));
  EXPECT_FALSE(ParseTextMessageBytes({}, &info));
  Write("empty", "");
  EXPECT_FALSE(ReadBinaryMessageFile(Path("empty"), &info));
  EXPECT_FALSE(ReadTextMessageFile(Path("empty"), &info));
  EXPECT_FALSE(ReadTextMessageFile(Path("missing"), &info));
  // All the refusals above shared one filled message, so equal bytes here show that none of them
  // cleared or changed it.
  EXPECT_EQ(info.SerializeAsString(), SampleInfo().SerializeAsString());

  EXPECT_FALSE(ParseBinaryMessage(Bytes("x"), nullptr));
  EXPECT_FALSE(ParseTextMessage("config_cookie: \"c\"", nullptr));
  EXPECT_FALSE(SerializeMessage(nullptr, info));
  EXPECT_FALSE(SerializeMessageGzipped(nullptr, info));
}

TEST_F(MessageFilesTest, BinaryAndTextRoundTripThroughFiles) {
  const ClientInfo info = SampleInfo();
  ASSERT_TRUE(WriteBinaryMessageFile(Path("info.bin"), info));
  ClientInfo read;
  ASSERT_TRUE(ReadBinaryMessageFile(Path("info.bin"), &read));
  EXPECT_EQ(read.SerializeAsString(), info.SerializeAsString());

  Write("info.txt", info.DebugString());
  ClientInfo from_text;
  from_text.set_locale("stale");  // the parse starts from an empty message
  ASSERT_TRUE(ReadTextMessageFile(Path("info.txt"), &from_text));
  EXPECT_EQ(from_text.SerializeAsString(), info.SerializeAsString());
}

TEST_F(MessageFilesTest, GzippedFileStartsWithTheMagicAndInflatesToTheBinaryBytes) {
  const ClientInfo info = SampleInfo();
  ASSERT_TRUE(WriteGzippedMessageFile(Path("info.gz"), info));
  std::vector<uint8_t> file;
  ASSERT_TRUE(File::ReadFile(Path("info.gz"), &file));
  // Has to be an ASSERT, as the next two lines index the first two bytes.
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 0x1f);
  EXPECT_EQ(file[1], 0x8b);
  std::string inflated;
  ASSERT_TRUE(GunzipString(std::string(file.begin(), file.end()), &inflated));
  std::vector<char> plain;
  ASSERT_TRUE(SerializeMessage(&plain, info));
  EXPECT_EQ(inflated, std::string(plain.begin(), plain.end()));
}

TEST_F(MessageFilesTest, TextSyntaxErrorKeepsWhatWasReadBeforeIt) {
  ClientInfo info;
  // The stray "]]" comes after three complete fields. Unlike empty input, this failure does change
  // the message: what was read before the error stays in it.
  EXPECT_FALSE(ParseTextMessage(
      "config_cookie: \"c\"\ndisplay_info { screen_width_pixels: 800 }\nlocale: \"de\" ]]", &info));
  EXPECT_EQ(info.config_cookie(), "c");
  ASSERT_EQ(info.display_info_size(), 1);
  EXPECT_EQ(info.display_info(0).screen_width_pixels(), 800);
  // A missing required field fails the parse too.
  EXPECT_FALSE(ParseTextMessage("locale: \"de\"", &info));
}

// Random bytes, truncations and bit flips of a real record: every parser
// answers without crashing, and a truncated record never reads as whole.
TEST_F(MessageFilesTest, RandomAndTruncatedBytesFailCleanly) {
  std::vector<char> good;
  ASSERT_TRUE(SerializeMessage(&good, SampleInfo()));
  const std::string text = SampleInfo().DebugString();
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(26);
  for (int round = 0; round < 200; ++round) {
    // Sizes run from 0 to 63, so empty input can occur too. Results are ignored because random
    // bytes may happen to form a valid record.
    std::vector<char> bytes(random() % 64);
    for (char& b : bytes) b = static_cast<char>(random());
    ClientInfo info;
    ParseBinaryMessage(bytes, &info);
    ParseTextMessageBytes(bytes, &info);
  }
  for (size_t length = 1; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    ClientInfo info;
    const std::vector<char> cut(good.begin(), good.begin() + length);
    // A cut that falls between two fields can still parse, so success is allowed as long as the
    // result differs from the full record.
    if (ParseBinaryMessage(cut, &info)) {
      EXPECT_NE(info.SerializeAsString(), SampleInfo().SerializeAsString());
    }
  }
  for (size_t length = 1; length < text.size(); length += 3) {
    ClientInfo info;
    ParseTextMessage(text.substr(0, length), &info);
  }
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    std::vector<char> flipped = good;
    // Flips one bit per pass: bit 13 is in byte 13 / 8 = 1, under the mask 1 << 5.
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    ClientInfo info;
    ParseBinaryMessage(flipped, &info);
  }
}

TEST_F(MessageFilesTest, OversizedFileIsNotRead) {
  // The file is one byte over the limit, the smallest size that must be refused.
  const string16 path = Path("huge");
  File* file = File::Open(path, File::kWrite, File::kOpenAny);
  ASSERT_NE(file, nullptr);
  // A sparse file: the size is checked before anything is read.
  ASSERT_TRUE(file->Truncate(kMaxMessageFileBytes + 1));
  file->Close();
  // Close does not free the object; the caller owns what Open returned and deletes it.
  delete file;
  ClientInfo info;
  EXPECT_FALSE(ReadBinaryMessageFile(path, &info));
  EXPECT_FALSE(ReadTextMessageFile(path, &info));
}

}  // namespace
}  // namespace tesselo
