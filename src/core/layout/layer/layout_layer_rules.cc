/*
 * Pure functions on plain values, with no state between calls. The cover test turns each opaque
 * frame that spans the background into a begin and an end edge, keeps the edges sorted, and walks
 * them while counting the open frames; the other functions stand alone.
 */
#include "core/layout/layer/layout_layer_rules.h"

#include <cfloat>

namespace tesselo {

namespace {

// Edges closer than this are one edge: layout arithmetic in float leaves
// hairline gaps between bands that meet.
constexpr float kCoverSlack = 0.001f;

}  // namespace

bool HasLayoutArea(const TSSize& size) { return size.w >= FLT_EPSILON && size.h >= FLT_EPSILON; }

double LayoutTransitionDuration(int from_state, int to_state) {
  if ((from_state == 2 && to_state == 3) || (from_state == 3 && to_state == 2)) return 0.165;
  // Has to come before the next test, which would give 6 to 6 a full second.
  if (from_state == 6 && to_state == 6) return 0.5;
  if (from_state == 6 || to_state == 6) return 1.0;
  return 0.5;
}

// Sums bytes over all cells, so large media weigh more: 30 of 100 and 10 of 300 give 40 / 400 =
// 0.1.
float ComputeMediaProgress(const std::vector<MediaProgressSample>& samples) {
  bool all_loaded = true;
  int64_t loaded = 0;
  int64_t total = 0;
  bool total_known = true;
  for (const MediaProgressSample& sample : samples) {
    if (!sample.hasCell) {
      if (sample.neverTried) return -1.0f;
      continue;
    }
    if (sample.loading) {
      if (!sample.reportsProgress) return -1.0f;
      all_loaded = false;
    }
    if (sample.totalBytes < 0) {
      total_known = false;
      break;
    }
    total += sample.totalBytes;
    loaded += sample.loadedBytes;
  }
  if (all_loaded) return 1.0f;
  // Zero totals with a load under way tell nothing; 0 / 0 would be NaN.
  if (!total_known || total <= 0) return -1.0f;
  float progress = static_cast<float>(static_cast<double>(loaded) / static_cast<double>(total));
  if (progress < 0.0f) return 0.0f;
  if (progress > 1.0f) return 1.0f;
  return progress;
}

void InsertCoverEvent(std::vector<CoverEvent>& events, CoverEvent event) {
  auto at = events.end();
  while (at != events.begin() && (at - 1)->position > event.position) --at;
  events.insert(at, event);
}

bool CoverEventsSpan(const std::vector<CoverEvent>& events, float extent) {
  if (events.empty() || events.front().position > kCoverSlack) return false;
  int count = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    // Counts the frames open at this edge. Bands 0..60 and 60..100 give 1 at 0, then 0 at 60,
    // where the next band begins within the slack and is bridged.
    count += events[i].count;
    float position = events[i].position;
    if (count == 0 && i + 1 < events.size() && events[i + 1].position <= position + kCoverSlack) {
      // A hairline gap to the next band: bridge it.
      count = 1;
      // The next edge is already included in the count of 1.
      ++i;
      position += kCoverSlack;
    }
    // Tested before the count, because the last band closes, and brings the count to 0, right at
    // the extent.
    if (position + kCoverSlack > extent) return true;
    if (count == 0) return false;
  }
  return false;
}

bool FramesCoverBackground(const TSRect& background, const std::vector<TSRect>& opaque_frames) {
  const float left = background.origin.x;
  const float top = background.origin.y;
  const float width = background.size.w;
  const float height = background.size.h;
  std::vector<CoverEvent> vertical;
  std::vector<CoverEvent> horizontal;
  for (const TSRect& frame : opaque_frames) {
    const float x = frame.origin.x - left;
    const float y = frame.origin.y - top;
    // A band counts only where it lies across the background, not beside it.
    if (x <= kCoverSlack && x + frame.size.w + kCoverSlack >= width) {
      InsertCoverEvent(vertical, {y, +1});
      InsertCoverEvent(vertical, {y + frame.size.h, -1});
    }
    if (y <= kCoverSlack && y + frame.size.h + kCoverSlack >= height) {
      InsertCoverEvent(horizontal, {x, +1});
      InsertCoverEvent(horizontal, {x + frame.size.w, -1});
    }
  }
  // The two directions are not combined: four quarter tiles that fill the background span neither
  // axis, so the answer is false.
  return CoverEventsSpan(vertical, height) || CoverEventsSpan(horizontal, width);
}

}  // namespace tesselo
