/*
 * Checks the parsers that turn style text into lengths, numbers, percentages, colours, borders and
 * keywords. Each parser gets a table of texts, and the result is compared with the expected value
 * or with a fallback that marks a rejected text. The fixture switches the thread's locale before a
 * test and restores it afterwards, so every table runs once with a decimal point and once with a
 * decimal comma and must give the same results. A separate test proves that the comma locale
 * really changes how the C library reads numbers.
 */
#include "core/layout/style_values.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace vistrama_layout {
namespace {

using tesselo::TSColor;

// Sets the calling thread's locale for one scope.
class ScopedThreadLocale {
 public:
  // newlocale returns 0 when the named locale is not installed. The thread then keeps its locale,
  // and ok() tells the caller.
  explicit ScopedThreadLocale(const char* name)
      : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
    // uselocale changes only the calling thread and returns what was in force before, which the
    // destructor needs.
    if (locale_) previous_ = uselocale(locale_);
  }
  ~ScopedThreadLocale() {
    if (!locale_) return;
    // The old locale must be back in use before this one is freed, because a locale may not be
    // freed while a thread still uses it.
    uselocale(previous_);
    freelocale(locale_);
  }
  bool ok() const { return locale_ != static_cast<locale_t>(0); }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(0);
};

constexpr char kCommaLocale[] = "de_DE.UTF-8";

// Every table runs on a thread whose locale is "C" and again on one whose
// locale writes decimals with a comma, as the host may set on the main thread.
class StyleValuesTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. Without it, a missing locale
    // would let the tables pass without testing the comma at all.
    ASSERT_TRUE(locale_.ok()) << "locale " << GetParam() << " is missing; scripts/setup makes it";
  }

  // As a member it is in force from the fixture's construction to its destruction, which covers
  // SetUp and the whole test body.
  ScopedThreadLocale locale_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Locales, StyleValuesTest, testing::Values("C", kCommaLocale),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Test names may not contain the dot and the hyphen of "de_DE.UTF-8",
                           // so the first letter of the parameter picks a plain name.
                           return std::string(info.param[0] == 'C' ? "C" : "DecimalComma");
                         });

// The second locale really reads "0,5" as a number, so the tables would catch
// a parser that followed the thread's locale.
TEST(StyleValuesLocaleTest, SecondLocaleReadsADecimalComma) {
  ScopedThreadLocale locale(kCommaLocale);
  ASSERT_TRUE(locale.ok());
  EXPECT_STREQ(localeconv()->decimal_point, ",");
  EXPECT_EQ(strtof("0,5", nullptr), 0.5f);
}

struct FloatCase {
  const char* text;
  float expected;
};

// No text in the float tables has 7 as its proper value, so a result of 7 can only mean that the
// text was rejected.
constexpr float kFallback = 7.0f;

// "12pt" is 12 * 1.3333334, which rounds to 16 in single precision; "1e38em"
// is a finite number but an infinite length.
TEST_P(StyleValuesTest, ParseLength) {
  // The whole text has to match: a space before or after the unit, a unit in capitals, a percent
  // sign or a unit without a number all give the fallback. So do "inf" and "nan", although strtof
  // would take them. An em is 16, so 1.5em is 24.
  const FloatCase cases[] = {
      {"12", 12.0f},        {"12px", 12.0f},       {"12pt", 16.0f},
      {"1.5em", 24.0f},     {"-3", -3.0f},         {"0.5", 0.5f},
      {"12 px", kFallback}, {"12%", kFallback},    {"12PX", kFallback},
      {"12pt ", kFallback}, {"px", kFallback},     {"", kFallback},
      {"1e39", kFallback},  {"1e38em", kFallback}, {"inf", kFallback},
      {"nan", kFallback},   {"0,5", kFallback},    {"DEFAULT-VALUE-TOKEN", kFallback},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLength(c.text, kFallback), c.expected);
  }
  // Repeats the multiplication in single precision, so the result has to match to the last bit.
  EXPECT_EQ(ParseLength("12pt", kFallback), 12.0f * 1.3333334f);
}

TEST_P(StyleValuesTest, ParseFloat) {
  // Exponents are allowed, units are not. "0,5" must fail under both locales; following the
  // thread's locale would turn it into 0.5 under the second.
  const FloatCase cases[] = {
      {"0.5", 0.5f},
      {"-2.25", -2.25f},
      {"1e-3", 0.001f},
      {"0.5x", kFallback},
      {"0.5 ", kFallback},
      {"", kFallback},
      {"0,5", kFallback},
      {"1e39", kFallback},
      {"-inf", kFallback},
      {"nan", kFallback},
      {"DEFAULT-VALUE-TOKEN", kFallback},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFloat(c.text, kFallback), c.expected);
  }
}

TEST_P(StyleValuesTest, ParseInt) {
  struct Case {
    const char* text;
    int expected;
  };
  // The fallback is 5. Both ends of the int range are accepted, and one past the top is refused
  // rather than wrapped. "12.5" is refused too, not cut to 12, and a lone minus sign is not a
  // number.
  const Case cases[] = {
      {"42", 42},
      {"-7", -7},
      {"-2147483648", INT_MIN},
      {"2147483647", INT_MAX},
      {"2147483648", 5},            // fits a long, not an int
      {"9223372036854775807", 5},   // the largest long
      {"99999999999999999999", 5},  // overflows a long
      {"-99999999999999999999", 5},
      {"12.5", 5},
      {"12x", 5},
      {"", 5},
      {"-", 5},
      {"DEFAULT-VALUE-TOKEN", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInt(c.text, 5), c.expected);
  }
}

TEST_P(StyleValuesTest, ParsePercent) {
  // The sign is required and must be the last character, once, directly after the number. The
  // result is a fraction: 12.5% gives 0.125.
  const FloatCase cases[] = {
      {"50%", 0.5f},       {"12.5%", 0.125f},
      {"-20%", -0.2f},     {"50", kFallback},
      {"50 %", kFallback}, {"%", kFallback},
      {"50%%", kFallback}, {"1e39%", kFallback},
      {"0,5%", kFallback}, {"DEFAULT-VALUE-TOKEN", kFallback},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares with a small tolerance, since a fraction such as -0.2 has no exact float form and
    // may round differently.
    EXPECT_FLOAT_EQ(ParsePercent(c.text, kFallback), c.expected);
  }
}

TEST_P(StyleValuesTest, ParseColor) {
  // Four different values, so that the comparison shows exactly which channels were written.
  const TSColor start{0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    const char* text;
    bool ok;
    TSColor expected;
  };
  // Three digits are each divided by 15 and six are read in pairs over 255: "a" gives 10/15 and
  // "80" gives 128/255. Either case of letter works. Alpha keeps its 0.4 throughout, so a caller
  // who wants an opaque colour must set it.
  const Case cases[] = {
      {"#fff", true, {1.0f, 1.0f, 1.0f, 0.4f}},  // alpha untouched
      {"#FF8000", true, {1.0f, 128.0f / 255.0f, 0.0f, 0.4f}},
      {"#aBc", true, {10.0f / 15.0f, 11.0f / 15.0f, 12.0f / 15.0f, 0.4f}},
      {"fff", false, start},
      {"#ffff", false, start},
      {"", false, start},
      {"#", false, start},
      {"ff0000 ", false, start},
      {"#g00", false, start},
      // The channels before the bad digit are written.
      {"#12345g", false, {0x12 / 255.0f, 0x34 / 255.0f, 0.3f, 0.4f}},
      {"#f0z", false, {1.0f, 0.0f, 0.3f, 0.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSColor color = start;
    EXPECT_EQ(ParseColor(c.text, &color), c.ok);
    EXPECT_EQ(color, c.expected);
  }
}

TEST_P(StyleValuesTest, ParseBorder) {
  // Together with the width of 9 below, these show whether a failed parse wrote anything.
  const TSColor start{0.1f, 0.2f, 0.3f, 0.4f};
  struct Case {
    const char* text;
    bool ok;
    float width;
    TSColor color;
  };
  // The form is width, "solid" and colour with exactly one space between them, and the width may
  // not be negative. A failure leaves both outputs alone: "#12345g" has two good channels, which
  // ParseColor would have written, yet the colour here stays as it was.
  const Case cases[] = {
      {"2px solid #ff0000", true, 2.0f, {1.0f, 0.0f, 0.0f, 0.4f}},
      {"1.5em solid #0f0", true, 24.0f, {0.0f, 1.0f, 0.0f, 0.4f}},
      {"2px dashed #ff0000", false, 9.0f, start},
      {"2px  solid #ff0000", false, 9.0f, start},
      {"2px solid  #ff0000", false, 9.0f, start},
      {"2px solid", false, 9.0f, start},
      {"-1 solid #ff0000", false, 9.0f, start},
      {"thick solid #ff0000", false, 9.0f, start},
      {"2px solid red", false, 9.0f, start},
      {"2px solid #12345g", false, 9.0f, start},
      {"", false, 9.0f, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float width = 9.0f;
    TSColor color = start;
    EXPECT_EQ(ParseBorder(c.text, &width, &color), c.ok);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(color, c.color);
  }
}

TEST_P(StyleValuesTest, Keywords) {
  struct Case {
    const char* text;
    int expected;
  };
  // Several words share one value, so an alignment works for either axis: "left" and "top" both
  // mean start. Capitals are not accepted.
  const Case alignments[] = {
      {"start", kAlignStart},
      {"left", kAlignStart},
      {"top", kAlignStart},
      {"center", kAlignCenter},
      {"middle", kAlignCenter},
      {"end", kAlignEnd},
      {"right", kAlignEnd},
      {"bottom", kAlignEnd},
      {"stretch", kAlignStretch},
      {"-vs-no-padding", kAlignNoPadding},
      {"Center", -1},
      {"", -1},
      {"DEFAULT-VALUE-TOKEN", -1},
  };
  for (const Case& c : alignments) {
    SCOPED_TRACE(c.text);
    // The fallback of -1 is returned unchanged for an unknown word, which is how the tables mark a
    // rejected text.
    EXPECT_EQ(ParseAlignment(c.text, static_cast<Alignment>(-1)), c.expected);
  }
  // Text alignment has its own words: "start" is valid for ParseAlignment but not here.
  const Case text_aligns[] = {
      {"left", kTextAlignLeft},
      {"center", kTextAlignCenter},
      {"right", kTextAlignRight},
      {"justify", kTextAlignJustify},
      {"start", -1},
      {"", -1},
  };
  for (const Case& c : text_aligns) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTextAlign(c.text, static_cast<TextAlign>(-1)), c.expected);
  }
  // "stretch" alone is an alignment, not a resize mode, and a trailing space spoils a match.
  const Case resizes[] = {
      {"none", kResizeNone},
      {"scale-both", kResizeScaleBoth},
      {"scale-down", kResizeScaleDown},
      {"scale-up", kResizeScaleUp},
      {"stretch-both", kResizeStretchBoth},
      {"stretch-x", kResizeStretchX},
      {"stretch-y", kResizeStretchY},
      {"stretch", -1},
      {"scale-both ", -1},
  };
  for (const Case& c : resizes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseImageResize(c.text, static_cast<ImageResize>(-1)), c.expected);
  }
}

}  // namespace
}  // namespace vistrama_layout
