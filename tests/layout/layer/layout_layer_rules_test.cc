/*
 * Checks the layout layer's rules as plain functions: values go in and the answer is compared,
 * with no layer, main loop or thread involved. The rules give the length of a transition, one
 * progress figure for several loads, the order of cover events and whether frames hide a
 * background. Most tests are tables whose rows are traced by name, so a new case is usually one
 * more row.
 */
#include "core/layout/layer/layout_layer_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tesselo {
namespace {

// In these rows 2 and 3 swap quickly in both directions, and entering or leaving 6 takes a full
// second. The rest take half a second, including 6 to 6, where the state does not change.
TEST(LayoutTransitionDurationTest, FollowsTheStatePairs) {
  struct Case {
    int from;
    int to;
    double seconds;
  };
  const Case kCases[] = {
      {2, 3, 0.165}, {3, 2, 0.165}, {6, 6, 0.5}, {6, 2, 1.0}, {0, 6, 1.0},
      {4, 6, 1.0},   {6, 5, 1.0},   {2, 2, 0.5}, {3, 4, 0.5}, {1, 3, 0.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_DOUBLE_EQ(LayoutTransitionDuration(c.from, c.to), c.seconds);
  }
}

// A record with a cell, still loading or done.
MediaProgressSample WithCell(bool loading, int64_t loaded, int64_t total) {
  // Fields not set here keep their defaults; the test that needs a silent load clears
  // reportsProgress itself.
  MediaProgressSample sample;
  sample.hasCell = true;
  sample.loading = loading;
  sample.loadedBytes = loaded;
  sample.totalBytes = total;
  return sample;
}

MediaProgressSample Loading(int64_t loaded, int64_t total) { return WithCell(true, loaded, total); }

// Loaded equals total, so Loaded(0) is a finished load that adds no bytes to either sum.
MediaProgressSample Loaded(int64_t total) { return WithCell(false, total, total); }

// The flag separates a record still to be tried, which makes the progress unknown, from one tried
// in vain, which is left out.
MediaProgressSample NoCell(bool never_tried) {
  MediaProgressSample sample;
  sample.neverTried = never_tried;
  return sample;
}

// Progress is loaded bytes over total bytes: 100 of 100 and 0 of 100 give 100 / 200 = 0.5. One
// sample that cannot be measured turns the whole result into -1, and an empty list counts as done.
TEST(ComputeMediaProgressTest, CombinesTheRecords) {
  MediaProgressSample silent = Loading(10, 100);
  silent.reportsProgress = false;
  struct Case {
    const char* name;
    std::vector<MediaProgressSample> samples;
    float progress;
  };
  const Case kCases[] = {
      {"nothing to load", {}, 1.0f},
      {"all loaded", {Loaded(100), Loaded(0)}, 1.0f},
      {"half of the bytes", {Loaded(100), Loading(0, 100)}, 0.5f},
      {"a record never tried", {Loaded(100), NoCell(true)}, -1.0f},
      {"a record tried without a cell is skipped", {NoCell(false), Loading(25, 100)}, 0.25f},
      {"a load that reports no progress", {Loaded(100), silent}, -1.0f},
      {"an unknown total", {Loading(10, -1), Loaded(100)}, -1.0f},
      // Loaded bytes beyond the total are clamped, not reported above 1.
      {"more loaded than announced", {Loading(150, 100)}, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(ComputeMediaProgress(c.samples), c.progress);
  }
}

// Zero totals with a load unfinished gave 0 / 0; a NaN never equals the
// stored progress, so the owner heard about it on every call.
TEST(ComputeMediaProgressTest, ZeroTotalsWhileLoadingAreUndetermined) {
  // Both totals are zero, but one load is unfinished, so the answer is neither 1 nor a quotient.
  const float progress = ComputeMediaProgress({Loading(0, 0), Loaded(0)});
  EXPECT_FALSE(std::isnan(progress));
  EXPECT_FLOAT_EQ(progress, -1.0f);
}

// An event goes behind those at the same position. The list ends as 0 (+1), 50 (-1), 50 (+1), 100
// (-1), so the running count is 1, 0, 1, 0.
TEST(CoverEventsTest, InsertionIsStableBySortedPosition) {
  std::vector<CoverEvent> events;
  InsertCoverEvent(events, {50.0f, -1});
  InsertCoverEvent(events, {0.0f, +1});
  InsertCoverEvent(events, {50.0f, +1});
  InsertCoverEvent(events, {100.0f, -1});
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].position, 0.0f);
  EXPECT_EQ(events[1].count, -1);  // the earlier of the two at 50
  EXPECT_EQ(events[2].count, +1);
  EXPECT_EQ(events[3].position, 100.0f);
}

// Frames are origin and size. Bands combine along one direction if each spans the background in
// the other: at 200 wide, 0 to 50 and 50 to 100 cover it. A gap of 0.0005 is bridged and one of
// 0.01 is not. In the mixed row the lower right 100 by 50 stays open.
TEST(FramesCoverBackgroundTest, CoversOnlyWithoutRealGaps) {
  const TSRect background{{0.0f, 0.0f}, {200.0f, 100.0f}};
  struct Case {
    const char* name;
    std::vector<TSRect> frames;
    bool covered;
  };
  const Case kCases[] = {
      {"nothing above", {}, false},
      {"one element over all", {{{0, 0}, {200, 100}}}, true},
      {"bands stacked vertically", {{{0, 50}, {200, 50}}, {{0, 0}, {200, 50}}}, true},
      {"bands side by side", {{{0, 0}, {120, 100}}, {{120, 0}, {80, 100}}}, true},
      {"overlapping bands", {{{0, 0}, {200, 60}}, {{0, 40}, {200, 60}}}, true},
      {"a hairline gap is bridged", {{{0, 0}, {200, 50}}, {{0, 50.0005f}, {200, 49.9995f}}}, true},
      {"a gap of 0.01 is not", {{{0, 0}, {200, 50}}, {{0, 50.01f}, {200, 49.99f}}}, false},
      {"the top uncovered", {{{0, 10}, {200, 90}}}, false},
      {"the bottom uncovered", {{{0, 0}, {200, 90}}}, false},
      {"too narrow to count", {{{0, 0}, {150, 100}}}, false},
      // Wide enough, but beside the background: it covers nothing of it.
      {"a band beside it", {{{300, 0}, {200, 100}}}, false},
      {"a band shifted sideways", {{{50, 0}, {200, 100}}}, false},
      {"mixed directions do not combine", {{{0, 0}, {200, 50}}, {{0, 0}, {100, 100}}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FramesCoverBackground(background, c.frames), c.covered);
    // The same scene moved elsewhere gives the same answer.
    const TSRect moved{{30.0f, 40.0f}, background.size};
    // Background and frames move by the same 30 and 40, so a rule that measured from zero instead
    // of the background's origin would answer differently here.
    std::vector<TSRect> frames = c.frames;
    for (TSRect& frame : frames) {
      frame.origin.x += 30.0f;
      frame.origin.y += 40.0f;
    }
    EXPECT_EQ(FramesCoverBackground(moved, frames), c.covered);
  }
}

}  // namespace
}  // namespace tesselo
