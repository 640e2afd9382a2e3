/*
 * Scales in two steps using weights worked out beforehand. Init turns each axis into a list of
 * taps; PushRow applies the column taps to the incoming row, then adds the result, times its row
 * weight, to the output rows still open; EmitRowsEndingAt writes out those that are complete. Open
 * rows live in a ring of float accumulators indexed by output row modulo ringRows_. Rows may be
 * pushed only after Init returned true, and in order, since nextInitial position is tracked by
 * nextInput_ alone. Equal sizes skip the taps and copy rows.
 */
#include "core/render/row_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesselo {

// Fills one tap per output sample, with all weights packed into a single list. Both counts must be
// non-zero, which Init checks first. Tap starts and ends never decrease from one output to the
// next; the ring sizing and the row loops depend on that.
void RowScaler::BuildTaps(uint32_t inputs, uint32_t outputs, std::vector<Taps>* taps,
                          std::vector<float>* weights) {
  taps->assign(outputs, Taps());
  weights->clear();
  const double scale = static_cast<double>(outputs) / inputs;
  for (uint32_t j = 0; j < outputs; ++j) {
    Taps& tap = (*taps)[j];
    tap.weights = static_cast<uint32_t>(weights->size());
    // Shrinking 5 inputs to 2 gives scale 0.4: output 0 covers [0, 2.5) with weights 0.4, 0.4,
    // 0.2, and output 1 covers [2.5, 5) with 0.2, 0.4, 0.4. Input 2 thus feeds both outputs.
    if (scale <= 1.0) {
      // Output j covers inputs [a, b).
      const double a = j / scale;
      const double b = std::min<double>(inputs, (j + 1) / scale);
      uint32_t first = static_cast<uint32_t>(std::floor(a));
      uint32_t last = static_cast<uint32_t>(std::ceil(b)) - 1;
      // Rounding in the divisions could put an index past the end or last before first, so both
      // are clamped and at least one input remains.
      first = std::min(first, inputs - 1);
      last = std::max(first, std::min(last, inputs - 1));
      double total = 0.0;
      for (uint32_t i = first; i <= last; ++i) {
        total += std::max(0.0, std::min<double>(b, i + 1) - std::max<double>(a, i));
      }
      tap.first = first;
      for (uint32_t i = first; i <= last; ++i) {
        const double overlap = std::max(0.0, std::min<double>(b, i + 1) - std::max<double>(a, i));
        weights->push_back(total > 0.0 ? static_cast<float>(overlap / total) : 1.0f);
      }
      tap.count = last - first + 1;
    } else {
      // Pixel centres are aligned, hence the two halves. Enlarging 2 to 4, the centres fall at
      // -0.25, 0.25, 0.75 and 1.25: the outer two take the edge input alone, and the second mixes
      // the inputs 0.75 to 0.25.
      const double center = (j + 0.5) / scale - 0.5;
      const double floor_center = std::floor(center);
      const double fraction = center - floor_center;
      int64_t i0 = static_cast<int64_t>(floor_center);
      if (i0 < 0) {
        tap.first = 0;
        tap.count = 1;
        weights->push_back(1.0f);
      } else if (i0 + 1 >= static_cast<int64_t>(inputs)) {
        tap.first = inputs - 1;
        tap.count = 1;
        weights->push_back(1.0f);
      } else {
        tap.first = static_cast<uint32_t>(i0);
        tap.count = 2;
        weights->push_back(static_cast<float>(1.0 - fraction));
        weights->push_back(static_cast<float>(fraction));
      }
    }
  }
}

bool RowScaler::Init(uint32_t source_width, uint32_t source_height,
                     BitmapBufferBase<int>* destination) {
  destination_ = destination;
  inputWidth_ = source_width;
  inputHeight_ = source_height;
  outputWidth_ = destination->width();
  outputHeight_ = destination->height();
  nextInput_ = 0;
  nextOutput_ = 0;
  if (!inputWidth_ || !inputHeight_ || !outputWidth_ || !outputHeight_ || !destination->pixels()) {
    return false;
  }
  copyRows_ = inputWidth_ == outputWidth_ && inputHeight_ == outputHeight_;
  if (copyRows_) return true;

  BuildTaps(inputWidth_, outputWidth_, &columns_, &columnWeights_);
  BuildTaps(inputHeight_, outputHeight_, &rows_, &rowWeights_);
  // The most output rows an input row can be open in at once.
  ringRows_ = 1;
  // open_end runs one past the last output row that starts no later than row j ends. It only moves
  // forward, so the scan is linear. For 5 to 2, row 1 starts at input 2, where row 0 ends, so two
  // ring rows are needed.
  uint32_t open_end = 0;
  for (uint32_t j = 0; j < outputHeight_; ++j) {
    const uint32_t last = rows_[j].first + rows_[j].count - 1;
    open_end = std::max(open_end, j + 1);
    while (open_end < outputHeight_ && rows_[open_end].first <= last) ++open_end;
    ringRows_ = std::max(ringRows_, open_end - j);
  }
  scaledRow_.assign(static_cast<size_t>(outputWidth_) * 4, 0.0f);
  accumulators_.assign(static_cast<size_t>(ringRows_) * outputWidth_ * 4, 0.0f);
  summed_.assign(ringRows_, 0);
  return true;
}

// Adding 0.5 before truncating rounds to nearest: 254.4 gives 254 and 254.6 gives 255. The clamp
// keeps the cast within a byte.
void RowScaler::EmitRow(uint32_t y, const float* row) {
  uint8_t* out = reinterpret_cast<uint8_t*>(destination_->row(y));
  for (size_t i = 0; i < static_cast<size_t>(outputWidth_) * 4; ++i) {
    const float v = row[i] + 0.5f;
    out[i] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v);
  }
}

void RowScaler::PushRow(const uint8_t* bgra) {
  if (nextInput_ >= inputHeight_) return;
  const uint32_t y = nextInput_++;
  if (copyRows_) {
    std::memcpy(destination_->row(y), bgra, static_cast<size_t>(inputWidth_) * 4);
    nextOutput_ = nextInput_;
    return;
  }
  // Across: each output sample from its inputs.
  for (uint32_t x = 0; x < outputWidth_; ++x) {
    const Taps& tap = columns_[x];
    const float* w = &columnWeights_[tap.weights];
    const uint8_t* in = bgra + static_cast<size_t>(tap.first) * 4;
    float b = 0, g = 0, r = 0, a = 0;
    for (uint32_t k = 0; k < tap.count; ++k, in += 4) {
      b += w[k] * in[0];
      g += w[k] * in[1];
      r += w[k] * in[2];
      a += w[k] * in[3];
    }
    float* out = &scaledRow_[static_cast<size_t>(x) * 4];
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
  }
  // Down: into every open output row this input row belongs to; rows whose
  // last input this is are written out (in order, as their ends never fall).
  const size_t row_floats = static_cast<size_t>(outputWidth_) * 4;
  // Starting at the first unwritten row and stopping at the first that begins after y visits just
  // the open rows.
  for (uint32_t j = nextOutput_; j < outputHeight_ && rows_[j].first <= y; ++j) {
    const Taps& tap = rows_[j];
    if (y >= tap.first + tap.count) continue;
    const float weight = rowWeights_[tap.weights + (y - tap.first)];
    // At most ringRows_ consecutive output rows are open at once, so the modulo never gives two of
    // them the same slot.
    float* acc = &accumulators_[(j % ringRows_) * row_floats];
    for (size_t i = 0; i < row_floats; ++i) acc[i] += weight * scaledRow_[i];
    summed_[j % ringRows_] = 1;
  }
  // Must follow the accumulation, as y may be the last input of rows that were just added to.
  EmitRowsEndingAt(y);
}

void RowScaler::PushClearRow() {
  if (nextInput_ >= inputHeight_) return;
  const uint32_t y = nextInput_++;
  if (copyRows_) {
    std::memset(destination_->row(y), 0, static_cast<size_t>(inputWidth_) * 4);
    nextOutput_ = nextInput_;
    return;
  }
  // Zeros add nothing to the open rows.
  EmitRowsEndingAt(y);
}

void RowScaler::EmitRowsEndingAt(uint32_t y) {
  const size_t row_floats = static_cast<size_t>(outputWidth_) * 4;
  // One input row can complete several output rows: enlarging 2 to 4, input 0 completes output 0
  // and input 1 completes outputs 1 to 3.
  while (nextOutput_ < outputHeight_ &&
         rows_[nextOutput_].first + rows_[nextOutput_].count - 1 <= y) {
    const uint32_t ring_row = nextOutput_ % ringRows_;
    if (summed_[ring_row]) {
      float* acc = &accumulators_[ring_row * row_floats];
      EmitRow(nextOutput_, acc);
      // The slot is next used by output row nextOutput_ + ringRows_, which adds onto whatever is
      // there, so it has to be zero again.
      std::fill(acc, acc + row_floats, 0.0f);
      summed_[ring_row] = 0;
    } else {
      // Only clear rows went in.
      std::memset(destination_->row(nextOutput_), 0, static_cast<size_t>(outputWidth_) * 4);
    }
    ++nextOutput_;
  }
}

void ScaleBitmapBuffer(BitmapBufferBase<int>* destination, const BitmapBufferBase<int>& source) {
  if (!destination->pixels() || !source.pixels() || destination->width() == 0 ||
      destination->height() == 0 || source.width() == 0 || source.height() == 0) {
    return;
  }
  RowScaler scaler;
  if (!scaler.Init(source.width(), source.height(), destination)) return;
  // No tap reaches past the last input, so pushing each source row once completes every output
  // row.
  for (uint32_t y = 0; y < source.height(); ++y) {
    scaler.PushRow(reinterpret_cast<const uint8_t*>(source.row(y)));
  }
}

}  // namespace tesselo
