/*
 * Checks the conversions between decimal text and numbers, whose readers differ in what they
 * accept and in what they leave behind. ParseDecimal reads leading digits, wraps on overflow and
 * reports where it stopped. The other readers take the whole text or refuse it. On refusal
 * ParseIntOrZero and ParseFloatOrZero store zero, while StringToInt64 and StringToUint32 leave the
 * output as it was, so one cannot replace another without looking at its callers. The writers are
 * checked at the limits of their types.
 */
#include "core/foundation/decimal_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

namespace tesselo {
namespace {

TEST(ParseDecimal, ReadsLeadingDigitsAndPointsPastThem) {
  struct Case {
    const char16* text;
    int value;
    size_t consumed;
  };
  // Overflow keeps the low 32 bits and still consumes all the digits: 4294967297 is 2^32 + 1, so
  // it reads as 1 with ten characters passed.
  const Case cases[] = {
      {u"12ab", 12, 2},
      {u"-5", 0, 0},  // no sign
      {u" 7", 0, 0},  // no white space
      {u"", 0, 0},
      {u"007", 7, 3},
      {u"2147483647", INT_MAX, 10},
      {u"2147483648", INT_MIN, 10},  // low 32 bits
      {u"4294967296", 0, 10},
      {u"4294967297x", 1, 10},
      {u"99999999999999999999", 1661992959, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)));
    const char16* end = nullptr;
    EXPECT_EQ(ParseDecimal(c.text, &end), c.value);
    // An end equal to the start means that no digit was read, which tells "-5" apart from a real
    // 0.
    EXPECT_EQ(end, c.text + c.consumed);
    EXPECT_EQ(ParseDecimal(c.text), c.value);
  }
}

TEST(ParseDecimal, EightBitTextReadsTheSame) {
  const char* text = "345,6";
  const char* end = nullptr;
  EXPECT_EQ(ParseDecimal(text, &end), 345);
  EXPECT_EQ(end, text + 3);
  // Units beyond ASCII are not digits.
  const char16 wide[] = {u'1', 0x0661, 0};
  const char16* wide_end = nullptr;
  EXPECT_EQ(ParseDecimal(wide, &wide_end), 1);
  EXPECT_EQ(wide_end, wide + 1);
}

TEST(ParseIntOrZero, ReadsTheWholeTextOrGivesZero) {
  struct Case {
    const char16* text;
    bool read;
    int value;
  };
  // One leading sign is allowed, and everything after it must be digits. Unlike ParseDecimal, a
  // value beyond an int is refused.
  const Case cases[] = {
      {u"42", true, 42},
      {u"-7", true, -7},
      {u"+7", true, 7},
      {u"007", true, 7},
      {u"2147483647", true, INT_MAX},
      {u"-2147483648", true, INT_MIN},
      {u"2147483648", false, 0},  // out of range, not wrapped
      {u"99999999999999999999", false, 0},
      {u"", false, 0},
      {u"+", false, 0},
      {u"-", false, 0},
      {u"+-3", false, 0},
      {u"3a", false, 0},
      {u" 3", false, 0},
      {u"3 ", false, 0},
      {u"3.0", false, 0},
      {u"0x10", false, 0},
      {u"\u0663", false, 0},  // Arabic-Indic digit three
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)));
    // Starts from a value that no row expects, so a refusal that fails to store zero is noticed.
    int value = 12345;
    EXPECT_EQ(ParseIntOrZero(&value, c.text), c.read);
    EXPECT_EQ(value, c.value);
  }
  // A zero unit inside the text is not the end of it.
  int value = 1;
  // The literal is split so that the second 5 is not taken into the octal escape. The length 3
  // keeps the units after the zero, which a plain literal would lose.
  EXPECT_FALSE(ParseIntOrZero(&value, string16(u"5\0"
                                               "5",
                                               3)));
  EXPECT_EQ(value, 0);
  // Leading zeros past any sensible length are refused, not copied.
  EXPECT_FALSE(ParseIntOrZero(&value, string16(100000, u'0') + u"1"));
}

TEST(ParseFloatOrZero, ReadsFiniteNumbersOnly) {
  struct Case {
    const char16* text;
    bool read;
    float value;
  };
  // The range is that of a float, not a double: -1e39 would fit a double but is refused.
  // Hexadecimal text such as "0x1p3" is refused as well, and the decimal sign is a point, so "1,5"
  // does not read.
  const Case cases[] = {
      {u"1.5", true, 1.5f},
      {u"-0.25", true, -0.25f},
      {u"+2", true, 2.0f},
      {u".5", true, 0.5f},
      {u"5.", true, 5.0f},
      {u"1e3", true, 1000.0f},
      {u"3.4e38", true, 3.4e38f},
      // Not finite, or beyond a float: these would become sizes and bounds.
      {u"inf", false, 0},
      {u"-INF", false, 0},
      {u"infinity", false, 0},
      {u"nan", false, 0},
      {u"NaN(1)", false, 0},
      {u"1e99", false, 0},
      {u"-1e39", false, 0},
      {u"", false, 0},
      {u"1.5px", false, 0},
      {u" 1", false, 0},
      {u"0x1p3", false, 0},
      {u"1,5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)));
    float value = 99.0f;
    EXPECT_EQ(ParseFloatOrZero(&value, c.text), c.read);
    EXPECT_EQ(value, c.value);
  }
}

TEST(IntToString16, WritesSignedDecimalText) {
  struct Case {
    int value;
    const char16* text;
  };
  // INT_MIN has no positive counterpart in an int, so a writer that simply negates its input would
  // overflow on that row.
  const Case cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-1, u"-1"},
      {10, u"10"},
      {-100, u"-100"},
      {INT_MAX, u"2147483647"},
      {INT_MIN, u"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntToString16(c.value), c.text);
    // The old text shows that AssignInt replaces the string and does not append to it.
    string16 out = u"previous text";
    AssignInt(c.value, &out);
    EXPECT_EQ(out, c.text);
  }
}

TEST(StringToInt64, ReadsWholeSignedNumbersInRangeOnly) {
  struct Case {
    const char16* text;
    bool ok;
    int64_t value;
  };
  const Case cases[] = {
      {u"0", true, 0},
      {u"-1", true, -1},
      {u"+42", true, 42},
      {u"1609459200000", true, 1609459200000},
      {u"9223372036854775807", true, INT64_MAX},
      {u"-9223372036854775808", true, INT64_MIN},
      {u"9223372036854775808", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"12a", false, 0},
      {u" 1", false, 0},
      {u"1.5", false, 0},
      {u"+-1", false, 0},
      {u"abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.ok);
    int64_t out = 77;
    EXPECT_EQ(StringToInt64(c.text, &out), c.ok);
    // The value column is not used for refused rows; there the 77 set above must still be in
    // place.
    EXPECT_EQ(out, c.ok ? c.value : 77) << "left alone on failure";
  }
}

TEST(StringToUint32, ReadsWholeUnsignedNumbersInRangeOnly) {
  struct Case {
    const char16* text;
    bool ok;
    uint32_t value;
  };
  // "-1" is refused and not wrapped to 4294967295, and 4294967296 is one past the largest value.
  const Case cases[] = {
      {u"0", true, 0},           {u"1", true, 1},   {u"4294967295", true, UINT32_MAX},
      {u"4294967296", false, 0}, {u"-1", false, 0}, {u"", false, 0},
      {u"abc", false, 0},        {u"3 ", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    uint32_t out = 77;
    EXPECT_EQ(StringToUint32(c.text, &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.value : 77u);
  }
}

TEST(Int64ToString16, WritesSignedAndUnsignedDecimalText) {
  EXPECT_EQ(Int64ToString16(0), u"0");
  EXPECT_EQ(Int64ToString16(-1), u"-1");
  EXPECT_EQ(Int64ToString16(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(Int64ToString16(INT64_MAX), u"9223372036854775807");
  // 4294967296 is 2^32, so narrowing to 32 bits on the way would print 0.
  EXPECT_EQ(Uint64ToString16(4294967296u), u"4294967296");
  EXPECT_EQ(Uint64ToString16(UINT64_MAX), u"18446744073709551615");
}

TEST(WriteString16, WritesUtf8AndNothingForBrokenText) {
  std::ostringstream out;
  WriteString16(out, u"caf\u00e9 ");
  // 0xD800 is half of a surrogate pair and has no UTF-8 form on its own. The call adds nothing,
  // and the stream still takes the euro sign afterwards.
  WriteString16(out, string16(1, char16(0xD800)));
  WriteString16(out, u"\u20ac");
  EXPECT_EQ(out.str(), "caf\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
}  // namespace tesselo
