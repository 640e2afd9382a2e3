// Resamples an image that arrives one row at a time, top to bottom, into a
// buffer of another size, keeping only the rows still being accumulated:
// decoders scale while they decode and never hold the full-size image.
// Area averaging along an axis that shrinks, linear interpolation along one
// that grows. Input rows are premultiplied B, G, R, A bytes.
#ifndef VISTRAMA_CORE_RENDER_ROW_SCALER_H_
#define VISTRAMA_CORE_RENDER_ROW_SCALER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/render/bitmap_buffer.h"

namespace tesselo {

class RowScaler {
 public:
  // Scales source_width x source_height into destination's width x height;
  // the destination must outlive the scaler. False for an empty side.
  bool Init(uint32_t source_width, uint32_t source_height, BitmapBufferBase<int>* destination);

  // The next source row, source_width pixels. Rows past the last are ignored.
  void PushRow(const uint8_t* bgra);
  // The next source row, all clear (zero): the same as PushRow of zeros, at
  // the cost of the output rows it completes only (a memset for those that
  // only clear rows went into).
  void PushClearRow();

  // Every destination row has been written.
  bool done() const { return nextOutput_ == outputHeight_; }
  uint32_t rows_pushed() const { return nextInput_; }

 private:
  // One output sample: `count` weights for the inputs from `first` on.
  struct Taps {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t weights = 0;  // Offset into the weight list.
  };
  static void BuildTaps(uint32_t inputs, uint32_t outputs, std::vector<Taps>* taps,
                        std::vector<float>* weights);
  void EmitRow(uint32_t y, const float* row);
  // Writes out the output rows whose last input is row y.
  void EmitRowsEndingAt(uint32_t y);

  BitmapBufferBase<int>* destination_ = nullptr;
  uint32_t inputWidth_ = 0;
  uint32_t inputHeight_ = 0;
  uint32_t outputWidth_ = 0;
  uint32_t outputHeight_ = 0;
  bool copyRows_ = false;  // Same size: rows are copied as they come.
  std::vector<Taps> columns_;
  std::vector<float> columnWeights_;
  std::vector<Taps> rows_;
  std::vector<float> rowWeights_;
  std::vector<float> scaledRow_;     // The current input row, scaled across.
  std::vector<float> accumulators_;  // Ring of open output rows.
  std::vector<uint8_t> summed_;      // Per ring row: a row other than a clear one went in.
  uint32_t ringRows_ = 0;
  uint32_t nextInput_ = 0;
  uint32_t nextOutput_ = 0;  // First output row not yet written.
};

// Draws `source` scaled into the whole of `destination` (its width and height)
// with area averaging when reducing and linear interpolation when enlarging
// (RowScaler). Does nothing when either buffer is empty.
void ScaleBitmapBuffer(BitmapBufferBase<int>* destination, const BitmapBufferBase<int>& source);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_ROW_SCALER_H_
