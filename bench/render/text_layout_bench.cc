// Laying out 10,000 short strings into glyph runs from a warm glyph cache,
// against FreeType loading each glyph and summing its advance for the same
// strings (what a renderer without a glyph cache does per string).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "baseline.h"
#include "core/render/glyph_font.h"
#include "freetype_text.h"
#include "platform/linux/font_files_fontconfig.h"

namespace tesselo {
namespace {

// Feeds one fixed list of captions to two ways of measuring text. BM_LayoutWarm first lays the
// whole list out through CountGlyphs, which fills the cache and yields the glyph count, and only
// then starts timing. BM_FreeTypeAdvances resolves the same font spec to a file and walks each
// caption character by character, loading every glyph anew. Both report glyphs per second.
constexpr int kStrings = 10000;

// Captions of the kind a wall shows under its thumbnails.
const std::vector<std::string>& Strings() {
  static const std::vector<std::string> strings = [] {
    const char* const words[] = {"Photo",   "Sunset", "AVENUE", "caf\xC3\xA9",  "Wave",  "To",
                                 "Holiday", "2009",   "Beach",  "\xC3\x85land", "river", "Yard"};
    std::vector<std::string> out;
    // The word pair repeats after 144 strings and the number after 997. These share no factor, so
    // all 10,000 captions differ; string 14 is "AVENUE Sunset 14".
    for (int i = 0; i < kStrings; ++i) {
      out.push_back(std::string(words[i % 12]) + " " + words[(i / 12) % 12] + " " +
                    std::to_string(i % 997));
    }
    return out;
  }();
  return strings;
}

FontSpec BenchSpec() {
  FontSpec spec;
  spec.family = "DejaVu Sans";
  spec.size = 12;
  return spec;
}

size_t CountGlyphs(GlyphFont* font) {
  size_t glyphs = 0;
  GlyphRun run;
  for (const std::string& s : Strings()) {
    // Emptied for each string, so that the size added below counts this string alone.
    run.Clear();
    font->LayoutText(s, 0, s.size(), TSPoint{}, TSColor{1, 1, 1, 1}, false, false, nullptr, &run);
    glyphs += run.placements().size();
  }
  return glyphs;
}

void BM_LayoutWarm(benchmark::State& state) {
  FontFilesFontconfig font_files;
  FontFiles::ScopedInstall font_files_installed(&font_files);
  InitTextRenderer();
  GlyphFont* font = GlyphFont::Acquire(BenchSpec());
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  const size_t glyphs = CountGlyphs(font);  // warms the cache
  GlyphRun run;
  const TSColor white{1, 1, 1, 1};
  for (auto _ : state) {
    float y = 0;
    for (const std::string& s : Strings()) {
      run.Clear();
      const TSSize size =
          font->LayoutText(s, 0, s.size(), TSPoint{0, y}, white, false, false, nullptr, &run);
      benchmark::DoNotOptimize(size);
      y += 1;
    }
  }
  // Pairs with Acquire, and runs while the font files are still installed, since those locals are
  // destroyed only at return.
  font->Release();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs));
}

void BM_FreeTypeAdvances(benchmark::State& state) {
  std::string path;
  std::vector<uint8_t> bytes;
  FontFilesFontconfig().GetFontFilePath(BenchSpec(), &path, &bytes);
  const bench::FreeTypeFace opened(path.c_str());
  const FT_Face face = opened.face();
  if (!face) {
    state.SkipWithError("no font");
    return;
  }
  // Sizes are in 64ths of a point and the cast truncates: 166.4 * 12 = 1996.8 gives 1996, about
  // 31.2 points or 41.6 pixels at 96 dpi.
  const FT_F26Dot6 cs = static_cast<FT_F26Dot6>(166.4f * 12);
  FT_Set_Char_Size(face, cs, cs, 96, 96);
  size_t glyphs = 0;
  for (auto _ : state) {
    // Reset on each pass, so the total at the end covers one pass and can be multiplied by the
    // iterations.
    glyphs = 0;
    for (const std::string& s : Strings()) {
      FT_Pos pen = 0;
      const char* p = s.data();
      const char* end = p + s.size();
      while (p < end) {
        uint32_t c = 0;
        if (DecodeUtf8(&p, end, &c) != kUtf8Ok) break;
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) == 0) pen += face->glyph->advance.x;
        ++glyphs;
      }
      benchmark::DoNotOptimize(pen);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * glyphs));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("layout 10000 captions, warm glyph cache", BM_LayoutWarm,
                                 "FreeType load+advance", BM_FreeTypeAdvances);

}  // namespace
}  // namespace tesselo
