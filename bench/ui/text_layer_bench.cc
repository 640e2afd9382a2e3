// Typing 1,000 characters into a 5,000-character wrapped text in a text
// layer that shows 20 lines, each keystroke drawn (the gap edit, the lines
// broken again from the one before the edit, the 20 visible lines
// rasterised into their bitmaps and handed out as quads to a window that
// records them), at the end of the text and at its start. The baseline is
// FreeType alone loading, rendering and blitting every glyph of the same 20
// lines into zeroed buffers of the line bitmaps' size, once per keystroke;
// it is given the glyphs and pen positions for free.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "baseline.h"
#include "core/foundation/thread_queue.h"
#include "core/render/ft_font.h"
#include "core/render/layer_2d.h"
#include "core/ui/text_layer.h"
#include "freetype_text.h"
#include "render/fake_window.h"

namespace tesselo {
namespace {

constexpr int kTextLength = 5000;
constexpr int kKeystrokes = 1000;
constexpr int kVisibleLines = 20;
constexpr int kPixelSize = 14;
constexpr float kLayerWidth = 400;

FtFont* BenchFont() { return bench::DejaVuBenchFont(kPixelSize); }

// Words of 1 to 9 letters and a space between them.
const string16& Text() {
  static const string16 text = [] {
    string16 out;
    uint32_t seed = 2024;
    while (out.size() < static_cast<size_t>(kTextLength)) {
      seed = seed * 1103515245u + 12345u;
      const int length = 1 + static_cast<int>((seed >> 16) % 9);
      for (int i = 0; i < length; ++i) out += static_cast<char16>(u'a' + (seed >> (i + 3)) % 26);
      out += u' ';
    }
    out.resize(kTextLength);
    return out;
  }();
  return text;
}

// A recording window whose root holds one focused, editing, wrapped layer
// of 20 lines.
struct Scene {
  Scene() : layer(kPixelSize) {
    window.SetViewportSize({800, 600});
    window.SetRootLayer(&root);
    layer.SetFlags(TextLayer::kEditable, true);
    layer.SetWrapMode(TextLayer::kWrapWords);
    layer.SetFrame(
        TSRect{{0, 0}, {kLayerWidth, BenchFont()->GetLineHeight() * kVisibleLines + 0.5f}});
    root.AddChild(&layer);
    layer.Layout();
    layer.SetText(Text());
    window.SetFocusLayer(&layer);
  }
  ~Scene() { window.SetRootLayer(nullptr); }

  RecordingWindow window;
  Layer2D root;
  TextLayer layer;
};

void TypeAt(benchmark::State& state, bool at_start) {
  if (BenchFont()->face().face() == nullptr) {
    state.SkipWithError("no font");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    if (at_start) scene->layer.SetSelection(0, 0);
    scene->layer.Draw(&scene->window);
    state.ResumeTiming();
    for (int i = 0; i < kKeystrokes; ++i) {
      scene->layer.InsertChar(static_cast<char16>(u'a' + i % 26));
      scene->window.calls.clear();
      scene->layer.Draw(&scene->window);
    }
    state.PauseTiming();
    scene.reset();
    ThreadQueue::Main()->ProcessPending();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeystrokes);
}

void BM_TypeAtEnd(benchmark::State& state) { TypeAt(state, false); }
void BM_TypeAtStart(benchmark::State& state) { TypeAt(state, true); }

// The glyphs of the first 20 lines as the layer breaks them: glyph index
// and pen x per drawn character, per line.
struct Lines {
  int width = 0;
  int height = 0;
  std::vector<bench::PlacedGlyphs> glyphs;
};

Lines VisibleLines(FT_Face face) {
  Scene scene;
  FtFont* font = BenchFont();
  Lines lines;
  lines.width = static_cast<int>(kLayerWidth);
  lines.height = static_cast<int>(font->GetLineHeight());
  const string16& text = scene.layer.GetText();
  const std::vector<int>& starts = scene.layer.line_starts();
  for (int line = 0; line < kVisibleLines && line + 1 < static_cast<int>(starts.size()); ++line) {
    bench::PlacedGlyphs glyphs;
    bench::PlaceGlyphs(face, font, text, static_cast<size_t>(starts[static_cast<size_t>(line)]),
                       static_cast<size_t>(starts[static_cast<size_t>(line) + 1]), &glyphs);
    lines.glyphs.push_back(std::move(glyphs));
  }
  return lines;
}

void BM_FreeTypeLines(benchmark::State& state) {
  const bench::FreeTypeFace opened(bench::kDejaVuSansPath);
  const FT_Face face = opened.face();
  if (!face) {
    state.SkipWithError("no font");
    return;
  }
  FT_Set_Char_Size(face, kPixelSize * 64, kPixelSize * 64, 72, 72);
  BenchFont();
  const Lines lines = VisibleLines(face);
  const int ascender = static_cast<int>(face->size->metrics.ascender / 64);
  const int w = lines.width;
  const int h = lines.height;
  for (auto _ : state) {
    for (int key = 0; key < kKeystrokes; ++key) {
      for (const auto& line : lines.glyphs) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0u);
        for (const auto& [index, pen_x] : line) {
          bench::BlitFreeTypeGlyph(face, index, pen_x, ascender, pixels.data(), w, h);
        }
        benchmark::DoNotOptimize(pixels.data());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kKeystrokes);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("1000 keystrokes at the end of 5000 wrapped characters, 20 lines",
                                 BM_TypeAtEnd, "FreeType render+blit", BM_FreeTypeLines);
VISTRAMA_BENCHMARK_WITH_BASELINE(
    "1000 keystrokes at the start of 5000 wrapped characters, 20 lines", BM_TypeAtStart,
    "FreeType render+blit", BM_FreeTypeLines);

}  // namespace
}  // namespace tesselo
