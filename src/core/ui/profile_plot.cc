/*
 * Draws a column chart by laying a prepared colour ramp over a bitmap and erasing the texels above
 * each sample. The constructor makes the bitmap and the ramp once. After that the owner writes the
 * samples and calls Update, which changes the bitmap in place.
 */
#include "core/ui/profile_plot.h"

#include "core/foundation/thread_check.h"

#include <algorithm>

namespace tesselo {

ProfilePlot::ProfilePlot(unsigned columns, unsigned rows, const TSColor& low_colour,
                         const TSColor& high_colour, float low_value, float high_value)
    : ImageLayer(UIPart()),
      samples_(columns, 0.0f),
      columns_(columns),
      rows_(rows),
      rowStep_(rows > 0 ? 1.0f / static_cast<float>(rows) : 0.0f),
      lowValue_(low_value),
      highValue_(high_value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize size{static_cast<float>(columns), static_cast<float>(rows)};
  bitmap_ = Bitmap::CreateBlank(size, Bitmap::kBitmapKeepPixels);
  ramp_ = CreateBitmapBuffer(columns, rows);
  if (ramp_ && ramp_->pixels() != nullptr) {
    for (unsigned r = 0; r < rows; ++r) {
      // With 4 rows t is 0, 0.25, 0.5 and 0.75: the top row has the pure high colour, the bottom
      // one stops a step short of the low colour.
      const float t = static_cast<float>(r) * rowStep_;
      const uint32_t colour = PackColor(high_colour.r + (low_colour.r - high_colour.r) * t,
                                        high_colour.g + (low_colour.g - high_colour.g) * t,
                                        high_colour.b + (low_colour.b - high_colour.b) * t,
                                        high_colour.a + (low_colour.a - high_colour.a) * t);
      int* row = ramp_->row(r);
      std::fill(row, row + columns, static_cast<int>(colour));
    }
  }
  SetImage(UIPart::FromBitmap(bitmap_));
}

ProfilePlot::~ProfilePlot() = default;

void ProfilePlot::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!bitmap_ || !ramp_ || ramp_->pixels() == nullptr) return;
  // The loop below only erases, so the full ramp has to come back first or a column could never
  // grow.
  bitmap_->UpdatePixels(ramp_);
  const BitmapBufferPtr pixels = bitmap_->GetLevelBuffer(0);
  if (!pixels || pixels->pixels() == nullptr) return;
  const unsigned columns = std::min<unsigned>(columns_, pixels->width());
  const unsigned rows = std::min<unsigned>(rows_, pixels->height());
  const size_t count = std::min<size_t>(columns, samples_.size());
  for (unsigned r = 0; r < rows; ++r) {
    const float threshold = RowThreshold(r);
    int* row = pixels->row(r);
    for (size_t c = 0; c < count; ++c) {
      // For values 0 to 40 over 4 rows the thresholds are 40, 30, 20 and 10: a sample of 25 loses
      // the top two rows.
      if (threshold > samples_[c]) row[c] = 0;
    }
  }
}

}  // namespace tesselo
