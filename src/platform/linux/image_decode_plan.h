// What every codec of the Linux image decoder shares: the size caps, the plan
// of the output (pixel aspect, orientation, reduction to fit, output cap), the
// output buffers with the row scaler that fills them, and the composition of
// a first frame on its canvas (GIF, animated WebP).
//
// Encoded bytes are hostile: each codec reads its header, checks the declared
// size with CheckSourceSize before anything of that size exists, plans, and
// then decodes straight to the planned size.
#ifndef VISTRAMA_PLATFORM_LINUX_IMAGE_DECODE_PLAN_H_
#define VISTRAMA_PLATFORM_LINUX_IMAGE_DECODE_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"
#include "core/render/row_scaler.h"

namespace tesselo {

// Longest side any format may declare.
inline constexpr uint32_t kMaxImageSide = 65535;
// Most pixels a decoded source may have when it is read in row order.
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 27;
// Most pixels when the whole source must be held at once (interlaced PNG and
// GIF, lossless WebP, progressive JPEG).
inline constexpr uint64_t kMaxBufferedPixels = uint64_t{1} << 25;
// Most pixels of an output buffer; larger outputs are reduced to fit.
inline constexpr uint64_t kMaxOutputPixels = uint64_t{1} << 26;
// Largest ratio of horizontal to vertical resolution (or back) honoured as
// a pixel aspect; beyond it pixels are taken as square.
inline constexpr double kMaxPixelAspect = 8.0;

// Both sides non-zero and within kMaxImageSide, and at most max_pixels.
bool CheckSourceSize(uint64_t width, uint64_t height, uint64_t max_pixels);

// An EXIF orientation brought into 1..8.
int ClampOrientation(int orientation);

// Premultiplies B, G, R by A in a row of B, G, R, A bytes.
void PremultiplyRow(uint8_t* bgra, uint32_t width);

// The decoded output and how the source maps onto it.
struct DecodePlan {
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  int orientation = 1;
  uint32_t scaled_width = 0;  // Before orientation.
  uint32_t scaled_height = 0;
  uint32_t output_width = 0;  // After orientation.
  uint32_t output_height = 0;
  TSSize image_size;  // Oriented and aspect-corrected, before reduction.
};

// The output of one decode: its plan, the output buffer, the scaled image
// before it is turned upright (when the orientation is not 1), and the row
// scaler that fills that image.
class DecodeOutput {
 public:
  // Plans a width x height source: aspect from the resolution (dots per
  // unit, either way round; 0 when unknown), orientation, reduction to fit
  // max_size (never enlarged), then the output cap.
  void Plan(uint32_t width, uint32_t height, int orientation, double dpi_x, double dpi_y,
            const TSSize* max_size);
  const DecodePlan& plan() const { return plan_; }

  // Makes the buffers of the plan. False when they cannot be had.
  bool Begin();
  // Begin, and a row scaler from row_width x row_count rows (the codec's
  // rows, which may already be reduced) to the scaled image.
  bool BeginRows(uint32_t row_width, uint32_t row_count);
  // The image the codec fills, scaled but not yet turned.
  BitmapBufferBase<int>* scaled() { return scaled_ ? scaled_.get() : output_.get(); }

  // The next row of B, G, R, A bytes for the row scaler.
  void PushRow(const uint8_t* bgra) { scaler_.PushRow(bgra); }
  // The next row, all clear.
  void PushClearRow() { scaler_.PushClearRow(); }
  // Every scaled row has been written.
  bool rows_done() const { return scaler_.done(); }

  // The upright output. *image_size, when given, receives the plan's image
  // size.
  BitmapBufferPtr Finish(TSSize* image_size);

 private:
  DecodePlan plan_;
  BitmapBufferPtr output_;
  std::unique_ptr<BitmapBufferBase<int>> scaled_;
  RowScaler scaler_;
};

// A first frame placed on its canvas (the canvas's size is checked by the
// caller). Writes the visible part of frame row `frame_y`, `count` pixels
// (uint32 ARGB, that is B, G, R, A in memory), to `out`; false ends the
// decode as failed. Called once for every frame row inside the canvas, in
// order, even when none of its pixels are visible.
using FrameRowWriter = std::function<bool(uint64_t frame_y, uint32_t* out, uint64_t count)>;

struct FrameOnCanvas {
  uint64_t canvas_width = 0;
  uint64_t canvas_height = 0;
  uint64_t left = 0;
  uint64_t top = 0;
  uint64_t frameWidth = 0;
  uint64_t frameHeight = 0;
};

// Decodes a frame on an otherwise clear canvas, row by row through the row
// scaler, to fit max_size. Null when a row fails or the output cannot be
// made.
BitmapBufferPtr DecodeFrameOnCanvas(const FrameOnCanvas& frame, const FrameRowWriter& write_row,
                                    const TSSize* max_size, TSSize* image_size);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_IMAGE_DECODE_PLAN_H_
