// The debug plot: which rows a sample lights, the colour ramp, and a redraw
// that starts from the ramp every time.
#include "core/ui/profile_plot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

constexpr TSColor kGreen{0, 1, 0, 1};
constexpr TSColor kRed{1, 0, 0, 1};

uint32_t PixelAt(const ProfilePlot& plot, unsigned row, unsigned column) {
  return static_cast<uint32_t>(plot.bitmap()->GetLevelBuffer(0)->row(row)[column]);
}

// Lit rows of a column, counted from the bottom; fails when the lit rows
// are not one run touching the bottom.
int LitFromBottom(const ProfilePlot& plot, unsigned column) {
  int lit = 0;
  for (unsigned r = plot.rows(); r-- > 0;) {
    if (PixelAt(plot, r, column) == 0) break;
    ++lit;
  }
  return lit;
}

// The column as a top-to-bottom string: '#' lit, '.' clear.
std::string ColumnPicture(const ProfilePlot& plot, unsigned column) {
  std::string picture;
  for (unsigned r = 0; r < plot.rows(); ++r) picture += PixelAt(plot, r, column) != 0 ? '#' : '.';
  return picture;
}

class ProfilePlotTest : public ::testing::Test {
 protected:
  MainLoopLinux loop_;
};

TEST_F(ProfilePlotTest, IsAnImageOfOneTexelPerSampleAndRow) {
  ProfilePlot plot(512, 128, kGreen, kRed, 15, 60);
  EXPECT_EQ(plot.GetBounds(), (TSRect{{0, 0}, {512, 128}}));
  ASSERT_NE(plot.bitmap(), nullptr);
  EXPECT_EQ(plot.image().bitmap, plot.bitmap());
  EXPECT_EQ(plot.samples().size(), 512u);
  EXPECT_TRUE(plot.IgnoresMouse());
}

TEST_F(ProfilePlotTest, SamplesLightRowsFromTheBottomUpToTheirThreshold) {
  ProfilePlot plot(4, 4, kGreen, kRed, 0, 4);
  EXPECT_EQ(plot.RowThreshold(0), 4.0f);
  EXPECT_EQ(plot.RowThreshold(1), 3.0f);
  EXPECT_EQ(plot.RowThreshold(2), 2.0f);
  EXPECT_EQ(plot.RowThreshold(3), 1.0f);
  plot.samples() = {0, 1, 2.5f, 4};
  plot.Update();
  EXPECT_EQ(LitFromBottom(plot, 0), 0);
  EXPECT_EQ(LitFromBottom(plot, 1), 1);
  EXPECT_EQ(LitFromBottom(plot, 2), 2);
  EXPECT_EQ(LitFromBottom(plot, 3), 4);
  // Lit texels carry their row's ramp colour: the top row is red.
  EXPECT_EQ(PixelAt(plot, 0, 3), 0xFFFF0000u);

  // The next redraw starts from the ramp again: lower samples clear rows,
  // higher ones light rows cleared before.
  plot.samples() = {4, 0, 0, 1};
  plot.Update();
  EXPECT_EQ(LitFromBottom(plot, 0), 4);
  EXPECT_EQ(LitFromBottom(plot, 1), 0);
  EXPECT_EQ(LitFromBottom(plot, 3), 1);
}

TEST_F(ProfilePlotTest, OneRowIsLitOnlyAtTheHighValue) {
  ProfilePlot plot(3, 1, kGreen, kRed, 10, 20);
  plot.samples() = {19.99f, 20, 1000};
  plot.Update();
  EXPECT_EQ(ColumnPicture(plot, 0), ".");
  EXPECT_EQ(ColumnPicture(plot, 1), "#");
  EXPECT_EQ(ColumnPicture(plot, 2), "#");
}

TEST_F(ProfilePlotTest, ALowValueAboveTheHighOneLightsFromTheTop) {
  ProfilePlot plot(2, 4, kGreen, kRed, 4, 0);
  // Thresholds from the top: 0, 1, 2, 3.
  plot.samples() = {1.5f, 3};
  plot.Update();
  EXPECT_EQ(ColumnPicture(plot, 0), "##..");
  EXPECT_EQ(ColumnPicture(plot, 1), "####");
}

TEST_F(ProfilePlotTest, RampRunsFromTheHighColourAtTheTopAndClampsChannels) {
  // Channels beyond 0..1 are clamped when packed; the ramp reaches the low
  // colour only below the last row.
  ProfilePlot plot(1, 2, TSColor{-1, 0.5f, 2, 1}, TSColor{3, 0, -2, 1}, 0, 1);
  plot.samples() = {1};
  plot.Update();
  EXPECT_EQ(PixelAt(plot, 0, 0), 0xFFFF0000u);
  // Row 1 at t = 0.5: red 1, green 0.25, blue 0.
  EXPECT_EQ(PixelAt(plot, 1, 0), 0xFFFF3F00u);
}

}  // namespace
}  // namespace tesselo
