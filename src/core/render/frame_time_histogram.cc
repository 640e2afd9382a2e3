/*
 * Keeps running sums and bucket counts over the last kRingSize frame times.
 */
#include "core/render/frame_time_histogram.h"

namespace tesselo {

unsigned FrameTimeHistogram::BucketOf(float ms) const {
  if (ms < min_) return 0;
  if (ms > max_) return kBucketCount - 1;
  // With a range of 0 to 50, 25 gives 1 + 2 = 3.
  const unsigned bucket = 1 + static_cast<unsigned>(5.0f * (ms - min_) / (max_ - min_));
  return bucket < kBucketCount ? bucket : kBucketCount - 1;
}

void FrameTimeHistogram::Add(float ms) {
  sum_ += ms;
  sumSquared_ += ms * ms;
  ++counts_[BucketOf(ms)];
  if (totalNum_ == kRingSize) {
    // Once the ring is full, current_ names the oldest value.
    const float old = values_[current_];
    sum_ -= old;
    sumSquared_ -= old * old;
    --counts_[BucketOf(old)];
  } else {
    ++totalNum_;
  }
  values_[current_] = ms;
  current_ = (current_ + 1) % kRingSize;
}

}  // namespace tesselo
