/*
 * Exercises text layout from font lookup to drawing: the page grid, UTF-8 decoding, face metrics,
 * glyph rendering into page bitmaps, kerning, fallback families and runs. Acquired takes a
 * reference to a shared GlyphFont, LayoutText turns text into placements, batches and decorations
 * in a GlyphRun, and Draw replays the run on a recording window. Fonts outlive their references,
 * so cached glyphs and kerning pairs carry over from one test to the next. Tests that need
 * uncached glyphs therefore use a size of their own. The last two tests cover threads that share
 * fonts.
 */
#include "core/render/glyph_font.h"

#include <gtest/gtest.h>

#include FT_BBOX_H

#include <climits>
#include <cmath>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/render/font_files.h"
#include "core/render/render_resource.h"
#include "platform/linux/font_files_fontconfig.h"
#include "render/fake_window.h"
#include "render/test_fonts.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

FontSpec Spec(const char* family, float size, bool bold = false) {
  FontSpec s;
  s.family = family;
  s.size = size;
  s.bold = bold;
  return s;
}

// Acquires a font for one test and releases it at the end.
class Acquired {
 public:
  // The font may be null when Acquire fails. Tests that expect that possibility check get() first,
  // since operator-> doesn't.
  explicit Acquired(const FontSpec& spec) : font_(GlyphFont::Acquire(spec)) {}
  ~Acquired() {
    if (font_) font_->Release();
  }
  GlyphFont* operator->() const { return font_; }
  GlyphFont* get() const { return font_; }

 private:
  // One counted reference, given back with Release and not deleted: the font itself stays alive
  // for later users.
  GlyphFont* font_;
};

class GlyphFontTest : public ::testing::Test {
 protected:
  void SetUp() override { InitTextRenderer(); }

  // Lays out from x = 0. LayoutText returns the x it reached, origin included, so only with this
  // origin is the result the plain width of the text.
  static float Width(GlyphFont* font, const std::string& text, GlyphRun* run = nullptr) {
    float descent = 0;
    return font
        ->LayoutText(text, 0, text.size(), TSPoint{0, 0}, TSColor{1, 1, 1, 1}, false, false,
                     &descent, run)
        .w;
  }

  static int UsedCells(GlyphFont* font) {
    int n = 0;
    for (size_t i = 0; i < font->page_count(); ++i) {
      for (const GlyphCell& c : font->page(i)->cells()) n += c.used;
    }
    return n;
  }

  // Declared before the installer that keeps its address, so it is built first and destroyed last.
  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall fontFilesInstalled_{&fontFiles_};
};

TEST(GlyphPageLayoutTest, PitchColumnsAndRows) {
  struct Case {
    float w, h;
    // Two texels make a unit, so a pitch is twice the padded cell side. For 10 by 10 the side
    // becomes 16 and the pitch 32; 1024 / 32 would allow 32 rows, but 13 rows of 32 already pass
    // 400 cells. For a width of 600 the pitch of 1216 exceeds the page, so there are no columns at
    // all.
    int pitchX, pitchY, columns, rows, cells;
  } cases[] = {
      // ceil 30 -> 32 -> 64; ceil 41 -> 48 -> 96; 16 columns, 10 rows fit.
      {29.3f, 40.1f, 64, 96, 16, 10, 160},
      // A multiple of 16 gains a full 16.
      {32.0f, 16.0f, 96, 64, 10, 16, 160},
      // Small cells: the row count stops near 400 cells.
      {10.0f, 10.0f, 32, 32, 32, 13, 416},
      {500.0f, 100.0f, 1024, 224, 1, 4, 4},
      // No column fits 1024 texels: no cells.
      {600.0f, 20.0f, 1216, 64, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const GlyphPage::Layout l = GlyphPage::ComputeLayout(c.w, c.h);
    EXPECT_EQ(l.pitchX, c.pitchX);
    EXPECT_EQ(l.pitchY, c.pitchY);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.cellCount, c.cells);
    EXPECT_LE(l.pitchX * l.columns, 1024);
    EXPECT_LE(l.pitchY * l.rows, 1024);
  }
}

TEST(Utf8DecodeTest, ResultsAndPositions) {
  struct Case {
    const char* what;
    // The first byte gives the length and the top bits: C3 A9 is 3 * 64 + 0x29 = 0xE9. The
    // overlong rows spell small values with too many bytes, such as 0x7F as C1 BF; ED A0 80 would
    // be the surrogate D800 and F4 90 80 80 would be 110000.
    std::string bytes;
    int result;
    uint32_t value;
    size_t consumed;
  } cases[] = {
      {"ascii", "A", kUtf8Ok, 'A', 1},
      {"two bytes", "\xC3\xA9", kUtf8Ok, 0xE9, 2},
      {"three bytes", "\xE1\xBA\xAA", kUtf8Ok, 0x1EAA, 3},
      {"four bytes", "\xF0\x9F\x98\x80", kUtf8Ok, 0x1F600, 4},
      {"truncated", "\xE1\xBA", kUtf8Truncated, 0, 0},
      {"bad lead", "\xFF", kUtf8BadLead, 0, 0},
      {"lone continuation", "\x80", kUtf8BadLead, 0, 0},
      {"bad continuation", "\xC3\x41", kUtf8BadContinuation, 0, 0},
      {"overlong two", "\xC1\xBF", kUtf8Overlong, 0, 0},
      {"overlong three", "\xE0\x9F\xBF", kUtf8Overlong, 0, 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", kUtf8Overlong, 0, 0},
      {"surrogate", "\xED\xA0\x80", kUtf8BadValue, 0, 0},
      {"FFFE", "\xEF\xBF\xBE", kUtf8BadValue, 0, 0},
      {"above 10FFFF", "\xF4\x90\x80\x80", kUtf8BadValue, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* pos = c.bytes.data();
    uint32_t value = 0;
    EXPECT_EQ(DecodeUtf8(&pos, c.bytes.data() + c.bytes.size(), &value), c.result);
    EXPECT_EQ(value, c.value);
    // A refused sequence moves neither the position nor the value, so the caller can still see
    // where the bad bytes start.
    EXPECT_EQ(static_cast<size_t>(pos - c.bytes.data()), c.consumed);
  }
}

TEST_F(GlyphFontTest, MetricsComeFromTheFaceAtFourPixelsAUnit) {
  Acquired font(Spec("DejaVu Sans", 12));
  ASSERT_TRUE(font.get());
  // Independently: the face at 166.4 * 12 in 26.6 at 96 dpi.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, test_fonts::DejaVu("DejaVuSans.ttf").c_str(), 0, &face), 0);
  // 166.4 * 12 = 1996.8, and the cast cuts it to 1996. The size has to be truncated the same way
  // here, or the metrics could differ from the font's.
  const FT_F26Dot6 cs = static_cast<FT_F26Dot6>(166.4f * 12);
  ASSERT_EQ(FT_Set_Char_Size(face, cs, cs, 96, 96), 0);
  const FT_Size_Metrics& m = face->size->metrics;
  // FreeType's 26.6 numbers hold 64 steps to a pixel, and four pixels make a unit, hence the
  // division by 256. The descender is negative in FreeType and positive in the font.
  EXPECT_FLOAT_EQ(font->ascender(), m.ascender / 256.0f);
  EXPECT_FLOAT_EQ(font->descender(), -m.descender / 256.0f);
  const float upem = face->units_per_EM;
  // The face's bounding box is in font design units, so it is divided by the units per em and
  // scaled by the pixels per em, then by four pixels to a unit.
  EXPECT_FLOAT_EQ(font->max_glyph_width(),
                  m.x_ppem / 4.0f * ((face->bbox.xMax - face->bbox.xMin) / upem));
  EXPECT_FLOAT_EQ(font->max_glyph_height(),
                  m.y_ppem / 4.0f * ((face->bbox.yMax - face->bbox.yMin) / upem));
  // Returns the highest and lowest point of a character's outline in layout units.
  // FT_LOAD_NO_BITMAP makes sure there is an outline to measure, even where the face has embedded
  // bitmaps.
  auto top_and_bottom = [&](uint32_t c) {
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_BITMAP), 0);
    FT_BBox box;
    FT_Outline_Get_BBox(&face->glyph->outline, &box);
    return std::make_pair(box.yMax / 256.0f, box.yMin / 256.0f);
  };
  // The line's ascent is measured on U+1EAA, a capital A with two stacked accents, and not taken
  // from the face's ascender. The descent comes from y and the x height from x.
  EXPECT_NEAR(font->ascent(), top_and_bottom(0x1EAA).first, 0.02);
  EXPECT_NEAR(font->descent(), -top_and_bottom('y').second, 0.02);
  EXPECT_NEAR(font->x_height(), top_and_bottom('x').first, 0.02);
  EXPECT_FLOAT_EQ(font->line_height(), font->ascent() + font->descent());
  EXPECT_TRUE(font->has_kerning());
  // The face goes first, because closing the library also destroys the faces still open in it. The
  // lambda above uses the face and must not be called after this.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // The page: cells at the pitch, the bitmap within 1024 and with 4 levels.
  ASSERT_EQ(font->page_count(), 1u);
  GlyphPage* page = font->page(0);
  const GlyphPage::Layout l =
      GlyphPage::ComputeLayout(font->max_glyph_width(), font->max_glyph_height());
  EXPECT_EQ(page->cell_count(), l.cellCount);
  Bitmap* bitmap = page->bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->flags(), Bitmap::kBitmapMipmaps | Bitmap::kBitmapKeepPixels);
  EXPECT_EQ(bitmap->state(), Bitmap::kStateLoaded);
  EXPECT_EQ(bitmap->size().w, l.pitchX * l.columns);
  EXPECT_EQ(bitmap->size().h, l.pitchY * l.rows);
  // The count leaves out the full-size level, so valid indexes run from 0 to 4 and level 4 is 2^4
  // = 16 times narrower.
  EXPECT_EQ(bitmap->level_count(), 4);
  EXPECT_EQ(bitmap->GetLevelBuffer(4)->width(), bitmap->GetLevelBuffer(0)->width() / 16);
  // Cells run along a row before going down: index 1 is one pitch to the right, and index
  // l.columns starts the second row. A cell's own width is cellW and not the pitch.
  const GlyphCell& second = page->cells()[1];
  EXPECT_EQ(second.x, l.pitchX);
  EXPECT_EQ(second.y, 0);
  EXPECT_EQ(second.w, l.cellW);
  EXPECT_EQ(page->cells()[l.columns].y, l.pitchY);
}

TEST_F(GlyphFontTest, GlyphsAreWhitePremultipliedCoverageOnEveryLevel) {
  Acquired font(Spec("DejaVu Sans", 14));
  GlyphCell* cell = font->GetGlyph('H', false);
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->used);
  Bitmap* bitmap = cell->page->bitmap();
  for (int k = 0; k <= bitmap->level_count(); ++k) {
    SCOPED_TRACE(k);
    // 2^-k maps full-size texel positions to level k; at k = 3 it is 0.125, so texel 64 becomes 8.
    const float s = std::ldexp(1.0f, -k);
    const BitmapBufferPtr level = bitmap->GetLevelBuffer(k);
    int ink = 0;
    for (int y = int(s * cell->y); y < int(s * (cell->y + cell->h)); ++y) {
      for (int x = int(s * cell->x); x < int(s * (cell->x + cell->w)); ++x) {
        const uint32_t p = static_cast<uint32_t>(level->row(y)[x]);
        ink += p != 0;
        // White premultiplied by coverage has the same value in all four bytes: alpha 0x80 gives
        // 0x80808080.
        EXPECT_EQ(p, (p >> 24) * 0x01010101u);
      }
    }
    EXPECT_GT(ink, 0);
  }
  // The texture corners cover the glyph box at two texels a unit with its
  // room on every side, in the lower left of the cell.
  EXPECT_EQ(cell->pad, 4.0f);
  // Corner 0 is the lower left and corner 2 the upper right. Bitmap rows run downwards, so the
  // bottom edge has the larger v and the height is subtracted from it.
  EXPECT_FLOAT_EQ(cell->tex.c[0].u, cell->x);
  EXPECT_FLOAT_EQ(cell->tex.c[0].v, cell->y + cell->h);
  EXPECT_FLOAT_EQ(cell->tex.c[2].u, cell->x + 2 * (cell->xMax - cell->xMin + 2 * cell->pad));
  EXPECT_FLOAT_EQ(cell->tex.c[2].v,
                  cell->y + cell->h - 2 * (cell->yMax - cell->yMin + 2 * cell->pad));
}

// The room around the ink is empty on every level, and each level's ink
// sits where the texture corners, scaled to that level, say: nothing below
// the row that holds the ink's bottom edge nor left of the column that holds
// its left edge; a glyph with square corners reaches both.
TEST_F(GlyphFontTest, EveryLevelHoldsTheInkWhereItsCornersSay) {
  Acquired font(Spec("DejaVu Sans", 13.5f));
  const struct {
    char c;
    bool square;
  } kCases[] = {{'H', true}, {'_', true}, {'g', false}, {'j', false}};
  for (const auto& [c, square] : kCases) {
    SCOPED_TRACE(std::string(1, c));
    GlyphCell* cell = font->GetGlyph(static_cast<uint8_t>(c), false);
    ASSERT_TRUE(cell);
    ASSERT_GT(cell->pad, 0.0f);
    Bitmap* bitmap = cell->page->bitmap();
    // The pad is in layout units and the corners are in texels, two to a unit. Moving the corners
    // inwards by it gives the edges of the ink itself.
    const float pad_texels = 2 * cell->pad;
    const float ink_left = cell->tex.c[0].u + pad_texels;
    const float ink_bottom = cell->tex.c[0].v - pad_texels;
    for (int k = 0; k <= bitmap->level_count(); ++k) {
      SCOPED_TRACE(k);
      const float s = std::ldexp(1.0f, -k);
      const BitmapBufferPtr level = bitmap->GetLevelBuffer(k);
      int lowest = -1;
      int leftmost = INT_MAX;
      // The ends are rounded up so that a pixel only partly covered by the cell on a small level
      // is still searched.
      const int y_end = static_cast<int>(std::ceil(s * (cell->y + cell->h)));
      const int x_end = static_cast<int>(std::ceil(s * (cell->x + cell->w)));
      for (int y = static_cast<int>(s * cell->y); y < y_end; ++y) {
        for (int x = static_cast<int>(s * cell->x); x < x_end; ++x) {
          if ((static_cast<uint32_t>(level->row(y)[x]) >> 24) == 0) continue;
          lowest = std::max(lowest, y);
          leftmost = std::min(leftmost, x);
        }
      }
      ASSERT_GE(lowest, 0) << "no ink";
      // An edge at 10.25 lies in row 10: ceil gives 11, less 1. An edge at exactly 10 is the
      // border between two rows, and the last row with ink is 9, which a plain floor would miss.
      const int bottom_row = static_cast<int>(std::ceil(s * ink_bottom)) - 1;
      const int left_column = static_cast<int>(std::floor(s * ink_left));
      EXPECT_LE(lowest, bottom_row);
      EXPECT_GE(leftmost, left_column);
      // Rounded shapes may touch their outermost row or column too lightly to leave any coverage,
      // so only glyphs with straight edges have to reach them.
      if (square) {
        EXPECT_EQ(lowest, bottom_row);
        EXPECT_EQ(leftmost, left_column);
      }
    }
  }
}

TEST_F(GlyphFontTest, ControlCharactersHaveNoAdvance) {
  Acquired font(Spec("DejaVu Sans", 12));
  const float ll = Width(font.get(), "ll");
  EXPECT_GT(ll, 0);
  // Covers a tab, a newline, 0x7F, U+0085 and the zero-width space U+200B. An exact match with
  // "ll" means they neither advance nor disturb the spacing of the letters around them.
  for (const char* text : {"l\tl", "l\nl", "l\x7fl", "l\xC2\x85l", "l\xE2\x80\x8Bl"}) {
    SCOPED_TRACE(text);
    EXPECT_FLOAT_EQ(Width(font.get(), text), ll);
  }
  // A no-break space advances like a space.
  EXPECT_FLOAT_EQ(Width(font.get(), "l\xC2\xA0l"), Width(font.get(), "l l"));
  EXPECT_GT(Width(font.get(), "l l"), ll);
}

TEST_F(GlyphFontTest, InvalidUtf8EndsTheLayout) {
  Acquired font(Spec("DejaVu Sans", 12));
  // Each sequence is followed by "cd" in the text, so E2 82 fails here because c isn't a
  // continuation byte, not because the text ends.
  for (const char* bad : {"\xFF", "\xC3(", "\xED\xA0\x80", "\xC0\xAF", "\xE2\x82"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    GlyphRun run;
    const std::string text = std::string("ab") + bad + "cd";
    // The glyphs before the bad bytes are kept, and decoding doesn't pick up again at "cd".
    EXPECT_FLOAT_EQ(Width(font.get(), text, &run), Width(font.get(), "ab"));
    EXPECT_EQ(run.placements().size(), 2u);
  }
  // Only the range [begin, end) is laid out.
  float descent = 0;
  const std::string text = "xxabyy";
  EXPECT_FLOAT_EQ(
      font->LayoutText(text, 2, 4, TSPoint{}, TSColor{}, false, false, &descent, nullptr).w,
      Width(font.get(), "ab"));
  EXPECT_FLOAT_EQ(descent, font->descent());
}

TEST_F(GlyphFontTest, UnderlineAndStrikethroughRectangles) {
  Acquired font(Spec("DejaVu Sans", 12));
  GlyphRun run;
  const TSPoint origin{5, 7};
  const TSColor red{1, 0, 0, 1};
  // The descent is optional: a null pointer is accepted here.
  const TSSize size = font->LayoutText("Hello", 0, 5, origin, red, true, true, nullptr, &run);
  EXPECT_FLOAT_EQ(size.h, font->line_height());
  // The returned width is the x reached, so the origin's 5 is taken off to get the length of the
  // lines.
  const float width = size.w - origin.x;
  ASSERT_EQ(run.decorations().size(), 2u);
  // y grows downwards and the baseline is at 7 + ascent. The underline starts half a descent below
  // it, and the strikethrough half an x height above it.
  const TSRect underline{{5, 7 + font->ascent() + 0.5f * font->descent()}, {width, 1}};
  const TSRect strike{{5, 7 + font->ascent() - 0.5f * font->x_height()},
                      {width, (font->ascent() - font->descent()) * 0.143f}};
  EXPECT_EQ(run.decorations()[0], underline);
  EXPECT_EQ(run.decorations()[1], strike);
  ASSERT_EQ(run.coloured_decorations().size(), 2u);
  EXPECT_EQ(run.coloured_decorations()[1].rect, strike);
  EXPECT_EQ(run.coloured_decorations()[1].colour, red);
  // Glyph tops hang from the line's ascent.
  const GlyphPlacement& h = run.placements()[0];
  // A placement is the upper left corner of the glyph's box, so xMin is added to the pen's x and
  // yMax is subtracted from the baseline.
  EXPECT_FLOAT_EQ(h.x, 5 + h.glyph->xMin);
  EXPECT_FLOAT_EQ(h.y, 7 + font->ascent() - h.glyph->yMax);
}

// Records what a run asks of the window: colours, solid quads and vertex
// buffers with their bitmaps.
class RunRecordingWindow : public RecordingWindow {
 public:
  // Passes on the buffer's description unchanged. Releasing and restoring do nothing, as no GPU
  // resource stands behind it.
  class Instance : public VertexBufferInstance {
   public:
    Instance(Window* window, uint32_t id, VertexBuffer* b)
        : VertexBufferInstance(window, id, b->rects(), b->tex_rects(), b->count(), b->size()) {}
    void ReleaseGpu(bool) override {}
    void Restore() override {}
  };

  // Lets the registry drop what it holds for this window before the window is gone.
  ~RunRecordingWindow() override { RenderResourceRegistry::Instance()->ReleaseWindow(this); }

  using RecordingWindow::SetColor;
  void SetColor(float r, float g, float b, float a) override { colours.push_back({r, g, b, a}); }
  // Records each request for an instance, so the length of buffers shows whether a second Draw
  // reuses the first one's instance.
  VertexBufferInstance* CreateVertexBufferInstance(VertexBuffer* b, uint32_t id) override {
    buffers.push_back(b);
    return new Instance(this, id, b);
  }
  void DrawVertexBuffer(VertexBufferInstance* instance, Bitmap* bitmap) override {
    drawn.emplace_back(instance, bitmap);
  }

  std::vector<TSColor> colours;
  std::vector<VertexBuffer*> buffers;
  std::vector<std::pair<VertexBufferInstance*, Bitmap*>> drawn;
};

TEST_F(GlyphFontTest, DrawingUsesFullAlphaForGlyphsAndSevenTenthsForDecorations) {
  Acquired font(Spec("DejaVu Sans", 16));
  GlyphRun run;
  const TSColor colour{0.2f, 0.4f, 0.6f, 0.5f};
  font->LayoutText("Text", 0, 4, TSPoint{1, 2}, colour, true, false, nullptr, &run);
  ASSERT_EQ(run.batches().size(), 1u);
  GlyphPage* page = run.batches()[0]->page();
  RunRecordingWindow window;
  run.Draw(&window);
  ASSERT_EQ(window.colours.size(), 2u);
  // The glyphs' colour comes first, with its alpha of 0.5 replaced by 1. The decorations follow
  // with 0.5 * 0.7 = 0.35.
  EXPECT_EQ(window.colours[0], (TSColor{0.2f, 0.4f, 0.6f, 1.0f}));
  EXPECT_FLOAT_EQ(window.colours[1].a, 0.35f);
  EXPECT_FLOAT_EQ(window.colours[1].r, 0.2f);
  ASSERT_EQ(window.calls.size(), 1u);
  EXPECT_EQ(window.calls[0].op, "fill");
  EXPECT_EQ(window.calls[0].quad.v[0].x, Quad::FromRect(run.decorations()[0]).v[0].x);
  EXPECT_EQ(window.calls[0].quad.v[2].y, Quad::FromRect(run.decorations()[0]).v[2].y);
  ASSERT_EQ(window.buffers.size(), 1u);
  VertexBuffer* buffer = window.buffers[0];
  EXPECT_EQ(RenderResourceKindOf(buffer->id()), kRenderResourceVertexBuffer);
  EXPECT_EQ(buffer->count(), 4u);
  // Positions and texture corners share one array of 48-byte records, with the texture corners 16
  // bytes into each. The layout of the quads in a batch can't change without changing these
  // numbers.
  EXPECT_EQ(buffer->rects().stride, 48);
  EXPECT_EQ(buffer->size(), page->bitmap()->size());
  EXPECT_EQ(static_cast<const char*>(buffer->tex_rects().data) -
                static_cast<const char*>(buffer->rects().data),
            16);
  ASSERT_EQ(window.drawn.size(), 1u);
  EXPECT_EQ(window.drawn[0].second, page->bitmap());
  // The page's new glyphs were handed to the bitmap.
  EXPECT_EQ(page->dirty(), TSRect{});
  // The vertex description and the window's instance are made once.
  run.Draw(&window);
  EXPECT_EQ(window.buffers.size(), 1u);
  ASSERT_EQ(window.drawn.size(), 2u);
  EXPECT_EQ(window.drawn[1].first, window.drawn[0].first);
}

TEST_F(GlyphFontTest, BatchesPerPageAndColourAndRunsCompareWithoutColour) {
  Acquired font(Spec("DejaVu Sans", 12));
  GlyphRun a, b, c;
  font->LayoutText("same", 0, 4, TSPoint{3, 4}, TSColor{1, 0, 0, 1}, true, false, nullptr, &a);
  font->LayoutText("same", 0, 4, TSPoint{3, 4}, TSColor{0, 0, 1, 1}, true, false, nullptr, &b);
  font->LayoutText("same", 0, 4, TSPoint{3, 5}, TSColor{1, 0, 0, 1}, true, false, nullptr, &c);
  // b differs from a only in colour and counts as equal; c lies one unit lower and doesn't.
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  font->LayoutText("more", 0, 4, TSPoint{3, 4}, TSColor{0, 0, 1, 1}, false, false, nullptr, &a);
  // LayoutText adds to the run it is given. Both texts use the same page, but a batch holds a
  // single colour, so the blue text opens a second one.
  EXPECT_EQ(a.batches().size(), 2u);
  EXPECT_EQ(a.batches()[1]->quads().size(), 4u);
  a.Clear();
  EXPECT_TRUE(a.placements().empty() && a.batches().empty() && a.decorations().empty());
}

TEST_F(GlyphFontTest, KerningIsAppliedAndCached) {
  Acquired font(Spec("DejaVu Sans", 20));
  GlyphRun run;
  Width(font.get(), "AV", &run);
  ASSERT_EQ(run.placements().size(), 2u);
  const GlyphCell* a = run.placements()[0].glyph;
  const GlyphCell* v = run.placements()[1].glyph;
  const size_t pairs = font->kerning_cache_size();
  const float kerning = font->GetKerning(a->index, v->index);
  // Asking for the pair again leaves the size unchanged, which shows that the layout had already
  // stored it.
  EXPECT_EQ(font->kerning_cache_size(), pairs);
  EXPECT_LT(kerning, 0.0f);
  EXPECT_FLOAT_EQ(run.placements()[1].x, a->advance + kerning + v->xMin);
  // The second layout renders nothing and asks FreeType for nothing.
  const int used = UsedCells(font.get());
  // Clears the marks left by the first layout, so that a dirty area found below can only come from
  // the second.
  for (size_t i = 0; i < font->page_count(); ++i) font->page(i)->FlushDirty();
  GlyphRun again;
  Width(font.get(), "AV", &again);
  EXPECT_TRUE(again.Equals(run));
  EXPECT_EQ(UsedCells(font.get()), used);
  EXPECT_EQ(font->kerning_cache_size(), pairs);
  EXPECT_EQ(font->page(0)->dirty(), TSRect{});
}

TEST_F(GlyphFontTest, MissingCharacterComesFromAFallbackFamilyAndIsCached) {
  // Fonts and their glyphs live until exit: a size of its own for every run
  // (the test may be repeated) keeps the glyph uncached at the start.
  static int runs = 0;
  Acquired mono(Spec("DejaVu Sans Mono", 12.5f + 0.125f * runs++));
  const uint32_t alef = 0x05D0;
  // Without fallback the font answers for its own face only. This has to be asked before the
  // lookup with fallback, which caches the borrowed glyph under this font.
  EXPECT_EQ(mono->GetGlyph(alef, false), nullptr);
  GlyphCell* cell = mono->GetGlyph(alef, true);
  ASSERT_TRUE(cell);
  EXPECT_NE(cell->page->font(), mono.get());
  // From a fallback family (the first one, where fontconfig maps it to DejaVu
  // Sans as on a machine with the DejaVu fonts only).
  std::vector<std::string> fallbacks;
  FontFiles::Get()->GetFallbackFontNames(&fallbacks);
  EXPECT_NE(std::find(fallbacks.begin(), fallbacks.end(), cell->page->font()->spec().family),
            fallbacks.end());
  // Cached under the font asked first.
  EXPECT_EQ(mono->GetGlyph(alef, false), cell);
  GlyphRun run;
  Width(mono.get(), "a\xD7\x90", &run);
  ASSERT_EQ(run.placements().size(), 2u);
  // The letter and the alef lie on pages of two different fonts, and a batch draws from one page
  // only.
  EXPECT_EQ(run.batches().size(), 2u);
  // No family has it (U+0378 is unassigned): left out, and nothing is cached.
  EXPECT_EQ(mono->GetGlyph(0x0378, true), nullptr);
  EXPECT_FLOAT_EQ(Width(mono.get(), "a\xCD\xB8"), Width(mono.get(), "a"));
}

TEST_F(GlyphFontTest, FullPagesOpenANewOne) {
  Acquired font(Spec("DejaVu Sans", 2));
  ASSERT_TRUE(font.get());
  const int cells = font->page(0)->cell_count();
  ASSERT_GT(cells, 300);
  // Starts after the space and asks for one character after another. The upper limit ends the loop
  // if no second page ever opens, and the count below then fails.
  uint32_t c = 0x21;
  while (font->page_count() < 2 && c < 0x2000) font->GetGlyph(c++, false);
  ASSERT_EQ(font->page_count(), 2u);
  for (const GlyphCell& cell : font->page(0)->cells()) EXPECT_TRUE(cell.used);
  // A new page is opened only for a glyph that no longer fits, so the second page holds exactly
  // one.
  EXPECT_EQ(UsedCells(font.get()), cells + 1);
}

TEST_F(GlyphFontTest, FontTooLargeForAPageGetsOneEmptyPage) {
  // So large that no family of the test's fonts, the fallbacks included,
  // fits a glyph on a page.
  Acquired font(Spec("DejaVu Sans", 700));
  ASSERT_TRUE(font.get());
  // Anything above 512 rounds up to at least 528, and the doubled pitch of 1056 no longer fits a
  // page of 1024.
  EXPECT_GT(font->max_glyph_width(), 512);
  // Repeated so that every failed glyph gets the chance to add another useless page; the count
  // below has to stay at 1.
  for (int i = 0; i < 3; ++i) {
    GlyphRun run;
    EXPECT_EQ(Width(font.get(), "abc", &run), 0.0f);
    EXPECT_TRUE(run.placements().empty());
  }
  EXPECT_EQ(font->page_count(), 1u);
  EXPECT_EQ(font->page(0)->cell_count(), 0);
  EXPECT_EQ(font->page(0)->bitmap(), nullptr);
  // Metrics fall back to the face's bounding box.
  EXPECT_GT(font->ascent(), 0.0f);
  EXPECT_GT(font->descent(), 0.0f);
}

TEST_F(GlyphFontTest, SameSpecGivesTheSameFont) {
  GlyphFont* a = GlyphFont::Acquire(Spec("DejaVu Serif", 11));
  ASSERT_TRUE(a);
  // Released before the second Acquire on purpose: giving back the reference must not destroy the
  // font, so the same pointer comes back.
  a->Release();
  GlyphFont* b = GlyphFont::Acquire(Spec("DejaVu Serif", 11));
  EXPECT_EQ(a, b);
  b->Release();
  GlyphFont* bold = GlyphFont::Acquire(Spec("DejaVu Serif", 11, true));
  EXPECT_NE(bold, a);
  bold->Release();
}

TEST_F(GlyphFontTest, SizesThatCannotBeMadeFailWithoutMarkingTheFamily) {
  for (float size : {-1.0f, std::nanf(""), INFINITY, 1e9f}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(GlyphFont::Acquire(Spec("DejaVu Serif", size)), nullptr);
  }
  // The refusals above are about the size alone, so the same family must still load at a normal
  // one.
  Acquired font(Spec("DejaVu Serif", 9));
  EXPECT_TRUE(font.get());
}

// Threads ask for one new font at the same moment and lay out with it: one
// font is made (the creator's count of 1 and every other acquire balance out).
TEST_F(GlyphFontTest, ConcurrentAcquireMakesOneFont) {
  constexpr int kThreads = 8;
  std::vector<GlyphFont*> got(kThreads);
  std::vector<float> widths(kThreads);
  const FontSpec spec = Spec("DejaVu Sans", 17.5f);
  testing_support::RunThreadsTogether(kThreads, [&](int t) {
    GlyphFont* font = GlyphFont::Acquire(spec);
    // Leaves this thread's slot null, so a failed acquire shows up in the checks after the threads
    // are done.
    if (!font) return;
    // The digit differs from thread to thread and the alef may need a fallback family, so glyphs
    // are added while other threads lay out text.
    const std::string text = "Threads " + std::to_string(t) + " \xD7\x90 AVAV";
    float descent;
    widths[t] =
        font->LayoutText("AVAV wide", 0, 9, TSPoint{}, TSColor{}, false, false, &descent, nullptr)
            .w;
    GlyphRun run;
    font->LayoutText(text, 0, text.size(), TSPoint{}, TSColor{1, 1, 1, 1}, false, false, &descent,
                     &run);
    got[t] = font;
    font->Release();
  });
  ASSERT_TRUE(got[0]);
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(got[t], got[0]);
    // Every thread measured the same text, so the widths must match exactly, whichever thread made
    // the glyphs.
    EXPECT_EQ(widths[t], widths[0]);
  }
  EXPECT_EQ(got[0]->ref_count(), 0);
}

// A thread may hold several fonts at once and still make glyphs and kerning
// pairs (which take exclusive access); once its last font is released,
// another thread can take exclusive access too.
TEST_F(GlyphFontTest, AThreadHoldsSeveralFontsAndGivesUpAccessWithTheLast) {
  GlyphFont* plain = nullptr;
  {
    Acquired first(Spec("DejaVu Sans", 21.5f));
    Acquired bold(Spec("DejaVu Sans", 21.5f, true));
    // Asks for a font this thread already holds, which must neither block nor make a second one.
    Acquired again(Spec("DejaVu Sans", 21.5f));
    ASSERT_TRUE(first.get() && bold.get());
    EXPECT_EQ(again.get(), first.get());
    EXPECT_NE(bold.get(), first.get());
    plain = first.get();
    // Adds a glyph while the thread still holds another font, which would hang if its own hold
    // stood in the way of exclusive access.
    EXPECT_TRUE(bold->GetGlyph('Q', false));
    EXPECT_TRUE(first->GetGlyph(0x416, false));
    EXPECT_GT(Width(bold.get(), "AVAV"), 0);
    EXPECT_GT(Width(first.get(), "To Wo"), 0);
  }
  EXPECT_EQ(plain->ref_count(), 0);
  float width = 0;
  // The size is new, so this thread has to make its font and glyphs itself. If the first thread
  // had kept its access, this one would wait and the join would not return.
  std::thread other([&width] {
    Acquired font(Spec("DejaVu Sans", 22.5f));
    if (font.get()) width = Width(font.get(), "new glyphs \xD0\x96");
  });
  other.join();
  EXPECT_GT(width, 0);
}

}  // namespace
}  // namespace tesselo
