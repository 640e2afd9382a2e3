#ifndef VISTRAMA_CORE_RENDER_FRAME_TIME_HISTOGRAM_H_
#define VISTRAMA_CORE_RENDER_FRAME_TIME_HISTOGRAM_H_

namespace tesselo {

// Frame times in milliseconds: the last 512 in a ring, their sum and sum of
// squares, and counts in 7 buckets (under min_, five equal steps from min_ to
// max_, and from max_ up). Main thread.
struct FrameTimeHistogram {
  static constexpr unsigned kRingSize = 512;
  static constexpr unsigned kBucketCount = 7;

  // The bucket of a frame time under the current limits.
  unsigned BucketOf(float ms) const;
  // Adds one frame time; once the ring is full the oldest value is taken out
  // of the sums and counts again.
  void Add(float ms);

  float sum_ = 0.0f;
  float sumSquared_ = 0.0f;
  float min_ = 17.0f;
  float max_ = 50.0f;
  float values_[kRingSize] = {};
  unsigned counts_[kBucketCount] = {};
  unsigned totalNum_ = 0;
  unsigned current_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FRAME_TIME_HISTOGRAM_H_
