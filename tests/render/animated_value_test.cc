/*
 * Drives AnimatedValue with a frame clock set by hand and checks the value, the progress and the
 * end of an animation. A test sets a target, moves the clock and reads the value back; the clock
 * does not move by itself, so repeated reads must agree exactly. Eased results are compared within
 * a tolerance derived from the cosine approximation, which has a test of its own at the end.
 */
#include "core/render/animated_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/frame_clock.h"

namespace tesselo {
namespace {

using testing_support::AdvanceFrameTime;
using testing_support::SetFrameTime;

// The polynomial's own error over a whole turn is below 0.0058.
constexpr float kCosError = 0.006f;
// The expected easing is (1 - cos(pi * t)) / 2, so an error in the cosine counts half.
constexpr float kEaseError = kCosError / 2;

// Puts the clock at 500 before each test, so start times can be compared exactly.
class AnimatedValueTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFrameTime(500.0); }
};

TEST_F(AnimatedValueTest, EasedProgressFromStartToEnd) {
  AnimatedValue<float> v;
  v.SetTarget(10.0f, false, 0);
  v.SetTarget(20.0f, true, 2.0f);
  EXPECT_TRUE(v.IsRunning());
  EXPECT_EQ(v.from, 10.0f);
  EXPECT_EQ(v.startTime, 500.0);
  struct Step {
    double at;
    float progress;
    bool running;
  } steps[] = {{0.0, 0.0f, true},       {0.5, 0.1464466f, true}, {1.0, 0.5f, true},
               {1.5, 0.8535534f, true}, {2.0, 1.0f, false},      {3.0, 1.0f, false}};
  // With a duration of 2 s, 0.5 s is a quarter of the way: (1 - cos(45 degrees)) / 2 = 0.1464466.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    SetFrameTime(500.0 + s.at);
    EXPECT_NEAR(v.GetProgress(), s.progress, kEaseError);
    EXPECT_EQ(v.IsRunning(), s.running);
    // A duration of 0 marks an ended animation, so it must drop to 0 in the same frame in which
    // progress reaches 1.
    EXPECT_EQ(v.duration == 0.0f, !s.running);
  }
  EXPECT_EQ(v.GetCurrent(), 20.0f);
}

TEST_F(AnimatedValueTest, TargetChanges) {
  // Without animate: the target shows at once and `from` stays.
  AnimatedValue<float> v;
  v.from = 3.0f;
  v.SetTarget(7.0f, false, 1.0f);
  EXPECT_EQ(v.from, 3.0f);
  EXPECT_EQ(v.GetCurrent(), 7.0f);
  EXPECT_FALSE(v.IsRunning());

  // Animated with duration 0: a jump.
  v.SetTarget(9.0f, true, 0.0f);
  EXPECT_EQ(v.GetCurrent(), 9.0f);
  EXPECT_FALSE(v.IsRunning());

  // The same target keeps a running animation undisturbed.
  v.SetTarget(19.0f, true, 1.0f);
  AdvanceFrameTime(0.25);
  v.SetTarget(19.0f, true, 5.0f);
  EXPECT_EQ(v.startTime, 500.0);
  EXPECT_EQ(v.duration, 1.0f);
  EXPECT_EQ(v.from, 9.0f);

  // A redirect at half time starts from the eased value, now.
  AdvanceFrameTime(0.25);
  const float halfway = v.GetCurrent();
  // The range from 9 to 19 is 10 wide, so the progress error is scaled by 10.
  EXPECT_NEAR(halfway, 14.0f, 10 * kEaseError);
  v.SetTarget(-1.0f, true, 2.0f);
  EXPECT_EQ(v.from, halfway);
  EXPECT_EQ(v.to, -1.0f);
  EXPECT_EQ(v.startTime, 500.5);
  EXPECT_EQ(v.GetCurrent(), halfway);
  EXPECT_NEAR(v.GetProgress(), 0.0f, kEaseError);
}

TEST_F(AnimatedValueTest, NegativeDurationReadsAsEnded) {
  AnimatedValue<TSRect> v;
  v.SetTarget(TSRect{{1, 2}, {3, 4}}, true, 1.0f);
  v.duration = -1.0f;
  EXPECT_EQ(v.GetProgress(), 1.0f);
  EXPECT_EQ(v.duration, 0.0f);
  // A second round, so that GetCurrent meets the negative duration without GetProgress having
  // reset it first.
  v.SetTarget(TSRect{{5, 6}, {7, 8}}, true, 1.0f);
  v.duration = -1.0f;
  EXPECT_EQ(v.GetCurrent(), (TSRect{{5, 6}, {7, 8}}));
  EXPECT_FALSE(v.IsRunning());
}

// Every instance interpolates each component; values read within one frame
// agree.
TEST_F(AnimatedValueTest, InstancesInterpolateEachComponentInStep) {
  AnimatedValue<TSPoint> point;
  AnimatedValue<TSSize> size;
  AnimatedValue<TSRect> rect;
  AnimatedValue<TSColor> colour;
  point.SetTarget(TSPoint{10, -10}, true, 1.0f);
  size.SetTarget(TSSize{4, 8}, true, 1.0f);
  rect.SetTarget(TSRect{{2, 4}, {6, 8}}, true, 1.0f);
  colour.SetTarget(TSColor{1, 0.5f, 0.25f, 1}, true, 1.0f);
  AdvanceFrameTime(0.5);
  const float p = point.GetProgress();
  EXPECT_NEAR(p, 0.5f, kEaseError);
  EXPECT_EQ(size.GetProgress(), p);
  EXPECT_EQ(rect.GetProgress(), p);
  EXPECT_EQ(colour.GetProgress(), p);
  // Exact comparison works because p is the very progress the value uses and the animation starts
  // from zero.
  EXPECT_EQ(point.GetCurrent(), (TSPoint{10 * p, -10 * p}));
  EXPECT_EQ(point.GetCurrent(), point.GetCurrent());
  EXPECT_EQ(size.GetCurrent(), (TSSize{4 * p, 8 * p}));
  EXPECT_EQ(rect.GetCurrent(), LerpRect(TSRect{}, TSRect{{2, 4}, {6, 8}}, p));
  EXPECT_EQ(colour.GetCurrent(), LerpColor(TSColor{}, TSColor{1, 0.5f, 0.25f, 1}, p));
}

TEST(FastCosTest, FollowsCosWithinThePolynomialsError) {
  float worst = 0;
  // Covers -50 to 50 radians, nearly 16 turns, so bringing large and negative angles into range is
  // tested too.
  for (int i = -50000; i <= 50000; ++i) {
    const float x = static_cast<float>(i) / 1000.0f;
    worst = std::max(worst, std::fabs(FastCos(x) - static_cast<float>(std::cos(double(x)))));
  }
  EXPECT_LT(worst, kCosError);
  EXPECT_NEAR(FastCos(0), 1.0f, 1e-6f);
  EXPECT_NEAR(FastCos(kPiFloat), -1.0f, 1e-3f);
  EXPECT_NEAR(FastCos(-kPiFloat), -1.0f, 1e-3f);
}

}  // namespace
}  // namespace tesselo
