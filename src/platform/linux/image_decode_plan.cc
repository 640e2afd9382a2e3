/*
 * Turns a source's size, resolution and orientation into exact buffer sizes, then owns those
 * buffers while a codec fills them. A decode calls Plan, then Begin or BeginRows, writes the image
 * returned by scaled() directly or by pushing rows, and ends with Finish. Sizes before orientation
 * belong to the scaled image and sizes after it to the output; the two share one buffer when the
 * orientation is 1. DecodeFrameOnCanvas runs this whole sequence for a frame that covers only part
 * of its canvas.
 */
#include "platform/linux/image_decode_plan.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tesselo {
namespace {

// Orientations 5 to 8 exchange width and height; the value must already be clamped to 1..8.
bool SwapsAxes(int orientation) { return orientation >= 5; }

// dst(x, y) from the stored image for each EXIF orientation.
void Orient(const BitmapBufferBase<int>& src, int orientation, BitmapBufferBase<int>* dst) {
  // For orientations 5 to 8 dst is as wide as src is high, which keeps u and v inside src. With
  // orientation 6, output pixel (0, 0) reads stored pixel (0, sh - 1), the bottom left corner.
  const uint32_t sw = src.width();
  const uint32_t sh = src.height();
  for (uint32_t y = 0; y < dst->height(); ++y) {
    int* out = dst->row(y);
    for (uint32_t x = 0; x < dst->width(); ++x) {
      uint32_t u = x, v = y;
      switch (orientation) {
        case 2:
          u = sw - 1 - x;
          break;
        case 3:
          u = sw - 1 - x;
          v = sh - 1 - y;
          break;
        case 4:
          v = sh - 1 - y;
          break;
        case 5:
          u = y;
          v = x;
          break;
        case 6:
          u = y;
          v = sh - 1 - x;
          break;
        case 7:
          u = sw - 1 - y;
          v = sh - 1 - x;
          break;
        case 8:
          u = sw - 1 - y;
          v = x;
          break;
        default:
          break;
      }
      out[x] = src.row(v)[u];
    }
  }
}

}  // namespace

// The sides are tested before the product, so the multiplication cannot overflow: 65535 x 65535
// still fits in 64 bits.
bool CheckSourceSize(uint64_t width, uint64_t height, uint64_t max_pixels) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= max_pixels;
}

int ClampOrientation(int orientation) { return std::clamp(orientation, 1, 8); }

// Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 0 clears
// the colour.
void PremultiplyRow(uint8_t* bgra, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, bgra += 4) {
    const uint32_t a = bgra[3];
    if (a == 255) continue;
    bgra[0] = static_cast<uint8_t>((bgra[0] * a + 127) / 255);
    bgra[1] = static_cast<uint8_t>((bgra[1] * a + 127) / 255);
    bgra[2] = static_cast<uint8_t>((bgra[2] * a + 127) / 255);
  }
}

// Neither side may be zero, since the reduction divides by them.
void DecodeOutput::Plan(uint32_t width, uint32_t height, int orientation, double dpi_x,
                        double dpi_y, const TSSize* max_size) {
  DecodePlan* plan = &plan_;
  // Written as a negated comparison so that NaN also falls back to 72.
  if (!(dpi_x > 0)) dpi_x = 72.0;
  if (!(dpi_y > 0)) dpi_y = 72.0;
  // A resolution more lopsided than this is taken for a bad header.
  if (dpi_x > dpi_y * kMaxPixelAspect || dpi_y > dpi_x * kMaxPixelAspect) dpi_x = dpi_y = 72.0;
  // Only the axis with the lower resolution is stretched: 100 x 100 at 72 by 144 dpi becomes 200 x
  // 100.
  const double sx = dpi_x < dpi_y ? dpi_y / dpi_x : 1.0;
  const double sy = dpi_y < dpi_x ? dpi_x / dpi_y : 1.0;
  plan->sourceWidth = width;
  plan->sourceHeight = height;
  plan->orientation = ClampOrientation(orientation);
  double w = width * sx;
  double h = height * sy;
  // Swapped before the fit because max_size bounds the upright image. A 4096 x 2048 source with
  // orientation 6 and a 256 x 256 box gives an output of 128 x 256 and a scaled image of 256 x
  // 128.
  if (SwapsAxes(plan->orientation)) std::swap(w, h);
  plan->image_size = TSSize{static_cast<float>(w), static_cast<float>(h)};
  if (max_size) {
    const double s = std::min(max_size->w / w, max_size->h / h);
    if (s < 1.0) {
      w *= std::max(s, 0.0);
      h *= std::max(s, 0.0);
    }
  }
  if (w * h > static_cast<double>(kMaxOutputPixels)) {
    const double s = std::sqrt(static_cast<double>(kMaxOutputPixels) / (w * h));
    w *= s;
    h *= s;
  }
  // At least one pixel a side, so a very long thin image still shows, and
  // never more pixels than the cap.
  const double most = static_cast<double>(kMaxOutputPixels);
  plan->output_height = static_cast<uint32_t>(std::clamp(std::trunc(h), 1.0, most));
  plan->output_width =
      static_cast<uint32_t>(std::clamp(std::trunc(w), 1.0, std::floor(most / plan->output_height)));
  plan->scaled_width = plan->output_width;
  plan->scaled_height = plan->output_height;
  if (SwapsAxes(plan->orientation)) std::swap(plan->scaled_width, plan->scaled_height);
}

bool DecodeOutput::Begin() {
  output_ = std::make_shared<BitmapBufferBase<int>>(plan_.output_width, plan_.output_height);
  if (!output_->pixels()) return false;
  if (plan_.orientation != 1) {
    scaled_ = std::make_unique<BitmapBufferBase<int>>(plan_.scaled_width, plan_.scaled_height);
    if (!scaled_->pixels()) return false;
  }
  return true;
}

// Begin has to run first, because scaled() has no buffer to return until then.
bool DecodeOutput::BeginRows(uint32_t row_width, uint32_t row_count) {
  return Begin() && scaler_.Init(row_width, row_count, scaled());
}

// Does not check that the rows are complete; a caller that pushes rows asks rows_done() first.
BitmapBufferPtr DecodeOutput::Finish(TSSize* image_size) {
  if (image_size) *image_size = plan_.image_size;
  if (scaled_) Orient(*scaled_, plan_.orientation, output_.get());
  return output_;
}

BitmapBufferPtr DecodeFrameOnCanvas(const FrameOnCanvas& frame, const FrameRowWriter& write_row,
                                    const TSSize* max_size, TSSize* image_size) {
  DecodeOutput output;
  output.Plan(static_cast<uint32_t>(frame.canvas_width), static_cast<uint32_t>(frame.canvas_height),
              1, 0, 0, max_size);
  if (!output.BeginRows(output.plan().sourceWidth, output.plan().sourceHeight)) return nullptr;
  // A canvas 100 wide with a frame 50 wide at left 80 shows 20 pixels. A frame wholly to the right
  // shows none, and its rows are still handed to write_row.
  const uint64_t visible = frame.left < frame.canvas_width
                               ? std::min(frame.frameWidth, frame.canvas_width - frame.left)
                               : 0;
  // Rows off the frame cost only the output rows they complete: a few bytes
  // may declare a canvas of 2^27 pixels around a one-pixel frame.
  std::vector<uint32_t> row(frame.canvas_width);
  for (uint64_t y = 0; y < frame.canvas_height; ++y) {
    if (y < frame.top || y >= frame.top + frame.frameHeight) {
      output.PushClearRow();
      continue;
    }
    // The writer fills only the visible part, so the previous row's pixels are cleared first.
    std::fill(row.begin(), row.end(), 0u);
    if (!write_row(y - frame.top, row.data() + std::min(frame.left, frame.canvas_width), visible)) {
      return nullptr;
    }
    output.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
  }
  if (!output.rows_done()) return nullptr;
  return output.Finish(image_size);
}

}  // namespace tesselo
