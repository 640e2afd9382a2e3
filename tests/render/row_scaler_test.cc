#include "core/render/row_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tesselo {
namespace {

constexpr uint32_t kBlackPixel = 0xFF000000u;
constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

uint32_t Pixel(const BitmapBufferBase<int>& buffer, uint32_t x, uint32_t y) {
  return static_cast<uint32_t>(buffer.row(y)[x]);
}

TEST(ScaleBitmapBuffer, AveragesAndInterpolates) {
  // 4 x 1 of two black and two white pixels halves to black and white, and
  // doubles with a ramp in the middle.
  BitmapBufferBase<int> source(4, 1);
  const uint32_t row[4] = {kBlackPixel, kBlackPixel, kWhitePixel, kWhitePixel};
  for (int x = 0; x < 4; ++x) source.row(0)[x] = static_cast<int>(row[x]);
  BitmapBufferBase<int> half(2, 1);
  ScaleBitmapBuffer(&half, source);
  EXPECT_EQ(Pixel(half, 0, 0), kBlackPixel);
  EXPECT_EQ(Pixel(half, 1, 0), kWhitePixel);
  BitmapBufferBase<int> thirds(3, 1);
  ScaleBitmapBuffer(&thirds, source);
  for (int shift = 0; shift < 32; shift += 8) {
    EXPECT_NEAR(static_cast<int>((Pixel(thirds, 1, 0) >> shift) & 0xFF),
                static_cast<int>((0xFF808080u >> shift) & 0xFF), 1);
  }
  BitmapBufferBase<int> wide(8, 2, 10, 2);  // A padded destination.
  ScaleBitmapBuffer(&wide, source);
  EXPECT_EQ(Pixel(wide, 0, 1), kBlackPixel);
  EXPECT_EQ(Pixel(wide, 7, 1), kWhitePixel);
  const uint32_t middle = Pixel(wide, 4, 1);
  EXPECT_GT(middle & 0xFF, 0x00u);
  EXPECT_LT(middle & 0xFF, 0xFFu);
  BitmapBufferBase<int> empty(0, 0);
  ScaleBitmapBuffer(&empty, source);  // Nothing to draw into.
}

// A flat image stays flat at any size, shrinking or growing on either axis:
// the weights of every output sample add up to one.
TEST(RowScaler, FlatImageKeepsItsColourAtEverySize) {
  constexpr uint32_t kColour = 0xC0602010u;  // Premultiplied.
  const struct Case {
    uint32_t fromW, fromH, toW, toH;
  } cases[] = {
      {7, 5, 3, 2}, {3, 2, 7, 5}, {1, 1, 9, 4}, {9, 4, 1, 1}, {5, 9, 11, 3}, {640, 3, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromW) + "x" + std::to_string(c.fromH) + " to " +
                 std::to_string(c.toW) + "x" + std::to_string(c.toH));
    BitmapBufferBase<int> destination(c.toW, c.toH);
    RowScaler scaler;
    ASSERT_TRUE(scaler.Init(c.fromW, c.fromH, &destination));
    const std::vector<uint32_t> row(c.fromW, kColour);
    for (uint32_t y = 0; y < c.fromH; ++y) {
      EXPECT_FALSE(scaler.done());
      scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
    }
    EXPECT_TRUE(scaler.done());
    scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));  // Past the last: ignored.
    EXPECT_EQ(scaler.rows_pushed(), c.fromH);
    for (uint32_t y = 0; y < c.toH; ++y) {
      for (uint32_t x = 0; x < c.toW; ++x) ASSERT_EQ(Pixel(destination, x, y), kColour);
    }
  }
}

// A clear row pushed as such gives the same output as a row of zeros, when
// shrinking, growing or copying, between rows that are not clear.
TEST(RowScaler, ClearRowsMatchRowsOfZeros) {
  const struct Case {
    uint32_t fromW, fromH, toW, toH;
  } cases[] = {{9, 12, 4, 5}, {4, 5, 9, 12}, {6, 7, 6, 7},
               {5, 40, 5, 3}, {3, 3, 8, 2},  {4, 30, 7, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromW) + "x" + std::to_string(c.fromH) + " to " +
                 std::to_string(c.toW) + "x" + std::to_string(c.toH));
    BitmapBufferBase<int> with_zeros(c.toW, c.toH);
    BitmapBufferBase<int> with_clear(c.toW, c.toH);
    RowScaler zeros_scaler;
    RowScaler clear_scaler;
    ASSERT_TRUE(zeros_scaler.Init(c.fromW, c.fromH, &with_zeros));
    ASSERT_TRUE(clear_scaler.Init(c.fromW, c.fromH, &with_clear));
    std::vector<uint32_t> row(c.fromW);
    for (uint32_t y = 0; y < c.fromH; ++y) {
      // Every third row of the first half is opaque grey, the others clear.
      const bool clear = y % 3 != 1 || y >= c.fromH / 2;
      std::fill(row.begin(), row.end(), clear ? 0u : 0xFF808080u);
      zeros_scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
      if (clear) {
        clear_scaler.PushClearRow();
      } else {
        clear_scaler.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
      }
    }
    EXPECT_TRUE(clear_scaler.done());
    for (uint32_t y = 0; y < c.toH; ++y) {
      for (uint32_t x = 0; x < c.toW; ++x) {
        ASSERT_EQ(Pixel(with_clear, x, y), Pixel(with_zeros, x, y)) << x << "," << y;
      }
    }
  }
}

TEST(RowScaler, EmptySidesAreRefused) {
  BitmapBufferBase<int> destination(4, 4);
  BitmapBufferBase<int> empty(0, 0);
  RowScaler scaler;
  EXPECT_FALSE(scaler.Init(0, 4, &destination));
  EXPECT_FALSE(scaler.Init(4, 0, &destination));
  EXPECT_FALSE(scaler.Init(4, 4, &empty));
}

}  // namespace
}  // namespace tesselo
