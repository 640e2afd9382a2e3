/*
 * Checks the rectangle, colour, easing and hex text helpers against tables of literal inputs and
 * results. A loop walks each table and puts the row's name in a SCOPED_TRACE, so a failure tells
 * which row broke. Rectangles are written as {{x, y}, {w, h}} and are compared field by field in
 * ExpectRect. The tests share no state and may run in any order.
 */
#include "core/render/geometry.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace tesselo {
namespace {

void ExpectRect(const TSRect& expected, const TSRect& actual) {
  EXPECT_FLOAT_EQ(expected.origin.x, actual.origin.x);
  EXPECT_FLOAT_EQ(expected.origin.y, actual.origin.y);
  EXPECT_FLOAT_EQ(expected.size.w, actual.size.w);
  EXPECT_FLOAT_EQ(expected.size.h, actual.size.h);
}

// One row for a function of two rectangles. The order of a and b matters for UnionRects, which
// treats an empty first rectangle differently from an empty second one.
struct RectCase {
  const char* name;
  TSRect a;
  TSRect b;
  TSRect expected;
};

TEST(IntersectRects, Table) {
  // In the overlap row x runs from max(0, 5) = 5 to min(10, 15) = 10 and y from 2 to 6, which
  // gives {{5, 2}, {5, 4}}. Rectangles that only touch keep the position of the shared edge with a
  // zero side, while disjoint ones lose their origin too.
  const RectCase cases[] = {
      {"overlap", {{0, 0}, {10, 10}}, {{5, 2}, {10, 4}}, {{5, 2}, {5, 4}}},
      {"contained", {{0, 0}, {10, 10}}, {{2, 3}, {1, 1}}, {{2, 3}, {1, 1}}},
      {"shared vertical edge gives zero width",
       {{0, 0}, {10, 10}},
       {{10, 2}, {5, 5}},
       {{10, 2}, {0, 5}}},
      {"shared horizontal edge gives zero height",
       {{0, 0}, {10, 10}},
       {{3, 10}, {2, 2}},
       {{3, 10}, {2, 0}}},
      {"disjoint gives zeros", {{0, 0}, {10, 10}}, {{20, 20}, {5, 5}}, {{0, 0}, {0, 0}}},
      {"disjoint in y only gives zeros", {{0, 0}, {10, 10}}, {{2, 11}, {5, 5}}, {{0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRect(c.expected, IntersectRects(c.a, c.b));
  }
}

TEST(UnionRects, Table) {
  // Only the first rectangle is tested for emptiness, and one side below FLT_EPSILON is enough. An
  // empty second one still stretches the result: from 1 to its origin at 10 makes 9 by 9.
  const RectCase cases[] = {
      {"bounding box", {{0, 0}, {2, 2}}, {{5, -1}, {1, 1}}, {{0, -1}, {6, 3}}},
      {"empty first returns second", {{3, 3}, {0, 5}}, {{7, 8}, {1, 2}}, {{7, 8}, {1, 2}}},
      {"both empty returns second unchanged", {{3, 3}, {0, 0}}, {{7, 8}, {0, 0}}, {{7, 8}, {0, 0}}},
      {"first below epsilon counts as empty",
       {{0, 0}, {FLT_EPSILON / 2, 4}},
       {{1, 1}, {1, 1}},
       {{1, 1}, {1, 1}}},
      {"empty second still reaches its origin",
       {{1, 1}, {2, 2}},
       {{10, 10}, {0, 0}},
       {{1, 1}, {9, 9}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRect(c.expected, UnionRects(c.a, c.b));
  }
}

TEST(Lerp, RectAndColorAreFieldwiseAndUnclamped) {
  ExpectRect({{5, 10}, {15, 20}}, LerpRect({{0, 0}, {10, 20}}, {{10, 20}, {20, 20}}, 0.5f));
  // A factor of 2 goes past the second rectangle: x = 0 + 2 * 10 = 20 and w = 10 + 2 * 10 = 30,
  // while h stays 20 because both ends are 20.
  ExpectRect({{20, 40}, {30, 20}}, LerpRect({{0, 0}, {10, 20}}, {{10, 20}, {20, 20}}, 2.0f));
  const TSColor c = LerpColor({0, 1, 0.5f, 1}, {1, 0, 0.5f, 0}, 0.25f);
  EXPECT_FLOAT_EQ(0.25f, c.r);
  EXPECT_FLOAT_EQ(0.75f, c.g);
  EXPECT_FLOAT_EQ(0.5f, c.b);
  EXPECT_FLOAT_EQ(0.75f, c.a);
  EXPECT_FLOAT_EQ(-1.0f, LerpColor({0, 0, 0, 0}, {1, 1, 1, 1}, -1.0f).r);
}

TEST(ApproachValue, Table) {
  struct Case {
    const char* name;
    // The damped step is rate times the remaining distance, and minStep is its lower bound. From 0
    // to 1 a rate of 0.01 would move 0.01, so the value moves 0.1 instead; from 0.95 only 0.05 is
    // left, so it lands on 1.
    float start, rate, target, minStep;
    bool moved;
    float expected;
  } cases[] = {
      {"damped step up", 0.0f, 0.5f, 1.0f, 0.1f, true, 0.5f},
      {"small remaining distance lands on target", 0.95f, 0.5f, 1.0f, 0.1f, true, 1.0f},
      {"min step when damping is too slow", 0.0f, 0.01f, 1.0f, 0.1f, true, 0.1f},
      {"damped step down", 1.0f, 0.5f, 0.0f, 0.1f, true, 0.5f},
      {"down lands on target", 0.05f, 0.5f, 0.0f, 0.1f, true, 0.0f},
      {"min step down", 1.0f, 0.01f, 0.0f, 0.1f, true, 0.9f},
      {"step equal to min step takes damped value", 0.0f, 0.25f, 1.0f, 0.25f, true, 0.25f},
      {"at target nothing changes", 0.7f, 0.5f, 0.7f, 0.1f, false, 0.7f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float value = c.start;
    EXPECT_EQ(c.moved, ApproachValue(&value, c.rate, c.target, c.minStep));
    EXPECT_FLOAT_EQ(c.expected, value);
  }
}

TEST(ApproachValue, ConvergesWithoutPassingTarget) {
  float value = 0.0f;
  int steps = 0;
  // The loop ends only when the value sits on the target, so the last step has to land there
  // exactly. The limit of 1000 steps turns a value that never arrives into a failure instead of a
  // hang.
  while (ApproachValue(&value, 0.2f, 3.0f, 0.01f)) {
    ASSERT_LE(value, 3.0f);
    ASSERT_LT(++steps, 1000);
  }
  EXPECT_EQ(3.0f, value);
}

TEST(ParseHexByte, Table) {
  struct Case {
    const char* name;
    string16 text;
    bool withHash;
    float expected;
  } cases[] = {
      {"hash form", u"#7f", true, 127 / 255.0f},
      {"upper case", u"#FF", true, 1.0f},
      {"two units with hash flag", u"7f", true, 0.0f},
      {"two units without hash", u"7f", false, 127 / 255.0f},
      {"hash form without flag", u"#7f", false, 0.0f},
      {"missing hash", u"x7f", true, 0.0f},
      {"too long", u"#7f0", true, 0.0f},
      {"empty", u"", false, 0.0f},
      {"non-hex unit counts zero", u"g8", false, 8 / 255.0f},
      {"mixed case", u"aB", false, 0xab / 255.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Text of the wrong form gives 0, the same as a valid "00", so a caller can't tell the two
    // apart.
    EXPECT_NEAR(c.expected, ParseHexByte(c.text, c.withHash), 1e-6f);
  }
}

TEST(ParseHexBytePair, ReadsBothWithHash) {
  // Each half is parsed by itself: the second lacks its hash and becomes 0 without spoiling the
  // first.
  const auto pair = ParseHexBytePair(u"#80", u"40");
  EXPECT_NEAR(128 / 255.0f, pair.first, 1e-6f);
  EXPECT_EQ(0.0f, pair.second);
}

TEST(ParseColor, GoodAndBadTexts) {
  // White is the answer to a wrong length or a missing hash. A bad digit in text of the right form
  // counts as 0 instead, so "#zz8000" keeps its green of 128 / 255.
  const TSColor white{1, 1, 1, 1};
  struct Case {
    const char* name;
    string16 text;
    TSColor expected;
  } cases[] = {
      {"orange", u"#ff8000", {1.0f, 0.50196f, 0.0f, 1.0f}},
      {"upper case", u"#00FF7F", {0.0f, 1.0f, 127 / 255.0f, 1.0f}},
      {"without hash", u"ff8000", white},
      {"five units", u"#ff80", white},
      {"eight units", u"#ff80001", white},
      {"empty", u"", white},
      {"hash only", u"#", white},
      {"non-hex unit counts zero", u"#zz8000", {0.0f, 0.50196f, 0.0f, 1.0f}},
      {"non-ascii unit counts zero", u"#\u00e9f0000", {15 / 255.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSColor got = ParseColor(c.text);
    EXPECT_NEAR(c.expected.r, got.r, 1e-5f);
    EXPECT_NEAR(c.expected.g, got.g, 1e-5f);
    EXPECT_NEAR(c.expected.b, got.b, 1e-5f);
    EXPECT_NEAR(c.expected.a, got.a, 1e-5f);
  }
}

}  // namespace
}  // namespace tesselo
