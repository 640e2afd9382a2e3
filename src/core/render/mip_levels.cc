/*
 * Prepares reduced copies of a bitmap, picks which copy suits a given size on screen, and fills
 * buffers with repeatable noise. BuildMipLevels writes the copies and their count into a MipChain,
 * and ChooseMipLevel works from that count alone, without touching pixels. The noise fills share
 * one lazily made pattern, held until FreeNoisePattern.
 */
#include "core/render/mip_levels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/foundation/thread_check.h"
#include "core/render/image_size.h"
#include "core/render/row_scaler.h"

namespace tesselo {

namespace {

// A display-sized dithering texture repeats the pattern anyway; a 16384
// texture limit must not cost 256 MiB of noise.
constexpr size_t kMaxNoiseSide = 4096;

std::vector<uint8_t>* g_noise = nullptr;

// Walks the pattern row by row; calls emit(row, source bytes) per row.
template <typename Emit>
void WalkNoise(const uint8_t* pattern, size_t length, uint8_t* destination, int width, int height,
               int row_bytes, Emit emit) {
  // A row wider than the whole pattern could not be served even from offset 0, so nothing is
  // written then.
  if (pattern == nullptr || width <= 0 || height <= 0 || static_cast<size_t>(width) > length) {
    return;
  }
  size_t offset = 0;
  for (int y = 0; y < height; ++y) {
    // Each row needs one unbroken run of bytes. With length 16 and width 5, rows start at 0, 5 and
    // 10; the fourth would end at 20, so it starts at 0 again.
    if (offset + width > length) offset = 0;
    emit(destination, pattern + offset);
    offset += width;
    destination += row_bytes;
  }
}

}  // namespace

void BuildMipLevels(MipChain* chain, bool mipmaps, int power_of_two, bool fill) {
  const BitmapBufferPtr& level0 = chain->levels[0];
  if (!mipmaps || level0 == nullptr || level0->width() < 16 || level0->height() < 16) return;
  if (!fill) chain->levelsBuiltEmpty = true;
  const uint32_t w0 = level0->width();
  const uint32_t h0 = level0->height();
  const uint32_t aw0 = power_of_two == 1 ? NextPowerOfTwo(w0) : w0;
  const uint32_t ah0 = power_of_two == 1 ? NextPowerOfTwo(h0) : h0;
  uint32_t w = w0 / 2, h = h0 / 2, aw = aw0 / 2, ah = ah0 / 2;
  // Counted up only as levels are completed, so a failed allocation leaves just the finished ones
  // in use. A 16 x 16 image gives 8, 4, 2 and 1 pixel sides and a count of 3.
  chain->levelCount = 0;
  for (int k = 1; k <= MipChain::kMaxLevels; ++k) {
    auto buffer = std::make_shared<BitmapBufferBase<int>>(w, h, aw, ah);
    if (buffer->pixels() == nullptr) return;
    // Clears the padding too: with power_of_two 1, a width of 100 gives level 1 50 used pixels in
    // an allocated width of 64.
    std::memset(
        buffer->pixels(), 0,
        static_cast<size_t>(buffer->allocated_width()) * buffer->allocated_height() * sizeof(int));
    if (fill) ScaleBitmapBuffer(buffer.get(), *level0);
    chain->levels[k] = buffer;
    if (w == 1 && h == 1) return;
    if (w > 1) {
      w /= 2;
      aw /= 2;
    }
    if (h > 1) {
      h /= 2;
      ah /= 2;
    }
    chain->levelCount = k;
  }
}

int ChooseMipLevel(int level_count, bool levels_built_empty, const TSSize& screen, const TexQuad& q,
                   float* blend) {
  *blend = 0.0f;
  if (level_count < 1 || screen.w < FLT_EPSILON || screen.h < FLT_EPSILON) return 0;
  TSSize t{q.c[1].u - q.c[0].u, std::fabs(q.c[1].v - q.c[2].v)};
  int level = 0;
  float b = 0.0f;
  // Both axes must shrink, so an image squeezed on one axis only stays at level 0. For 100 x 100
  // texels on 40 x 40 pixels, t stops at 25 with level 2 and b = 2 - 40/25 = 0.4.
  while (screen.w < t.w && screen.h < t.h) {
    ++level;
    t.w /= 2;
    t.h /= 2;
    b = std::min(2.0f - screen.h / t.h, 2.0f - screen.w / t.w);
    if (level == level_count) break;
  }
  // The loop ends one level too small unless the chain ran out first; stepping back gives level 1
  // (50 texels) in that example, blended 0.4 toward level 2.
  if (level >= 1 && (screen.w >= t.w || screen.h >= t.h)) --level;
  if (level == MipChain::kMaxLevels || b < 0.0f) {
    b = 0.0f;
  } else {
    b = std::min(b, 1.0f);
  }
  // Holds the blend near the larger level for longer: 0.5 becomes 0.0625.
  if (levels_built_empty) b = b * b * b * b;
  *blend = b;
  return level;
}

const uint8_t* GetNoisePattern(size_t* length) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (g_noise == nullptr) {
    const size_t side = std::min(GetMaxTextureSize(), kMaxNoiseSide);
    g_noise = new std::vector<uint8_t>(side * side);
    uint32_t state = 0;
    for (uint8_t& byte : *g_noise) {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed start makes the bytes the same on
      // every run; the first is 54. The top byte is used because the low bits of such a generator
      // repeat after short periods.
      state = state * 196314165u + 907633515u;
      byte = static_cast<uint8_t>(state >> 24);
    }
  }
  *length = g_noise->size();
  return g_noise->data();
}

// Pointers handed out by GetNoisePattern dangle after this; the next request builds the pattern
// anew.
void FreeNoisePattern() {
  delete g_noise;
  g_noise = nullptr;
}

void FillNoiseRgbaFrom(const uint8_t* pattern, size_t length, uint8_t* destination, int width,
                       int height, int row_bytes) {
  WalkNoise(pattern, length, destination, width, height, row_bytes,
            [width](uint8_t* row, const uint8_t* source) {
              for (int x = 0; x < width; ++x) {
                const uint32_t v = source[x];
                const uint32_t pixel = 0xFF000000u | v << 16 | v << 8 | v;
                // memcpy lets rows start at any alignment.
                std::memcpy(row + 4 * x, &pixel, 4);
              }
            });
}

void FillNoiseLuminanceFrom(const uint8_t* pattern, size_t length, uint8_t* destination, int width,
                            int height, int row_bytes) {
  WalkNoise(pattern, length, destination, width, height, row_bytes,
            [width](uint8_t* row, const uint8_t* source) { std::memcpy(row, source, width); });
}

void FillNoiseRgba(uint8_t* destination, int width, int height, int row_bytes) {
  size_t length = 0;
  const uint8_t* pattern = GetNoisePattern(&length);
  FillNoiseRgbaFrom(pattern, length, destination, width, height, row_bytes);
}

void FillNoiseLuminance(uint8_t* destination, int width, int height, int row_bytes) {
  size_t length = 0;
  const uint8_t* pattern = GetNoisePattern(&length);
  FillNoiseLuminanceFrom(pattern, length, destination, width, height, row_bytes);
}

}  // namespace tesselo
