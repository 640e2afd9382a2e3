/*
 * Checks how an image is halved into a chain of smaller levels, which level and blend a screen
 * size selects, and how a noise pattern fills pixel rows. The chain tests put a solid bitmap in
 * level 0, build the others from it, then read sizes and pixels back. Level selection takes just a
 * level count, sizes and a texture quad, so its table needs no chain.
 */
#include "core/render/mip_levels.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/solid_buffer.h"

namespace tesselo {
namespace {

using testing_support::SolidBuffer;

TEST(MipLevels, ChainSizes) {
  struct Case {
    uint32_t width, height;
    bool mipmaps;
    int count;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
  };
  // The count leaves out level 0. Halves round down, so 8x5 gives 4x2 and then 2x1, while 16x16
  // ends at 2x2 because 1x1 is not built. 640x480 ends after four levels although 40x30 could be
  // halved again.
  const Case cases[] = {
      {16, 16, true, 3, {{8, 8}, {4, 4}, {2, 2}}},
      {32, 20, true, 4, {{16, 10}, {8, 5}, {4, 2}, {2, 1}}},
      {640, 480, true, 4, {{320, 240}, {160, 120}, {80, 60}, {40, 30}}},
      {15, 200, true, 0, {}},
      {64, 64, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    MipChain chain;
    chain.levels[0] = SolidBuffer(c.width, c.height, 0xFF808080u);
    BuildMipLevels(&chain, c.mipmaps, 0, true);
    EXPECT_EQ(c.count, chain.levelCount);
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      ASSERT_NE(nullptr, chain.levels[k + 1]);
      EXPECT_EQ(c.sizes[k].first, chain.levels[k + 1]->width());
      EXPECT_EQ(c.sizes[k].second, chain.levels[k + 1]->height());
    }
    if (c.count == 0) {
      EXPECT_EQ(nullptr, chain.levels[1]);
    }
    EXPECT_FALSE(chain.levelsBuiltEmpty);
  }
}

TEST(MipLevels, FilledLevelsAreScaledAndEmptyOnesZero) {
  MipChain chain;
  chain.levels[0] = SolidBuffer(32, 32, 0xFF204060u);
  BuildMipLevels(&chain, true, 1, true);
  EXPECT_EQ(0xFF204060u, static_cast<uint32_t>(chain.levels[2]->pixels()[3]));

  MipChain empty;
  empty.levels[0] = SolidBuffer(20, 20, 0xFF204060u);
  BuildMipLevels(&empty, true, 1, false);
  EXPECT_TRUE(empty.levelsBuiltEmpty);
  // Power-of-two allocations: 20 rounds to 32, so level 1 is 10 in 16.
  EXPECT_EQ(10u, empty.levels[1]->width());
  EXPECT_EQ(16u, empty.levels[1]->allocated_width());
  EXPECT_EQ(0, empty.levels[1]->pixels()[0]);
}

TEST(MipLevels, ChooseLevelCases) {
  TexQuad q1000;
  q1000.Set(0, 0, 1000, 1000);
  TexQuad q16;
  q16.Set(0, 0, 16, 16);
  struct Case {
    const char* name;
    int count;
    bool empty;
    TSSize screen;
    const TexQuad* quad;
    int level;
    float blend;
  };
  // 1000 texels halve to 500, 250, 125 and 62.5. For 100 pixels, 125 is the smallest size still
  // larger, and the blend is (125 - 100) / (125 - 62.5) = 0.4. Levels built empty raise that to
  // the fourth power, about 0.026, so level 3 keeps nearly all the weight.
  const Case cases[] = {
      {"worked example", 4, false, {100, 100}, &q1000, 3, 0.4f},
      {"between levels 1 and 2", 4, false, {300, 300}, &q1000, 1, 0.8f},
      {"screen larger on one axis", 4, false, {1200, 100}, &q1000, 0, 0.0f},
      {"no reduced levels", 0, false, {10, 10}, &q1000, 0, 0.0f},
      {"empty screen size", 4, false, {0, 10}, &q1000, 0, 0.0f},
      {"16x16 never beyond 3", 3, false, {1, 1}, &q16, 3, 1.0f},
      {"blend at level 4 is 0", 4, false, {10, 10}, &q1000, 4, 0.0f},
      {"levels built empty favour the sharper level",
       4,
       true,
       {100, 100},
       &q1000,
       3,
       0.4f * 0.4f * 0.4f * 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects a negative blend, so a call that leaves the output unwritten fails here.
    float blend = -1.0f;
    EXPECT_EQ(c.level, ChooseMipLevel(c.count, c.empty, c.screen, *c.quad, &blend));
    EXPECT_NEAR(c.blend, blend, 1e-5);
  }
}

TEST(NoisePattern, FirstBytesAndFills) {
  size_t length = 0;
  const uint8_t* pattern = GetNoisePattern(&length);
  ASSERT_GE(length, 6u);
  const uint8_t first[6] = {54, 157, 245, 246, 68, 68};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(first[i], pattern[i]) << i;

  uint8_t rgba[2 * 3 * 4];
  FillNoiseRgba(rgba, 3, 2, 12);
  EXPECT_EQ(54, rgba[0]);
  EXPECT_EQ(54, rgba[2]);
  EXPECT_EQ(255, rgba[3]);
  EXPECT_EQ(246, rgba[12]);  // the second row goes on at offset 3
  FreeNoisePattern();
}

TEST(NoisePattern, RowsStartAgainBeforeTheEnd) {
  const uint8_t pattern[5] = {1, 2, 3, 4, 5};
  uint8_t out[4 * 4] = {};
  // Two-byte rows take offsets 0-1 and 2-3; a third would need offsets 4-5 of five bytes, so it
  // starts again at 0 and the value 5 is never used.
  FillNoiseLuminanceFrom(pattern, 5, out, 2, 4, 4);
  const uint8_t expected[4][2] = {{1, 2}, {3, 4}, {1, 2}, {3, 4}};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(expected[y][0], out[4 * y]) << y;
    EXPECT_EQ(expected[y][1], out[4 * y + 1]) << y;
  }
}

}  // namespace
}  // namespace tesselo
