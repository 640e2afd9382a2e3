/*
 * Checks the helpers that turn enum values, numbers and URLs into UTF-16 text for logs. Number and
 * URL cases sit in tables whose rows run under SCOPED_TRACE, so a failure names its input. The
 * tests share no fixture, and the one that changes the global locale restores it before its last
 * check.
 */
#include "core/service/log_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(LogTextTest, EnumValueNamesByPositionAndEmptyOutside) {
  const auto* services = VistramaService_descriptor();
  ASSERT_GT(services->value_count(), 1);
  EXPECT_EQ(GetEnumValueName(services, 0), Utf8ToUtf16(services->value(0)->name()));
  // The second argument is a position in the descriptor, so the valid range is 0 to value_count()
  // - 1; the count itself and -1 both give empty text.
  const int last = services->value_count() - 1;
  EXPECT_EQ(GetEnumValueName(services, last), Utf8ToUtf16(services->value(last)->name()));
  EXPECT_EQ(GetEnumValueName(services, services->value_count()), u"");
  EXPECT_EQ(GetEnumValueName(services, -1), u"");
  EXPECT_EQ(GetEnumValueName(nullptr, 0), u"");
}

TEST(LogTextTest, NumberTexts) {
  struct IntCase {
    int64_t value;
    const char16_t* text;
  };
  const IntCase ints[] = {
      {-5, u"-5"}, {0, u"0"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.value);
    // The old text must be replaced, not appended to: -5 gives "-5", not "old-5".
    string16 out = u"old";
    ASSERT_TRUE(IntToString(static_cast<int32_t>(c.value), &out));
    EXPECT_EQ(out, c.text);
  }
  string16 out;
  ASSERT_TRUE(Int64ToString16(std::numeric_limits<int64_t>::min(), &out));
  EXPECT_EQ(out, u"-9223372036854775808");
  ASSERT_TRUE(Int64ToString16(-1234567890123, &out));
  EXPECT_EQ(out, u"-1234567890123");

  struct DoubleCase {
    double value;
    const char16_t* text;
  };
  // 0.1 shows 17 significant digits, enough to read the same double back, while 1.0 carries no
  // trailing zeros and 1e21 takes an exponent.
  const DoubleCase doubles[] = {
      {0.1, u"0.10000000000000001"}, {1.0, u"1"}, {-2.5, u"-2.5"}, {1e21, u"1e+21"}};
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(DoubleToString16(c.value, &out));
    EXPECT_EQ(out, c.text);
  }
}

// A process locale with a decimal comma does not reach the log texts.
TEST(LogTextTest, DoubleTextIgnoresTheProcessLocale) {
  std::locale german;
  try {
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale";
  }
  const std::locale previous = std::locale::global(german);
  string16 out;
  // EXPECT rather than ASSERT, because an early return here would leave the changed locale in
  // force for later tests.
  EXPECT_TRUE(DoubleToString16(2.5, &out));
  std::locale::global(previous);
  EXPECT_EQ(out, u"2.5");
}

TEST(LogTextTest, AnonymizedUrls) {
  struct Case {
    const char16_t* url;
    bool hash;
    const char16_t* expected;  // with the hash: the text before the digits
  };
  // A file URL without a host gets "dir" in its place, and a named host stays. Other schemes
  // become "anon", keeping user, host and port but losing path, query and fragment.
  const Case cases[] = {
      {u"file:///home/ana/Pictures/x.jpg", false, u"file://dir/"},
      {u"file://nas/share/x.jpg", false, u"file://nas/"},
      {u"http://h/a/b?q=1#f", false, u"anon://h/"},
      {u"https://user@photos.example:8443/p", false, u"anon://user@photos.example:8443/"},
      {u"about:blank", false, u"anon:/"},
      {u"http://h/a", true, u"anon://h/"},
      {u"file:///x", true, u"file://dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    string16 out;
    AnonymizeUrl(c.url, &out, c.hash);
    const string16 expected = c.expected;
    if (!c.hash) {
      EXPECT_EQ(out, expected);
      continue;
    }
    ASSERT_EQ(out.size(), expected.size() + 12);
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    for (char16_t digit : out.substr(expected.size())) {
      EXPECT_TRUE((digit >= u'0' && digit <= u'9') || (digit >= u'a' && digit <= u'f'));
    }
  }

  // Equal URLs must hash alike and different ones apart, while the text before the digits stays
  // the same.
  string16 first, second, again;
  AnonymizeUrl(u"http://h/one", &first, true);
  AnonymizeUrl(u"http://h/two?x", &second, true);
  AnonymizeUrl(u"http://h/one", &again, true);
  EXPECT_EQ(first, again);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, first.size() - 12), second.substr(0, second.size() - 12));
}

}  // namespace
}  // namespace tesselo
