// A small bar chart drawn as an image: one column per sample, lit from the
// bottom up to the sample's height, coloured by a ramp from a low colour at
// the bottom to a high colour at the top. The performance overlay shows the
// recent frame times with one.
#ifndef VISTRAMA_CORE_UI_PROFILE_PLOT_H_
#define VISTRAMA_CORE_UI_PROFILE_PLOT_H_

#include <cstdint>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"
#include "core/ui/image_layer.h"

namespace tesselo {

// Drawn one unit per texel: bounds {0, 0, columns, rows}. Mouse events pass
// through. Main thread only.
class ProfilePlot : public ImageLayer {
 public:
  // Rows span the values from low_value (bottom edge) to high_value (top
  // edge); a low value above the high one turns the chart upside down.
  ProfilePlot(unsigned columns, unsigned rows, const TSColor& low_colour,
              const TSColor& high_colour, float low_value, float high_value);
  ~ProfilePlot() override;

  // Redraws the bitmap from the samples; allocates nothing. The per-frame
  // layer update stays the base's.
  void Update();
  using ImageLayer::Update;

  // One value per column, column 0 leftmost; the owner writes them all
  // before each Update.
  std::vector<float>& samples() { return samples_; }
  unsigned columns() const { return columns_; }
  unsigned rows() const { return rows_; }
  // The value a sample must reach to light row r (0 is the top row).
  float RowThreshold(unsigned r) const {
    return highValue_ + (lowValue_ - highValue_) * rowStep_ * static_cast<float>(r);
  }
  const BitmapPtr& bitmap() const { return bitmap_; }

 private:
  BitmapPtr bitmap_;
  BitmapBufferPtr ramp_;
  std::vector<float> samples_;
  unsigned columns_;
  unsigned rows_;
  float rowStep_;
  float lowValue_;
  float highValue_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PROFILE_PLOT_H_
