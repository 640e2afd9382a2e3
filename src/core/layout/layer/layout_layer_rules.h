// The value-level rules of the layout layer, kept apart from its state so
// that they can be checked on their own: the transition duration between two
// display states, the load progress over the media of a layout, and whether
// opaque elements cover the background completely.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_RULES_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_RULES_H_

#include <cstdint>
#include <vector>

#include "core/render/geometry.h"

namespace tesselo {

// The media URL of the node that marks the safe rectangle; it shows nothing.
inline constexpr char kSafeRectUrl[] = "urn:sys.safe-rect";

// Both sides at least FLT_EPSILON: a size that can be laid out in or shown.
bool HasLayoutArea(const TSSize& size);

// Seconds of the size animation and cross-fade when the layout shown in
// display state from_state is followed by one in to_state.
double LayoutTransitionDuration(int from_state, int to_state);

// What the progress needs of one media record, in the layer's table order.
struct MediaProgressSample {
  bool hasCell = false;
  // No source was tried yet (only meaningful without a cell).
  bool neverTried = false;
  bool loading = false;
  bool reportsProgress = true;
  // -1: unknown.
  int64_t totalBytes = -1;
  int64_t loadedBytes = 0;
};

// 1 when every load is done, loaded / total in 0..1 while loads run, -1 when
// undetermined. A total of 0 or less is undetermined, so the answer is never
// NaN and never flips on every call while nothing is known.
float ComputeMediaProgress(const std::vector<MediaProgressSample>& samples);

// One edge of an opaque element along one axis: +1 where it begins, -1 where
// it ends.
struct CoverEvent {
  float position = 0.0f;
  int count = 0;
};

// Inserts keeping the list sorted by position; equal positions keep their
// insertion order.
void InsertCoverEvent(std::vector<CoverEvent>& events, CoverEvent event);

// Whether the sorted events cover 0..extent without a gap wider than 0.001.
bool CoverEventsSpan(const std::vector<CoverEvent>& events, float extent);

// Whether the opaque frames together cover a background of the given size,
// either as full-width bands stacked vertically or as full-height bands side
// by side. A band counts only when it spans the background across its
// direction. Frames and background in the same coordinates.
bool FramesCoverBackground(const TSRect& background, const std::vector<TSRect>& opaque_frames);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_RULES_H_
