// The layout engine's text renderer: fonts whose glyphs are rasterised once
// into cells of shared texture pages with mip levels, and runs of glyph quads
// batched per page and colour.
//
// Units: layout units, y downwards in runs; a layout unit is four pixels of
// the FreeType face and two texels of a page's level 0. Glyph boxes count y
// upwards from the baseline.
//
// Threads: every font, face, page and glyph is process-wide and lives until
// exit, behind one reader-writer lock. A thread holds shared access from
// GlyphFont::Acquire to GlyphFont::Release and may lay out text in between;
// new fonts, glyphs and kerning pairs are added under exclusive access. A
// thread may hold several fonts acquired at once: its shared access is taken
// by its first Acquire and given up by its last Release.
#ifndef VISTRAMA_CORE_RENDER_GLYPH_FONT_H_
#define VISTRAMA_CORE_RENDER_GLYPH_FONT_H_

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/font_spec.h"
#include "core/render/geometry.h"
#include "core/render/quad.h"
#include "core/render/vertex_buffer.h"

namespace tesselo {

class GlyphFont;
class GlyphPage;
class VertexBuffer;
class Window;

// One rendered glyph in a page cell. Fixed once used.
struct GlyphCell {
  GlyphPage* page = nullptr;
  // Cell rectangle in level-0 texels.
  float x = 0, y = 0, w = 0, h = 0;
  // The glyph's area in level-0 texels, in the lower left of the cell: its
  // ink with `pad` of empty room on every side.
  TexQuad tex;
  // Layout units of room around the ink that its quads are drawn with.
  float pad = 0;
  bool used = false;
  uint32_t index = 0;  // FreeType glyph index
  float advance = 0;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A texture page of one font: about 400 cells, both sides within 1024 texels.
class GlyphPage {
 public:
  explicit GlyphPage(GlyphFont* font);

  // The first free cell, null when all are used (or the page has none).
  GlyphCell* FirstFreeCell();
  // Hands the dirty rectangle to the bitmap (every window uploads that part
  // when it next draws the page) and clears it. Main thread.
  void FlushDirty();

  GlyphFont* font() const { return font_; }
  int cell_count() const { return cellCount_; }
  const std::vector<GlyphCell>& cells() const { return cells_; }
  // Blank at first, with mip levels and kept pixels. Null only for a page
  // without cells (none fit, or the pixels could not be had).
  Bitmap* bitmap() const { return bitmap_.get(); }
  // The level-0 texels rendered since the last FlushDirty.
  TSRect dirty();
  void AddDirty(const TSRect& rect);

  // Cell layout for a font whose largest glyph is w x h layout units.
  struct Layout {
    int pitchX = 0, pitchY = 0, columns = 0, rows = 0, cellCount = 0;
    int cellW = 0, cellH = 0;
  };
  static Layout ComputeLayout(float max_glyph_width, float max_glyph_height);

 private:
  GlyphPage(GlyphFont* font, const Layout& layout);

  GlyphFont* font_;
  int cellCount_;
  std::vector<GlyphCell> cells_;
  BitmapPtr bitmap_;
  // Grown by the thread that renders a glyph, taken by the main thread.
  std::mutex dirtyLock_;
  TSRect dirty_;
};

struct GlyphPlacement {
  float x = 0;
  float y = 0;
  const GlyphCell* glyph = nullptr;
};

// 48 bytes: the screen rectangle (layout units, y down; the glyph's ink
// with its room), then the texture corners.
struct GlyphQuad {
  float x = 0, y = 0, w = 0, h = 0;
  TexQuad tex;
};
static_assert(sizeof(GlyphQuad) == 48, "glyph records are 48 bytes");

struct DecorationRect {
  TSColor colour;
  TSRect rect;
};

// The quads of one page in one colour.
class GlyphBatch {
 public:
  GlyphBatch(GlyphPage* page, const TSColor& colour) : page_(page), colour_(colour) {}

  // Draws at alpha 1 in the batch colour (the page carries the coverage).
  void Draw(Window* window);

  GlyphPage* page() const { return page_; }
  const TSColor& colour() const { return colour_; }
  void set_colour(const TSColor& colour) { colour_ = colour; }
  const std::vector<GlyphQuad>& quads() const { return quads_; }
  void AddQuad(const GlyphQuad& quad) { quads_.push_back(quad); }
  // Null until the first draw.
  VertexBuffer* vertex_buffer() const { return vertexBuffer_.get(); }

 private:
  GlyphPage* page_;
  TSColor colour_{1, 1, 1, 1};
  std::vector<GlyphQuad> quads_;
  std::unique_ptr<VertexBuffer> vertexBuffer_;
};

// One laid-out piece of text. Owned and used by one thread; main thread to
// draw.
class GlyphRun {
 public:
  GlyphRun() = default;
  ~GlyphRun() { Clear(); }
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;

  // position: the glyph box's top-left in layout units.
  void AddGlyph(const GlyphCell* glyph, const TSPoint& position, const TSColor& colour);
  void AddDecoration(const TSRect& rect, const TSColor& colour);
  // Batches in order, then decorations at 0.7 of their alpha. Main thread,
  // within the window's frame.
  void Draw(Window* window);
  // Same placements and decoration rectangles; colours are not compared.
  bool Equals(const GlyphRun& other) const;
  // Recolours the laid-out run: every glyph batch, then every decoration.
  void SetColours(const TSColor& glyphs, const TSColor& decorations);
  void Clear();

  const std::vector<GlyphPlacement>& placements() const { return placements_; }
  const std::vector<TSRect>& decorations() const { return decorations_; }
  const std::vector<GlyphBatch*>& batches() const { return batches_; }
  const std::vector<DecorationRect>& coloured_decorations() const { return coloured_; }

 private:
  std::vector<GlyphPlacement> placements_;
  std::vector<TSRect> decorations_;
  std::vector<GlyphBatch*> batches_;
  std::vector<DecorationRect> coloured_;
};

// One family, style and size.
class GlyphFont {
 public:
  // Finds or makes the font and returns it with shared access held; null
  // (and no access held) when it cannot be made. Any thread.
  static GlyphFont* Acquire(const FontSpec& spec);
  // Ends the access Acquire gave.
  void Release();

  // Lays out the UTF-8 bytes [begin, end) at origin (top-left of the line)
  // into run, or only measures with a null run. Returns {pen x after the last
  // glyph, line height}; invalid UTF-8 ends the layout. Caller holds the font
  // acquired.
  TSSize LayoutText(const std::string& text, size_t begin, size_t end, const TSPoint& origin,
                    const TSColor& colour, bool underline, bool strikethrough, float* descent_out,
                    GlyphRun* run);
  // The glyph of a code point, rendered on first use; null when neither the
  // family nor (with allow_fallback) a fallback family has it. Caller holds
  // the font acquired.
  GlyphCell* GetGlyph(uint32_t code_point, bool allow_fallback);
  // Horizontal kerning of two glyph indices in layout units, cached.
  float GetKerning(uint32_t left_index, uint32_t right_index);

  const FontSpec& spec() const { return spec_; }
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float line_height() const { return lineHeight_; }
  float max_glyph_width() const { return maxGlyphWidth_; }
  float max_glyph_height() const { return maxGlyphHeight_; }
  bool has_kerning() const { return hasKerning_; }
  float x_height() const { return xHeight_; }
  int ref_count() const { return refCount_.load(); }
  // Pages made so far, and kerning pairs cached (for tests; caller holds the
  // font acquired).
  size_t page_count() const { return pages_.size(); }
  size_t kerning_cache_size() const { return kerning_.size(); }
  GlyphPage* page(size_t i) const { return pages_[i]; }

 private:
  friend GlyphFont* CreateGlyphFontLocked(const FontSpec& spec);
  friend GlyphFont* FindOrCreateGlyphFont(const FontSpec& spec);
  GlyphFont(const FontSpec& spec, FT_Size size, FT_Face face);

  GlyphCell* FindGlyph(uint32_t code_point) const;
  // Exclusive access held.
  GlyphCell* CreateGlyphLocked(uint32_t code_point);
  GlyphCell* CreateGlyph(uint32_t code_point);
  GlyphCell* GetFallbackGlyph(uint32_t code_point);
  // Exclusive access held.
  void AddGlyphLocked(uint32_t code_point, GlyphCell* cell);

  FontSpec spec_;
  FT_Size size_;
  FT_Face face_;
  float ascender_ = 0, descender_ = 0;
  float ascent_ = 0, descent_ = 0, lineHeight_ = 0;
  float maxGlyphWidth_ = 0, maxGlyphHeight_ = 0;
  bool hasKerning_ = false;
  float xHeight_ = 0, yTop_ = 0, capTop_ = 0;
  std::atomic<int> refCount_{1};
  std::map<uint64_t, float> kerning_;
  std::unordered_map<uint32_t, GlyphCell*> glyphs_;
  // The ASCII entries of glyphs_ again, looked up without hashing.
  GlyphCell* asciiGlyphs_[128] = {};
  std::vector<GlyphPage*> pages_;
  // Set once a page came out without cells (the largest glyph does not fit
  // 1024 texels): no page is added after it.
  bool pagesWithoutCells_ = false;
};

// Sets up the renderer's FreeType library and the fallback families. Engine
// start-up calls it once; later calls do nothing. Any thread.
void InitTextRenderer();

// Results of DecodeUtf8.
enum Utf8Result {
  kUtf8Ok = 0,
  kUtf8Truncated = 1,
  kUtf8BadLead = 2,
  kUtf8BadContinuation = 3,
  kUtf8Overlong = 4,
  kUtf8BadValue = 5,
};

// Decodes one code point at *pos (before end). On kUtf8Ok stores it and moves
// *pos past the sequence; otherwise *pos stays at the lead byte.
int DecodeUtf8(const char** pos, const char* end, uint32_t* code_point);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GLYPH_FONT_H_
