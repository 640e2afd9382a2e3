// Rendering 10,000 labels of 5 to 30 characters (Latin, and CJK that the
// face lacks and skips) into one-line text bitmaps from a warm glyph cache,
// against FreeType alone loading and rendering every glyph and blitting it
// at the same pen positions into a zeroed buffer of the same size. The
// baseline is given the label sizes and pen positions for free; the measured
// side lays the text out itself.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/foundation/thread_queue.h"
#include "core/render/bitmap.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "freetype_text.h"

namespace tesselo {
namespace {

constexpr int kLabels = 10000;
constexpr int kPixelSize = 14;

const std::vector<string16>& Labels() {
  static const std::vector<string16> labels = [] {
    const char16* const latin[] = {u"Photo", u"Sunset",  u"AVENUE", u"caf\u00E9", u"Wave",
                                   u"To",    u"Holiday", u"2009",   u"Beach",     u"river"};
    const char16* const cjk[] = {u"\u5199\u771F", u"\u6D77", u"\u65C5\u884C", u"\u6771\u4EAC"};
    std::vector<string16> out;
    uint32_t seed = 12345;
    for (int i = 0; i < kLabels; ++i) {
      seed = seed * 1103515245u + 12345u;
      const size_t length = 5 + (seed >> 16) % 26;
      string16 label;
      for (int w = 0; label.size() < length; ++w) {
        if (!label.empty()) label += u' ';
        label += (i % 4 == 3 && w % 2 == 0) ? cjk[(i + w) % 4] : latin[(i * 7 + w) % 10];
      }
      label.resize(length);
      out.push_back(label);
    }
    return out;
  }();
  return labels;
}

FtFont* BenchFont() { return bench::DejaVuBenchFont(kPixelSize); }

void BM_LineBitmaps(benchmark::State& state) {
  FtFont* font = BenchFont();
  const TSColor white{1, 1, 1, 1};
  size_t glyphs = 0;
  for (const string16& label : Labels()) {  // warms the glyph cache
    if (RenderTextLineBitmap(font, label, &white, 0)) glyphs += label.size();
  }
  if (glyphs == 0) {
    state.SkipWithError("no font");
    return;
  }
  for (auto _ : state) {
    for (const string16& label : Labels()) {
      BitmapPtr bitmap = RenderTextLineBitmap(font, label, &white, 0);
      benchmark::DoNotOptimize(bitmap.get());
      bitmap = nullptr;
      // Released bitmaps are deleted on the main thread, which this is.
      ThreadQueue::Main()->ProcessPending();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Labels().size()));
}

// Per label: the bitmap size and, per drawn character, its glyph index and
// pen x, as the measured side lays them out.
struct Layout {
  int width = 0;
  int height = 0;
  bench::PlacedGlyphs glyphs;
};

std::vector<Layout> Layouts(FT_Face face) {
  FtFont* font = BenchFont();
  std::vector<Layout> out;
  for (const string16& label : Labels()) {
    Layout layout;
    layout.height = static_cast<int>(font->GetLineHeight());
    layout.width =
        static_cast<int>(bench::PlaceGlyphs(face, font, label, 0, label.size(), &layout.glyphs));
    out.push_back(layout);
  }
  return out;
}

void BM_FreeTypeRenderBlit(benchmark::State& state) {
  const bench::FreeTypeFace opened(bench::kDejaVuSansPath);
  const FT_Face face = opened.face();
  if (!face) {
    state.SkipWithError("no font");
    return;
  }
  FT_Set_Char_Size(face, kPixelSize * 64, kPixelSize * 64, 72, 72);
  const std::vector<Layout> layouts = Layouts(face);
  const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
  for (auto _ : state) {
    for (const Layout& layout : layouts) {
      if (layout.width <= 0) continue;
      std::vector<uint32_t> pixels(static_cast<size_t>(layout.width) * layout.height, 0u);
      for (const auto& [index, pen_x] : layout.glyphs) {
        bench::BlitFreeTypeGlyph(face, index, pen_x, ascender, pixels.data(), layout.width,
                                 layout.height);
      }
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * layouts.size()));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("10000 labels as line bitmaps, warm glyph cache", BM_LineBitmaps,
                                 "FreeType render+blit", BM_FreeTypeRenderBlit);

}  // namespace
}  // namespace tesselo
