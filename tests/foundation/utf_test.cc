#include "core/foundation/utf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string_view>
#include <vector>

#include "core/foundation/utf_internal.h"

namespace tesselo {
namespace utf_internal {

void PrintTo(Path path, std::ostream* os) { *os << PathName(path); }

}  // namespace utf_internal

namespace {

using utf_internal::Path;

struct Utf8Case {
  const char* name;
  std::string utf8;
  bool ok;
  string16 utf16;
};

const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, u""},
    {"ascii", "hello", true, u"hello"},
    {"long ascii crosses the fast path", std::string(37, 'a') + "\xC3\xA9" + std::string(20, 'b'),
     true, string16(37, u'a') + u"\u00E9" + string16(20, u'b')},
    {"two bytes", "\xC3\xA9t\xC3\xA9", true, u"\u00E9t\u00E9"},
    {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", true, u"\u65E5\u672C"},
    {"four bytes", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
    {"max scalar", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
    {"overlong zero", "\xC0\x80", false, u""},
    {"overlong slash", "\xC1\xAF", false, u""},
    {"overlong three", "\xE0\x80\xAF", false, u""},
    {"overlong four", "\xF0\x80\x80\xAF", false, u""},
    {"surrogate code point", "\xED\xA0\x80", false, u""},
    {"above 10FFFF", "\xF4\x90\x80\x80", false, u""},
    {"lead F5", "\xF5\x80\x80\x80", false, u""},
    {"five byte form", "\xF8\x88\x80\x80\x80", false, u""},
    {"lone continuation", "a\x80z", false, u""},
    {"cut off at end", "abc\xE6\x97", false, u""},
    {"bad continuation", "\xE6\x41\xA5", false, u""},
    {"malformed after long ascii", std::string(40, 'x') + "\xFF", false, u""},
};

struct Utf16Case {
  const char* name;
  string16 utf16;
  bool ok;
  std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    {"empty", u"", true, ""},
    {"ascii", u"hello", true, "hello"},
    {"long ascii then cjk", string16(19, u'q') + u"\u65E5", true,
     std::string(19, 'q') + "\xE6\x97\xA5"},
    {"two bytes", u"\u00E9", true, "\xC3\xA9"},
    {"boundary 7FF", u"\u07FF", true, "\xDF\xBF"},
    {"boundary 800", u"\u0800", true, "\xE0\xA0\x80"},
    {"pair", u"\U0001F600", true, "\xF0\x9F\x98\x80"},
    {"lone high at end", string16(u"ab") + char16(0xD83D), false, ""},
    {"high then non-low", string16(1, char16(0xD83D)) + u"x", false, ""},
    {"lone low", string16(u"a") + char16(0xDE00) + u"b", false, ""},
    {"lone high after long ascii", string16(17, u'a') + char16(0xD800), false, ""},
};

TEST(Utf8ToUtf16, StrictConversionTable) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    string16 out = u"stale";
    EXPECT_EQ(ConvertUtf8ToUtf16(c.utf8, &out), c.ok);
    EXPECT_EQ(out, c.utf16);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16ToUtf8, StrictConversionTable) {
  for (const auto& c : kUtf16Cases) {
    SCOPED_TRACE(c.name);
    std::string out = "stale";
    EXPECT_EQ(ConvertUtf16ToUtf8(c.utf16, &out), c.ok);
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16ToUtf8, EmbeddedZeroUnitsAreConverted) {
  const string16 text(u"a\0b", 3);
  EXPECT_EQ(Utf16ToUtf8(text), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToUtf16(std::string("a\0b", 3)), text);
}

// Each path, the scalar reference first, faster ones after.
constexpr Path kPaths[] = {Path::kScalar, Path::kSse2, Path::kSsse3, Path::kAvx2, Path::kAvx512};

TEST(UtfPaths, TheChosenPathIsTheBestTheProcessorSupports) {
  const Path chosen = utf_internal::ChosenPath();
  EXPECT_TRUE(utf_internal::IsPathSupported(chosen));
  for (const Path path : kPaths) {
    SCOPED_TRACE(utf_internal::PathName(path));
    if (path > chosen) {
      EXPECT_FALSE(utf_internal::IsPathSupported(path));
    }
  }
#if defined(__x86_64__)
  EXPECT_TRUE(utf_internal::IsPathSupported(Path::kSse2));
#endif
}

using string16_view = std::basic_string_view<char16, string16_char_traits>;

std::string Repeat(std::string_view piece, size_t times) {
  std::string text;
  for (size_t k = 0; k < times; ++k) text += piece;
  return text;
}

// The conversions on one path, over a heap copy of exactly the input's
// length, so that AddressSanitizer reports any read past its end.
bool ToUtf16(Path path, std::string_view utf8, string16* out) {
  const std::vector<char> copy(utf8.begin(), utf8.end());
  return utf_internal::ConvertUtf8ToUtf16On(path, copy.data(), copy.size(), out);
}

bool ToUtf8(Path path, string16_view utf16, std::string* out) {
  const std::vector<char16> copy(utf16.begin(), utf16.end());
  return utf_internal::ConvertUtf16ToUtf8On(path, copy.data(), copy.size(), out);
}

// Each vector path is held to the scalar reference; a path this processor
// lacks is skipped, so a run shows which paths it reached.
class UtfPath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!utf_internal::IsPathSupported(path())) {
      GTEST_SKIP() << "this processor (or build) lacks " << utf_internal::PathName(path());
    }
  }

  Path path() const { return GetParam(); }

  // Converts on this path and on the scalar one: both must agree on success
  // and output, and failure leaves nothing.
  void ExpectSameAsScalar(std::string_view utf8) {
    string16 expected = u"stale";
    string16 actual = u"stale";
    const bool expected_ok = ToUtf16(Path::kScalar, utf8, &expected);
    ASSERT_EQ(ToUtf16(path(), utf8, &actual), expected_ok);
    ASSERT_TRUE(actual == expected);
    if (!expected_ok) {
      ASSERT_TRUE(actual.empty());
    }
  }

  void ExpectSameAsScalar(string16_view utf16) {
    std::string expected = "stale";
    std::string actual = "stale";
    const bool expected_ok = ToUtf8(Path::kScalar, utf16, &expected);
    ASSERT_EQ(ToUtf8(path(), utf16, &actual), expected_ok);
    ASSERT_EQ(actual, expected);
    if (!expected_ok) {
      ASSERT_TRUE(actual.empty());
    }
  }
};

std::string PathTestName(const ::testing::TestParamInfo<Path>& info) {
  std::string name;
  for (const char* c = utf_internal::PathName(info.param); *c; ++c) {
    if (*c != '-') name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, UtfPath, ::testing::ValuesIn(kPaths), PathTestName);

// For the tests that only compare with the scalar path.
class UtfVectorPath : public UtfPath {};

INSTANTIATE_TEST_SUITE_P(All, UtfVectorPath,
                         ::testing::Values(Path::kSse2, Path::kSsse3, Path::kAvx2, Path::kAvx512),
                         PathTestName);

TEST_P(UtfPath, StrictConversionTables) {
  // Each case alone, and after enough text that it falls inside a block.
  for (const std::string& before : {std::string(), Repeat("x", 70), Repeat("\xC3\xA9", 35)}) {
    for (const auto& c : kUtf8Cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " after " << before.size() << " bytes");
      const std::string text = before + c.utf8 + std::string(40, 'z');
      string16 out = u"stale";
      EXPECT_EQ(ToUtf16(path(), text, &out), c.ok);
      if (c.ok) {
        string16 expected;
        ASSERT_TRUE(ToUtf16(Path::kScalar, text, &expected));
        EXPECT_TRUE(out == expected);
        EXPECT_EQ(out.substr(out.size() - 40 - c.utf16.size(), c.utf16.size()), c.utf16);
      } else {
        EXPECT_TRUE(out.empty());
      }
    }
  }
  for (const auto& c : kUtf16Cases) {
    SCOPED_TRACE(c.name);
    for (const size_t before : {0, 40}) {
      const string16 text = string16(before, u'\u00E9') + c.utf16 + string16(40, u'z');
      std::string out = "stale";
      EXPECT_EQ(ToUtf8(path(), text, &out), c.ok);
      if (c.ok) {
        EXPECT_EQ(out.substr(2 * before, c.utf8.size()), c.utf8);
      } else {
        EXPECT_EQ(out, "");
      }
    }
  }
}

// The kernels take whole blocks and hand anything unusual to the scalar
// code; these put the unusual at every offset around the block edges, after
// filler of each length of form.
struct Fragment {
  const char* utf8;
  bool wellFormed;
};

const Fragment kFragments[] = {
    {"a", true},
    {"The caf\xC3\xA9 feed. ", true},
    {"\xC3\xA9", true},
    {"\xDF\xBF", true},
    {"\xE6\x97\xA5", true},
    {"\xEF\xBF\xBD", true},
    {"\xF0\x9F\x98\x80", true},
    {"\xF4\x8F\xBF\xBF", true},
    {"\xC0\x80", false},
    {"\xC1\xBF", false},
    {"\x80", false},
    {"\xBF", false},
    {"\xC3", false},          // Lead without its continuation.
    {"\xC3\xC3\xA9", false},  // Lead followed by another lead.
    {"\xE6\x97", false},
    {"\xE0\x9F\xBF", false},
    {"\xED\xA0\x80", false},
    {"\xF0\x8F\xBF\xBF", false},
    {"\xF4\x90\x80\x80", false},
    {"\xF0\x9F\x98", false},
    {"\xF8", false},
    {"\xFF", false},
    // Two forms a block apart: both cut at the ends of neighbouring blocks
    // for some prefix (the AVX2 kernel takes at most one two-byte form a
    // block in its fastest blocks, and not one cut at each end).
    {"\xC3\xA9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\xA9", true},
    {"\xC3\xA9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC1\xBF", false},
    {"\xC3\xA9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xE6\x97\xA5", true},
};

TEST_P(UtfPath, EveryFragmentAtEveryOffsetAroundBlockEdges) {
  const char* const fillers[] = {"x", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"};
  for (const auto& fragment : kFragments) {
    for (const char* filler : fillers) {
      for (size_t prefix = 0; prefix < 140; ++prefix) {
        SCOPED_TRACE(::testing::Message()
                     << "fragment " << ::testing::PrintToString(std::string(fragment.utf8))
                     << " after " << prefix << " bytes of " << ::testing::PrintToString(filler));
        std::string text;
        while (text.size() < prefix) text += filler;
        text += fragment.utf8;
        text += std::string(100, 'z');
        string16 out;
        ASSERT_EQ(ToUtf16(path(), text, &out), fragment.wellFormed);
        ExpectSameAsScalar(text);
        if (!fragment.wellFormed) continue;
        // Well-formed text round-trips byte for byte.
        std::string back;
        ASSERT_TRUE(ToUtf8(path(), out, &back));
        ASSERT_EQ(back, text);
        ExpectSameAsScalar(string16_view(out));
      }
    }
  }
}

// Random text of each kind of form, mostly with one kind, so that whole
// blocks take each kernel path.
std::string RandomUtf8(std::mt19937& random, size_t bytes, const int (&weights)[4]) {
  std::discrete_distribution<int> length(
      {double(weights[0]), double(weights[1]), double(weights[2]), double(weights[3])});
  std::string text;
  while (text.size() < bytes) {
    char32_t cp;
    switch (length(random)) {
      case 0:
        cp = random() % 0x80;
        break;
      case 1:
        cp = 0x80 + random() % (0x800 - 0x80);
        break;
      case 2:
        do cp = 0x800 + random() % (0x10000 - 0x800);
        while (cp >= 0xD800 && cp <= 0xDFFF);
        break;
      default:
        cp = 0x10000 + random() % 0x100000;
        break;
    }
    if (cp < 0x80) {
      text += static_cast<char>(cp);
    } else if (cp < 0x800) {
      text += static_cast<char>(0xC0 | (cp >> 6));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      text += static_cast<char>(0xE0 | (cp >> 12));
      text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (cp >> 18));
      text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return text;
}

// Shares of one-, two-, three- and four-byte forms. Sparse non-ASCII forms
// give blocks with at most one two-byte form, which the AVX2 decoder widens,
// and windows with a single non-ASCII unit, which the AVX2 encoder patches.
const int kMixes[][4] = {{1, 1, 1, 1},  {20, 1, 0, 0}, {60, 1, 0, 0}, {60, 1, 1, 1},
                         {40, 0, 1, 1}, {1, 4, 0, 0},  {1, 0, 4, 0},  {1, 1, 1, 4}};

// Every slice of up to a few vectors at every offset: cut sequences at both
// ends give malformed input at every position, whole ones valid input.
TEST_P(UtfVectorPath, RandomUtf8SlicesMatchScalar) {
  std::mt19937 random(20261216);
  for (const auto& mix : kMixes) {
    for (const bool corrupt : {false, true}) {
      std::string text = RandomUtf8(random, 280, mix);
      if (corrupt) text[random() % text.size()] = static_cast<char>(random());
      for (size_t offset = 0; offset < 64; ++offset) {
        for (size_t length = 0; length <= 200 && offset + length <= text.size(); ++length) {
          SCOPED_TRACE(::testing::Message() << "mix " << mix[0] << mix[1] << mix[2] << mix[3]
                                            << " offset " << offset << " length " << length);
          ExpectSameAsScalar(std::string_view(text).substr(offset, length));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(UtfVectorPath, RandomUtf16SlicesMatchScalar) {
  std::mt19937 random(20261217);
  for (const auto& mix : kMixes) {
    for (const bool corrupt : {false, true}) {
      string16 text = Utf8ToUtf16(RandomUtf8(random, 400, mix));
      ASSERT_GE(text.size(), 132u);
      // A lone surrogate of either kind somewhere.
      if (corrupt) text[random() % text.size()] = static_cast<char16>(0xD800 + random() % 0x800);
      for (size_t offset = 0; offset < 32; ++offset) {
        for (size_t length = 0; length <= 100; ++length) {
          SCOPED_TRACE(::testing::Message() << "mix " << mix[0] << mix[1] << mix[2] << mix[3]
                                            << " offset " << offset << " length " << length);
          ExpectSameAsScalar(string16_view(text).substr(offset, length));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(UtfPath, Utf16UnpairedSurrogatesAtEveryOffset) {
  const char16 bad[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF};
  for (const char16 unit : bad) {
    for (const char16 filler : {u'x', u'\u00E9', u'\u65E5'}) {
      for (size_t prefix = 0; prefix < 80; ++prefix) {
        SCOPED_TRACE(::testing::Message() << "unit " << static_cast<int>(unit) << " after "
                                          << prefix << " of " << static_cast<int>(filler));
        string16 text(prefix, filler);
        text.push_back(unit);
        text += string16(40, u'z');
        std::string out = "stale";
        EXPECT_FALSE(ToUtf8(path(), text, &out));
        EXPECT_EQ(out, "");
        // Paired, the same position converts.
        text.insert(text.begin() + static_cast<ptrdiff_t>(prefix) + (unit < 0xDC00 ? 1 : 0),
                    unit < 0xDC00 ? char16(0xDC00) : char16(0xD800));
        EXPECT_TRUE(ToUtf8(path(), text, &out));
        EXPECT_EQ(Utf8ToUtf16(out), text);
        ExpectSameAsScalar(string16_view(text));
      }
    }
  }
}

TEST_P(UtfPath, RoundTripsEveryScalarValue) {
  string16 all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<char16>(cp));
    } else {
      all.push_back(static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  std::string utf8;
  ASSERT_TRUE(ToUtf8(path(), all, &utf8));
  std::string expected;
  ASSERT_TRUE(ToUtf8(Path::kScalar, all, &expected));
  EXPECT_TRUE(utf8 == expected);
  string16 back;
  ASSERT_TRUE(ToUtf16(path(), utf8, &back));
  EXPECT_TRUE(back == all);
}

TEST_P(UtfPath, OutputGrowsForTextThatIsNotMostlyAscii) {
  // Three bytes per unit: far beyond the first guess of the output size.
  const string16 cjk(5000, u'\u65E5');
  std::string utf8;
  ASSERT_TRUE(ToUtf8(path(), cjk, &utf8));
  EXPECT_EQ(utf8.size(), 15000u);
  ExpectSameAsScalar(string16_view(cjk));
  // A surrogate pair after the first guess is used up.
  const string16 late_pair = cjk + u"\U0001F600";
  ASSERT_TRUE(ToUtf8(path(), late_pair, &utf8));
  EXPECT_EQ(utf8.substr(15000), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tesselo
