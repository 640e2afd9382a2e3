// What the text benchmarks share: their widget font, and the baseline's one
// step of FreeType alone drawing a glyph.
#ifndef VISTRAMA_BENCH_FREETYPE_TEXT_H_
#define VISTRAMA_BENCH_FREETYPE_TEXT_H_

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/ft_font.h"
#include "platform/linux/font_files_fontconfig.h"

namespace tesselo {
namespace bench {

constexpr char kDejaVuSansPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// DejaVu Sans as font ids 0 and 1 (installed on first use), at that size.
inline FtFont* DejaVuBenchFont(int pixel_size) {
  static FontFilesFontconfig* font_files = [] {
    auto* files = new FontFilesFontconfig;
    files->SetSystemFontFile(0, kDejaVuSansPath);
    files->SetSystemFontFile(1, kDejaVuSansPath);
    FontFiles::Install(files);
    return files;
  }();
  (void)font_files;
  return FtFont::Get(0, pixel_size, 0, kFtEncodingUnicode);
}

// A face opened with FreeType alone (its own library instance), closed at the
// end of the scope; `face()` is null when the file could not be opened.
class FreeTypeFace {
 public:
  explicit FreeTypeFace(const char* path) {
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return;
    }
    if (FT_New_Face(library_, path, 0, &face_) != 0) face_ = nullptr;
  }
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  FT_Face face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Glyph index and pen x of each drawn character.
using PlacedGlyphs = std::vector<std::pair<FT_UInt, int>>;

// The baseline's placement of text[begin, end) on one line: each character
// FreeType has a glyph for, at the pen x the widget font's advances (kerning
// with the next character of the range) give. Returns the pen's end.
inline float PlaceGlyphs(FT_Face face, FtFont* font, const string16& text, size_t begin, size_t end,
                         PlacedGlyphs* glyphs) {
  float pen = 0;
  for (size_t i = begin; i < end; ++i) {
    const FT_UInt index = FT_Get_Char_Index(face, text[i]);
    if (index != 0) glyphs->emplace_back(index, static_cast<int>(pen));
    pen += font->GetAdvance(text[i], i + 1 < end ? text[i + 1] : 0);
  }
  return pen;
}

// Loads and renders the glyph and blits its coverage as grey with alpha at
// pen x on the baseline `ascender` of a width x height buffer, clipped.
inline void BlitFreeTypeGlyph(FT_Face face, FT_UInt index, int pen_x, int ascender,
                              uint32_t* pixels, int width, int height) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& glyph = face->glyph->bitmap;
  const int left = pen_x + face->glyph->bitmap_left;
  const int top = ascender - face->glyph->bitmap_top;
  for (int y = std::max(0, -top); y < static_cast<int>(glyph.rows); ++y) {
    if (top + y >= height) break;
    const uint8_t* src = glyph.buffer + static_cast<ptrdiff_t>(y) * glyph.pitch;
    uint32_t* dst = pixels + static_cast<size_t>(top + y) * width;
    for (int x = std::max(0, -left); x < static_cast<int>(glyph.width); ++x) {
      if (left + x >= width) break;
      const uint32_t a = src[x];
      if (a) dst[left + x] = a << 24 | a << 16 | a << 8 | a;
    }
  }
}

}  // namespace bench
}  // namespace tesselo

#endif  // VISTRAMA_BENCH_FREETYPE_TEXT_H_
