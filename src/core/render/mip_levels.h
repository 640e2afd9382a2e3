// The chain of pre-scaled copies a bitmap is drawn from (level 0 the image,
// levels 1 to 4 halved again and again), the choice of level and blend for a
// size on screen, and the noise pattern of the dithering texture.
#ifndef VISTRAMA_CORE_RENDER_MIP_LEVELS_H_
#define VISTRAMA_CORE_RENDER_MIP_LEVELS_H_

#include <cstddef>
#include <cstdint>

#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"
#include "core/render/quad.h"

namespace tesselo {

// The level fields of a bitmap.
struct MipChain {
  static constexpr int kMaxLevels = 4;
  // Level 0 is the full-size image; 1 to 4 the reduced copies.
  BitmapBufferPtr levels[kMaxLevels + 1];
  // Reduced levels that exist and may be drawn (0 to 4).
  int levelCount = 0;
  // The reduced levels were once built without being filled (a bitmap the
  // program draws into); kept for life.
  bool levelsBuiltEmpty = false;
};

// (Re)builds levels 1 to 4 from level 0 when mipmaps is set and level 0 is at
// least 16 pixels on both sides; with power_of_two 1 the allocations are
// rounded up to powers of two. With fill each level is level 0 scaled down
// (every level from level 0), else it stays zero. A 1 x 1 level ends the
// chain and is not counted. Any thread that owns the chain.
void BuildMipLevels(MipChain* chain, bool mipmaps, int power_of_two, bool fill);

// The level to draw for a part of texture_quad (level-0 pixels) shown at
// screen_size pixels: the smallest level still larger than the screen on both
// axes, and in *blend how far the screen size lies toward the next smaller
// level (0 to 1; 0 at level 4). Level 0 and blend 0 without reduced levels or
// for an empty screen size. Raised to the fourth power for levels built empty.
int ChooseMipLevel(int level_count, bool levels_built_empty, const TSSize& screen_size,
                   const TexQuad& texture_quad, float* blend);

// The noise pattern: n x n bytes, n the maximum texture size when first asked
// (at most 4096), each the top byte of the next state of the generator
// state * 196314165 + 907633515 from state 0. Made on first use; main thread.
const uint8_t* GetNoisePattern(size_t* length);
void FreeNoisePattern();

// Fill width x height pixels row by row from the pattern: each row takes the
// next width bytes, starting again at offset 0 when a row would run past the
// end. RGBA writes opaque grey 0xFFvvvvvv pixels; luminance the bytes. The
// destination advances by row_bytes per row.
void FillNoiseRgba(uint8_t* destination, int width, int height, int row_bytes);
void FillNoiseLuminance(uint8_t* destination, int width, int height, int row_bytes);
// The same over a given pattern.
void FillNoiseRgbaFrom(const uint8_t* pattern, size_t length, uint8_t* destination, int width,
                       int height, int row_bytes);
void FillNoiseLuminanceFrom(const uint8_t* pattern, size_t length, uint8_t* destination, int width,
                            int height, int row_bytes);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_MIP_LEVELS_H_
