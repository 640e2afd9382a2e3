// The helper record's layout, checked against byte arrays built by hand from
// the offsets, both ways, and the decoders' treatment of hostile records.
#include "host/flashbridge/ipc/helper_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/flashbridge/ipc/helper_message_fields.h"

namespace tesselo {
namespace {

// A record as bytes, written without the record class.
class HandBuilt {
 public:
  // Writes the low `width` bytes of the value, lowest byte first whatever the host's byte order:
  // Put(8, 404, 4) stores 0x194 as 94 01 00 00. The width may be at most 8, as a wider one would
  // shift a 64-bit value by 64 or more, and offset + width must stay within 6224 because the index
  // is not checked.
  HandBuilt& Put(size_t offset, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  // The kind fills bytes 0..3 and the instance bytes 4..7. A negative instance is stored in two's
  // complement, so -1 becomes four FF bytes.
  HandBuilt& Head(int32_t kind, int32_t instance) {
    Put(0, static_cast<uint32_t>(kind), 4);
    return Put(4, static_cast<uint32_t>(instance), 4);
  }
  // Adds no NUL of its own: a text ends only because the bytes after it are still 0. That also
  // lets a test fill a field to its full width and leave it unterminated.
  HandBuilt& Text(size_t offset, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) bytes_[offset + i] = static_cast<uint8_t>(text[i]);
    return *this;
  }
  // Dereferencing without a check is fine here because the array has exactly the record's size,
  // the one length that FromBytes is shown below to accept.
  HelperMessage Message() const { return *HelperMessage::FromBytes(bytes_); }
  const std::array<uint8_t, 6224>& bytes() const { return bytes_; }

 private:
  // The braces zero the array, and the layout test depends on it: a byte that no Put or Text
  // touched is expected to be 0 in the encoded record too.
  std::array<uint8_t, 6224> bytes_{};
};

// One row pairs a record made by the encoder under test with the same record made by hand, so that
// neither side is derived from the other.
struct LayoutCase {
  const char* name;
  HelperMessage encoded;
  HandBuilt expected;
  // Decodes the hand-built record and compares it with the fields encoded.
  std::function<bool(const HelperMessage&)> decodes_back;
};

// The field structs are locals, yet the lambdas run after this function has returned. Those that
// use a struct therefore capture it by value with [=]; a capture by reference would dangle.
std::vector<LayoutCase> LayoutCases() {
  const CreateInstanceFields create{7,   "application/x-movie",  "http://h/movie#a=1",  640,
                                    480, "SharedSegmentBmp-5-7", "SharedBufferBmp-5-7", true};
  // The eight bytes of the 64-bit value all differ, so a wrong byte order or a shifted offset
  // changes the result.
  const StreamStartFields start{7, 200, 3, 0x1122334455667788ull, "http://h/final", "video/mp4"};
  const StreamEndFields end{404, 3, 1234};
  // The six inner values take 2, 4, 4, 2, 2 and 2 bytes and are packed into 8..23 without padding,
  // which puts the 4-byte ones at 10 and 14, off their natural alignment.
  const InstanceEventFields event{7, {1, 0xA1B2C3D4u, 0x01020304u, -5, 300, 0x0100}, 11, 12};
  // The negative value checks sign extension over all 8 bytes: -2 is stored as FE followed by
  // seven FF.
  const InstanceValueFields value{7, 3, -2};
  UrlRequestFields request{7, 5, kRequestMethodPost, "http://h/post", {}, 0xDEADBEEFull};
  // The bytes run from 1 to 10, so none equals the zero fill and a lost or misplaced one shows.
  for (uint8_t i = 1; i <= 10; ++i) request.body.push_back(i);
  const ReleaseSharedDataFields release{7, "SharedSegmentBmp-5-7"};
  const OpenUrlFields open{7, "http://h/", true, true};

  // Built apart from the table because the body needs a loop. The fields fill the record to its
  // end: the text has 16..2111, the length 2112..2115, the body 2116..6215 (4100 bytes) and the
  // last value 6216..6223.
  HandBuilt body_bytes;
  body_bytes.Head(104, 7).Put(8, 5, 4).Put(12, 2, 4).Text(16, "http://h/post").Put(2112, 10, 4);
  for (size_t i = 0; i < 10; ++i) body_bytes.Put(2116 + i, i + 1, 1);
  body_bytes.Put(6216, 0xDEADBEEFull, 8);

  // The hand-built side gives kinds as plain numbers, so renumbering a constant fails its row. The
  // head-only rows also fix the instance: 0 for kinds 1, 101 and 202, but -1 for 201 and 203.
  return {
      {"shutdown", MakeHeadOnlyMessage(kMsgShutdown), HandBuilt().Head(1, 0),
       [](const HelperMessage& m) { return m.kind() == 1 && m.instance_id() == 0; }},
      {"create instance", EncodeCreateInstance(create),
       HandBuilt()
           .Head(2, 7)
           .Text(8, "application/x-movie")
           .Text(264, "http://h/movie#a=1")
           .Put(2360, 640, 4)
           .Put(2364, 480, 4)
           .Text(2368, "SharedSegmentBmp-5-7")
           .Text(3392, "SharedBufferBmp-5-7")
           .Put(4416, 1, 1),
       [=](const HelperMessage& m) { return DecodeCreateInstance(m) == create; }},
      {"destroy instance", MakeInstanceMessage(kMsgDestroyInstance, 42), HandBuilt().Head(3, 42),
       [](const HelperMessage& m) { return m.instance_id() == 42; }},
      {"stream start", EncodeStreamStart(start),
       HandBuilt()
           .Head(4, 7)
           .Put(8, 200, 4)
           .Put(12, 3, 4)
           .Put(16, 0x1122334455667788ull, 8)
           .Text(24, "http://h/final")
           .Text(2120, "video/mp4"),
       [=](const HelperMessage& m) { return DecodeStreamStart(m) == start; }},
      {"stream end", EncodeStreamEnd(end),
       HandBuilt().Head(5, 0).Put(8, 404, 4).Put(12, 3, 4).Put(16, 1234, 4),
       [=](const HelperMessage& m) { return DecodeStreamEnd(m) == end; }},
      {"instance event", EncodeInstanceEvent(event),
       HandBuilt()
           .Head(6, 7)
           .Put(8, 1, 2)
           .Put(10, 0xA1B2C3D4u, 4)
           .Put(14, 0x01020304u, 4)
           .Put(18, static_cast<uint16_t>(-5), 2)
           .Put(20, 300, 2)
           .Put(22, 0x0100, 2)
           .Put(24, 11, 4)
           .Put(28, 12, 4),
       [=](const HelperMessage& m) { return DecodeInstanceEvent(m) == event; }},
      {"set instance value", EncodeSetInstanceValue(value),
       HandBuilt().Head(7, 7).Put(8, 3, 8).Put(16, static_cast<uint64_t>(-2), 8),
       [=](const HelperMessage& m) { return DecodeSetInstanceValue(m) == value; }},
      {"set user agent", EncodeSetUserAgent("Mozilla/5.0 (X11) Vistrama"),
       HandBuilt().Head(8, -1).Text(8, "Mozilla/5.0 (X11) Vistrama"),
       [](const HelperMessage& m) {
         // The decoder's result is compared without being unwrapped, so a refused record counts as
         // unequal and fails the row instead of being dereferenced.
         return DecodeSetUserAgent(m) == "Mozilla/5.0 (X11) Vistrama";
       }},
      {"helper exiting", MakeHeadOnlyMessage(kMsgHelperExiting), HandBuilt().Head(101, 0),
       [](const HelperMessage& m) { return m.kind() == 101 && m.instance_id() == 0; }},
      {"instance created", EncodeInstanceCreated({7, true}), HandBuilt().Head(102, 7).Put(8, 1, 1),
       [](const HelperMessage& m) {
         // Kinds 102 and 103 share this decoder, which reads the result flag from byte 8.
         return DecodeInstanceResult(m) == InstanceResultFields{7, true};
       }},
      {"instance destroyed", EncodeInstanceDestroyed({7, false}), HandBuilt().Head(103, 7),
       [](const HelperMessage& m) {
         // A false flag is a 0 byte, which is why the hand-built record for this row puts nothing
         // at offset 8.
         return DecodeInstanceResult(m) == InstanceResultFields{7, false};
       }},
      {"url request", *EncodeUrlRequest(request), body_bytes,
       [=](const HelperMessage& m) { return DecodeUrlRequest(m) == request; }},
      {"release shared data", EncodeReleaseSharedData(release),
       HandBuilt().Head(105, 7).Text(8, "SharedSegmentBmp-5-7"),
       [=](const HelperMessage& m) { return DecodeReleaseSharedData(m) == release; }},
      {"open url", EncodeOpenUrl(open),
       HandBuilt().Head(106, 7).Text(8, "http://h/").Put(2104, 1, 1).Put(2105, 1, 1),
       [=](const HelperMessage& m) { return DecodeOpenUrl(m) == open; }},
      {"stream finished", EncodeStreamFinished(9), HandBuilt().Head(107, 0).Put(8, 9, 4),
       [](const HelperMessage& m) { return DecodeStreamFinished(m) == 9; }},
      {"instance ready", MakeInstanceMessage(kMsgInstanceReady, 7), HandBuilt().Head(108, 7),
       [](const HelperMessage& m) { return m.kind() == 108 && m.instance_id() == 7; }},
      {"instance failed", MakeInstanceMessage(kMsgInstanceFailed, 7), HandBuilt().Head(109, 7),
       [](const HelperMessage& m) { return m.kind() == 109 && m.instance_id() == 7; }},
      {"ping", MakeHeadOnlyMessage(kMsgPing), HandBuilt().Head(201, -1),
       [](const HelperMessage& m) { return m.kind() == 201 && m.instance_id() == -1; }},
      {"pong", MakeHeadOnlyMessage(kMsgPong), HandBuilt().Head(202, 0),
       [](const HelperMessage& m) { return m.kind() == 202 && m.instance_id() == 0; }},
      {"quit", MakeHeadOnlyMessage(kMsgQuit), HandBuilt().Head(203, -1),
       [](const HelperMessage& m) { return m.kind() == 203 && m.instance_id() == -1; }},
  };
}

// Every kind: the encoder writes exactly the hand-built bytes (so every byte
// the kind does not use is 0), and the decoder reads them back.
TEST(HelperMessageTest, EveryKindMatchesItsOffsetsBothWays) {
  const std::vector<LayoutCase> cases = LayoutCases();
  // Eight kinds from 1, nine from 101 and three from 201. A new kind needs a row in the table and
  // a new count here.
  EXPECT_EQ(cases.size(), 20u);
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded.bytes(), c.expected.bytes());
    // Decodes the hand-built record, not the encoder's output; otherwise the same wrong offset in
    // both encoder and decoder would cancel out.
    EXPECT_TRUE(c.decodes_back(c.expected.Message()));
    EXPECT_TRUE(IsWellFormed(c.expected.Message()));
  }
}

TEST(HelperMessageTest, IsExactly6224Bytes) {
  EXPECT_EQ(kHelperMessageSize, 6224u);
  EXPECT_EQ(HelperMessage().bytes().size(), 6224u);
  // One byte too few and one too many are the nearest wrong sizes. The 0xAB fill lets the last
  // index, 6223, prove that the copy reaches the record's end.
  const std::vector<uint8_t> short_record(6223), long_record(6225), exact(6224, 0xAB);
  EXPECT_FALSE(HelperMessage::FromBytes(short_record).has_value());
  EXPECT_FALSE(HelperMessage::FromBytes(long_record).has_value());
  EXPECT_EQ(HelperMessage::FromBytes(exact)->GetUint8(6223), 0xAB);
}

// A text of its field's width or longer arrives cut to width - 1 bytes and
// terminated; shorter texts arrive whole.
TEST(HelperMessageTest, TextsAreCutToTheirWidthLessOne) {
  // The field is 2096 bytes wide, so 2095 is the longest text that still leaves room for the NUL,
  // and 2096 is the first to be cut.
  const struct {
    size_t length;
    size_t expected;
  } kCases[] = {{0, 0}, {2094, 2094}, {2095, 2095}, {2096, 2095}, {5000, 2095}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const HelperMessage message = EncodeOpenUrl({1, std::string(c.length, 'u'), false, false});
    EXPECT_EQ(DecodeOpenUrl(message)->url, std::string(c.expected, 'u'));
    // The text starts at byte 8, so for a cut text this is byte 2103, the last of the field. The
    // flags begin at 2104.
    EXPECT_EQ(message.GetUint8(8 + c.expected), 0);
    // The flags right after the field are untouched by the text.
    EXPECT_EQ(message.GetUint8(2104), 0);
  }
  // A cut never splits a character: the two bytes of "é" go together.
  const std::string text = std::string(2094, 'u') + "\xC3\xA9";
  // The text is 2096 bytes long. A plain cut to 2095 would keep the first byte of the pair, so
  // that byte is dropped as well and 2094 remain.
  EXPECT_EQ(DecodeOpenUrl(EncodeOpenUrl({1, text, false, false}))->url, std::string(2094, 'u'));
  // Every text field of every kind is cut the same way.
  const HelperMessage agent = EncodeSetUserAgent(std::string(1024, 'a'));
  EXPECT_EQ(DecodeSetUserAgent(agent), std::string(1023, 'a'));
  CreateInstanceFields create;
  // A text exactly as long as its field is the shortest one that must lose a byte.
  create.mime_type = std::string(256, 'm');
  create.segment_name = std::string(1024, 's');
  const CreateInstanceFields created = *DecodeCreateInstance(EncodeCreateInstance(create));
  EXPECT_EQ(created.mime_type, std::string(255, 'm'));
  EXPECT_EQ(created.segment_name, std::string(1023, 's'));
}

TEST(HelperMessageTest, FlashvarsFollowExactlyOneNumberSign) {
  // No flashvars and empty flashvars are different answers: without a sign the optional is empty,
  // while a sign at the very end gives an empty string. With two signs the movie still ends at the
  // first, but there are no flashvars.
  const struct {
    const char* url;
    const char* movie;
    std::optional<std::string> flashvars;
  } kCases[] = {
      {"http://h/movie", "http://h/movie", std::nullopt},
      {"http://h/movie#a=1&b=2", "http://h/movie", "a=1&b=2"},
      {"http://h/movie#", "http://h/movie", ""},
      {"http://h/movie#a#b", "http://h/movie", std::nullopt},
      {"#a=1", "", "a=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const MovieUrlParts parts = SplitMovieUrl(c.url);
    EXPECT_EQ(parts.movie_url, c.movie);
    EXPECT_EQ(parts.flashvars, c.flashvars);
  }
}

// The body length decides how much is copied out of the record: outside
// 0..4100, or any body on a GET, the record is refused.
TEST(HelperMessageTest, RequestBodyLengthsOutsideTheRecordAreRefused) {
  // Only methods 0 and 2 are accepted; 1 and 3 are refused even with no body. The negative lengths
  // matter because they would turn into huge sizes if converted to unsigned before the range
  // check.
  const struct {
    int32_t method;
    int32_t length;
    bool accepted;
  } kCases[] = {
      {2, 0, true},          {2, 4100, true}, {2, 4101, false}, {2, 5000, false}, {2, -1, false},
      {2, INT32_MIN, false}, {0, 0, true},    {0, 10, false},   {1, 0, false},    {3, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " length " << c.length);
    HandBuilt record;
    // The url at byte 16 stays all zero, which is an empty but terminated text, so only the method
    // and the length can cause a refusal.
    record.Head(104, 7)
        .Put(12, static_cast<uint32_t>(c.method), 4)
        .Put(2112, static_cast<uint32_t>(c.length), 4);
    const std::optional<UrlRequestFields> fields = DecodeUrlRequest(record.Message());
    EXPECT_EQ(fields.has_value(), c.accepted);
    if (fields) {
      EXPECT_EQ(fields->body.size(), static_cast<size_t>(c.length));
    }
  }
  // The encoder refuses a body one byte over the limit rather than cutting it as it does a text.
  UrlRequestFields too_long{1, 1, kRequestMethodPost, "u", std::vector<uint8_t>(4101), 0};
  EXPECT_FALSE(EncodeUrlRequest(too_long).has_value());
  UrlRequestFields get_with_body{1, 1, kRequestMethodGet, "u", std::vector<uint8_t>(1), 0};
  EXPECT_FALSE(EncodeUrlRequest(get_with_body).has_value());
}

// A text field with no NUL anywhere in its width refuses its record, and
// nothing past the field is read.
TEST(HelperMessageTest, TextsWithoutTheirNulAreRefused) {
  const struct {
    int32_t kind;
    size_t offset;
    size_t width;
  } kFields[] = {
      {2, 8, 256},    {2, 264, 2096}, {2, 2368, 1024}, {2, 3392, 1024}, {4, 24, 2096},
      {4, 2120, 256}, {8, 8, 1024},   {104, 16, 2096}, {105, 8, 1024},  {106, 8, 2096},
  };
  for (const auto& field : kFields) {
    SCOPED_TRACE(testing::Message() << "kind " << field.kind << " at " << field.offset);
    HandBuilt record;
    // The rest of the record stays 0, so the missing NUL is the only reason for a refusal; for
    // kind 104 that leaves method 0 with no body, which is accepted.
    record.Head(field.kind, 7).Text(field.offset, std::string(field.width, 'x'));
    EXPECT_FALSE(IsWellFormed(record.Message()));
    // One NUL in the last byte of the field is enough.
    record.Put(field.offset + field.width - 1, 0, 1);
    EXPECT_TRUE(IsWellFormed(record.Message()));
  }
}

// Random bytes under every kind, and unknown kinds: the decoders answer
// without reading outside the record (the sanitizers would stop them), and
// IsWellFormed agrees with them.
TEST(HelperMessageTest, GarbageUnderEveryKindIsDecodedSafely) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(88);
  // The known kinds come first, then values beside and between their ranges and the two extremes
  // of the type.
  const int32_t kKinds[] = {1,   2,   3,   4,   5,   6,   7,   8,   101,       102,
                            103, 104, 105, 106, 107, 108, 109, 201, 202,       203,
                            0,   9,   100, 110, 200, 204, -1,  999, INT32_MAX, INT32_MIN};
  for (const int32_t kind : kKinds) {
    SCOPED_TRACE(kind);
    for (int round = 0; round < 50; ++round) {
      std::array<uint8_t, 6224> bytes;
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
      // Some rounds with NULs sprinkled, so that texts end somewhere.
      if (round % 2 == 0) {
        // With a NUL every 97 bytes, even the narrowest text field, 256 bytes wide, contains one,
        // so decoding gets past the texts to the other checks.
        for (size_t i = 0; i < bytes.size(); i += 97) bytes[i] = 0;
      }
      HelperMessage message = *HelperMessage::FromBytes(bytes);
      // The kind is set after the random fill, since four random bytes would hardly ever form a
      // known one.
      message.SetInt32(0, kind);
      const bool well_formed = IsWellFormed(message);
      // Only unknown kinds have a certain answer. Under a known kind random bytes may be well
      // formed or not, so nothing is asserted about that.
      if (DirectionOf(kind) == HelperMessageDirection::kUnknown) {
        EXPECT_FALSE(well_formed);
      }
      if (kind == kMsgUrlRequest && well_formed) {
        EXPECT_LE(DecodeUrlRequest(message)->body.size(), 4100u);
      }
    }
  }
}

TEST(HelperMessageTest, EventLocationsAreRoundedThenCutTo16Bits) {
  // Halves round away from zero, so -0.5 gives -1. Results beyond 16 bits wrap: 70000 - 65536 =
  // 4464, and -32769 + 65536 = 32767. NaN, infinity and 1e30 give 0, as C++ leaves converting them
  // to an integer undefined.
  const struct {
    double pixels;
    int16_t expected;
  } kCases[] = {
      {10.4, 10},
      {10.5, 11},
      {-0.5, -1},
      {-10.6, -11},
      {32767, 32767},
      {32768, -32768},
      {70000, 4464},
      {-32769, 32767},
      {std::nan(""), 0},
      {1e30, 0},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pixels);
    EXPECT_EQ(MovieCoordinate(c.pixels), c.expected);
  }
  EventRecordFields event;
  // x goes to where_h and y to where_v; the different signs and sizes would reveal a swap.
  SetEventLocation(&event, /*x=*/12.6, /*y=*/-3.2);
  EXPECT_EQ(event.where_h, 13);
  EXPECT_EQ(event.where_v, -3);
}

TEST(HelperMessageTest, DirectionsAndPriorities) {
  // The range runs past both ends of each block of kinds, so the gaps 9..100, 110..200 and 204
  // upwards are checked as well.
  for (int32_t kind = -5; kind < 300; ++kind) {
    SCOPED_TRACE(kind);
    const HelperMessageDirection direction = DirectionOf(kind);
    if (kind >= 1 && kind <= 8) {
      EXPECT_EQ(direction, HelperMessageDirection::kToHelper);
    } else if (kind >= 101 && kind <= 109) {
      EXPECT_EQ(direction, HelperMessageDirection::kToEngine);
    } else if (kind >= 201 && kind <= 203) {
      EXPECT_EQ(direction, HelperMessageDirection::kEitherWay);
    } else {
      EXPECT_EQ(direction, HelperMessageDirection::kUnknown);
    }
    // Instance events alone get priority 2; unknown kinds get 0 like the rest.
    EXPECT_EQ(PriorityOf(kind), kind == kMsgInstanceEvent ? 2u : 0u);
  }
}

}  // namespace
}  // namespace tesselo
