#include "core/render/ft_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/render/bitmap.h"
#include "render/test_fonts.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

const float kWhiteInk[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Font 0: DejaVu Serif with its bold face in one collection; font 1: DejaVu
// Sans, regular only, which has Hebrew that Serif lacks.
class FtFontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty()); }

  static FtFont* Font(int id, int size, int style = 0) {
    return FtFont::Get(id, size, style, kFtEncodingUnicode);
  }
};

// A blank bitmap whose rows lie allocated_width pixels apart in memory.
BitmapPtr Blank(uint32_t width, uint32_t height, uint32_t allocated_width = 0) {
  auto buffer = std::make_shared<BitmapBufferBase<int>>(width, height, allocated_width, height);
  std::fill_n(buffer->pixels(), static_cast<size_t>(buffer->allocated_width()) * height, 0);
  return Bitmap::CreateFromBuffer(buffer, false, 0);
}

int Width(const BitmapPtr& b) { return static_cast<int>(b->GetLevelBuffer(0)->width()); }
int Height(const BitmapPtr& b) { return static_cast<int>(b->GetLevelBuffer(0)->height()); }

uint32_t At(const BitmapPtr& b, int x, int y) {
  return static_cast<uint32_t>(b->GetLevelBuffer(0)->row(y)[x]);
}

// Every pixel of the allocation, spare columns included.
std::vector<uint32_t> Pixels(const BitmapPtr& b) {
  const BitmapBufferPtr level = b->GetLevelBuffer(0);
  const size_t count = static_cast<size_t>(level->allocated_width()) * level->height();
  return std::vector<uint32_t>(reinterpret_cast<const uint32_t*>(level->pixels()),
                               reinterpret_cast<const uint32_t*>(level->pixels()) + count);
}

// The leftmost column in row y whose alpha is at least half, -1 when none.
int LeftEdge(const BitmapPtr& b, int y) {
  for (int x = 0; x < Width(b); ++x) {
    if ((At(b, x, y) >> 24) >= 128) return x;
  }
  return -1;
}

int CountInk(const BitmapPtr& b) {
  int n = 0;
  for (uint32_t p : Pixels(b)) n += p != 0;
  return n;
}

TEST_F(FtFontTest, SameArgumentsGiveTheSameFont) {
  FtFont* a = Font(0, 12);
  EXPECT_EQ(a, Font(0, 12));
  EXPECT_NE(a, Font(0, 13));
  EXPECT_NE(a, Font(0, 12, kFtStyleBold));
  EXPECT_NE(a, Font(1, 12));
  EXPECT_EQ(a->GetEncoding(), kFtEncodingUnicode);
  EXPECT_EQ(a->error(), 0);
  EXPECT_GT(a->GetAscender(), 0.0f);
  EXPECT_FLOAT_EQ(a->GetLineHeight(), a->GetLineSpacing());
  EXPECT_GT(a->GetLineHeight(), a->GetAscender());
}

TEST_F(FtFontTest, BoldComesFromTheFilesBoldFace) {
  FtFont* bold = Font(0, 20, kFtStyleBold);
  EXPECT_EQ(bold->synthetic_style(), 0);
  EXPECT_EQ(bold->face().style(), kFtStyleBold);
  EXPECT_EQ(bold->face().face()->face_index, 1);
  EXPECT_EQ(bold->GetEffectiveStyle(), kFtStyleBold);
  EXPECT_EQ(Font(0, 20)->face().face()->face_index, 0);
}

TEST_F(FtFontTest, BoldWithoutABoldFaceEmboldensFaceZero) {
  FtFont* regular = Font(1, 20);
  FtFont* bold = Font(1, 20, kFtStyleBold);
  ASSERT_NE(regular, bold);
  EXPECT_EQ(bold->synthetic_style(), kFtStyleBold);
  EXPECT_EQ(bold->face().style(), 0);
  EXPECT_EQ(bold->GetEffectiveStyle(), kFtStyleBold);
  EXPECT_EQ(Font(1, 20, kFtStyleBold), bold);
  for (uint32_t c : {u'm', u'W', u'o'}) {
    SCOPED_TRACE(c);
    EXPECT_GT(bold->GetAdvance(c, 0), regular->GetAdvance(c, 0));
  }
}

TEST_F(FtFontTest, ObliqueShearsOutlinesByThreeEighths) {
  // A tall vertical stem: upright its left edge is straight; sheared, it
  // leans right by 0.375 pixels per row going up.
  FtFont* upright = Font(1, 96);
  FtFont* oblique = Font(1, 96, kFtStyleItalic);
  EXPECT_EQ(oblique->synthetic_style(), kFtStyleItalic);
  auto slope = [](FtFont* font) {
    BitmapPtr b = Blank(200, 150);
    TSPoint pen{50, 120};
    font->RenderChar(u'l', 0, b.get(), TSRect{{0, 0}, {200, 150}}, &pen, kWhiteInk);
    int top = -1, bottom = -1;
    for (int y = 0; y < Height(b); ++y) {
      if (LeftEdge(b, y) >= 0) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    EXPECT_GT(bottom - top, 40);
    const int y0 = top + 5, y1 = bottom - 5;
    return static_cast<double>(LeftEdge(b, y0) - LeftEdge(b, y1)) / (y1 - y0);
  };
  EXPECT_NEAR(slope(upright), 0.0, 0.02);
  EXPECT_NEAR(slope(oblique), 0.375, 0.02);
}

TEST_F(FtFontTest, CharacterMissingInFontZeroComesFromFontOne) {
  FtFont* serif = Font(0, 16);
  FtFont* sans = Font(1, 16);
  const uint32_t alef = 0x05D0;
  ASSERT_EQ(serif->face().face() ? FT_Get_Char_Index(serif->face().face(), alef) : 1u, 0u);
  ASSERT_TRUE(serif->LoadGlyph(alef));
  EXPECT_GT(serif->GetAdvance(alef, 0), 0.0f);
  EXPECT_EQ(serif->GetAdvance(alef, 0), sans->GetAdvance(alef, 0));
  // Absent from both: no glyph (not the missing-character box), no advance,
  // no ink, and the answer stays the same when asked again.
  const uint32_t han = 0x4E00;
  for (FtFont* font : {serif, sans, serif}) {
    EXPECT_FALSE(font->LoadGlyph(han));
    EXPECT_EQ(font->GetAdvance(han, 0), 0.0f);
    BitmapPtr b = Blank(40, 40);
    TSPoint pen{4, 30};
    font->RenderChar(han, 0, b.get(), TSRect{{0, 0}, {40, 40}}, &pen, kWhiteInk);
    EXPECT_EQ(pen.x, 4.0f);
    EXPECT_EQ(CountInk(b), 0);
  }
}

TEST_F(FtFontTest, AdvancesAreWholePixelsWithKerning) {
  FtFont* font = Font(0, 13);
  ASSERT_TRUE(font->face().has_kerning());
  const std::u16string text = u"AVATAR Wave. To, yes";
  for (size_t i = 0; i < text.size(); ++i) {
    const float a = font->GetAdvance(text[i], i + 1 < text.size() ? text[i + 1] : 0);
    SCOPED_TRACE(i);
    EXPECT_EQ(a, std::round(a));
    EXPECT_GT(a, 0.0f);
  }
  EXPECT_LT(font->GetAdvance(u'A', u'V'), font->GetAdvance(u'A', u'A'));
  // Only the low 16 bits count.
  EXPECT_EQ(font->GetAdvance(0x10000 + u'A', 0x10000 + u'V'), font->GetAdvance(u'A', u'V'));
}

TEST_F(FtFontTest, SpansArePremultiplied) {
  struct Case {
    float colour[4];
  } cases[] = {{{1, 1, 1, 0.5f}}, {{1, 0, 0, 1}}, {{0.5f, 1, 0.25f, 0.8f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour[3]);
    BitmapPtr b = Blank(64, 48);
    TSPoint pen{4, 36};
    Font(0, 30)->RenderChar(u'H', 0, b.get(), TSRect{{0, 0}, {64, 48}}, &pen, c.colour);
    uint32_t max_alpha = 0;
    for (uint32_t p : Pixels(b)) {
      const uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
      max_alpha = std::max(max_alpha, a);
      EXPECT_LE(r, a);
      EXPECT_LE(g, a);
      EXPECT_LE(bl, a);
      if (c.colour[0] == 1 && c.colour[1] == 1) {
        EXPECT_EQ(r, a);
        EXPECT_EQ(g, a);
        EXPECT_EQ(bl, a);
      }
    }
    // Full coverage gives the colour's own alpha, truncated.
    EXPECT_EQ(max_alpha, static_cast<uint32_t>(c.colour[3] * 255.0f));
  }
}

TEST_F(FtFontTest, SpansStayInsideTheTarget) {
  FtFont* font = Font(0, 20);
  const float descender = -font->face().size().GetDescender();
  const TSRect tall_clip{{-100, -200}, {300, 500}};
  struct Case {
    const char* what;
    TSPoint pen;
    bool ink;
  } cases[] = {
      // The line's bottom is above row 0; the clip reaches up to it.
      {"line above the target", {10, -descender - 3}, false},
      {"line far above the target", {10, -150}, false},
      {"line below the target", {10, 120}, false},
      {"straddling the top", {10, 8}, true},
      {"straddling the left edge", {-6, 30}, true},
      {"straddling the right edge", {34, 30}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows are 48 pixels apart in memory; columns 40..47 are not the image.
    BitmapPtr b = Blank(40, 40, 48);
    TSPoint pen = c.pen;
    font->RenderChar(u'W', 0, b.get(), tall_clip, &pen, kWhiteInk);
    EXPECT_EQ(CountInk(b) > 0, c.ink);
    for (int y = 0; y < 40; ++y) {
      for (int x = 40; x < 48; ++x) ASSERT_EQ(At(b, x, y), 0u) << x << "," << y;
    }
  }
  // A glyph straddling the left edge starts at column 0.
  BitmapPtr b = Blank(40, 40);
  TSPoint pen{-3, 30};
  font->RenderChar(u'W', 0, b.get(), tall_clip, &pen, kWhiteInk);
  int leftmost = Width(b);
  for (int y = 0; y < Height(b); ++y) {
    const int x = LeftEdge(b, y);
    if (x >= 0) leftmost = std::min(leftmost, x);
  }
  EXPECT_EQ(leftmost, 0);
}

TEST_F(FtFontTest, LineOutsideTheClipMovesThePenByKerningOnly) {
  FtFont* font = Font(0, 20);
  BitmapPtr b = Blank(100, 100);
  const TSRect clip{{0, 50}, {100, 50}};
  TSPoint pen{10, 10};  // line from -9 to 15: wholly above the clip
  font->RenderChar(u'A', u'V', b.get(), clip, &pen, kWhiteInk);
  EXPECT_EQ(CountInk(b), 0);
  const TSPoint kerning = const_cast<FtFace&>(font->face())
                              .GetKerning(FT_Get_Char_Index(font->face().face(), u'A'),
                                          FT_Get_Char_Index(font->face().face(), u'V'));
  EXPECT_LT(kerning.x, 0.0f);
  EXPECT_EQ(pen.x, 10 + std::round(kerning.x));
  // Inside the clip the pen moves by the whole rounded advance.
  pen = TSPoint{10, 75};
  font->RenderChar(u'A', u'V', b.get(), clip, &pen, kWhiteInk);
  EXPECT_GT(CountInk(b), 0);
  EXPECT_EQ(pen.x, 10 + font->GetAdvance(u'A', u'V'));
}

TEST_F(FtFontTest, FontWithoutAFileDrawsAndMeasuresNothing) {
  test_fonts::WidgetFontFiles().SetSystemFontFile(7, "/nonexistent/font.ttf");
  FtFont* font = Font(7, 12);
  EXPECT_EQ(font, Font(7, 12));
  EXPECT_NE(font->error(), 0);
  EXPECT_EQ(font->GetEncoding(), 0u);
  EXPECT_FALSE(font->LoadGlyph(u'a'));
  EXPECT_EQ(font->GetAdvance(u'a', 0), 0.0f);
  EXPECT_EQ(font->GetLineHeight(), 0.0f);
  BitmapPtr b = Blank(20, 20);
  TSPoint pen{2, 15};
  font->RenderChar(u'a', 0, b.get(), TSRect{{0, 0}, {20, 20}}, &pen, kWhiteInk);
  EXPECT_EQ(pen.x, 2.0f);
  EXPECT_EQ(CountInk(b), 0);
}

TEST_F(FtFontTest, DrawStringLaysOutLinesFromTheAscender) {
  FtFont* font = Font(0, 14);
  const string16 text = u"AV Wa\nTo";
  BitmapPtr drawn = Blank(120, 60);
  const TSRect rect{{4, 2}, {110, 56}};
  const TSColor white{1, 1, 1, 1};
  const TSSize size = FtFont::DrawString(font, text, drawn.get(), rect, &white, kTextWrap);
  EXPECT_EQ(size.w, font->GetAdvance(u'A', u'V') + font->GetAdvance(u'V', u' ') +
                        font->GetAdvance(u' ', u'W') + font->GetAdvance(u'W', u'a') +
                        font->GetAdvance(u'a', 0));
  EXPECT_FLOAT_EQ(size.h, 2 * font->GetLineSpacing());
  EXPECT_GT(CountInk(drawn), 0);
  // Nothing above the rect's top nor left of its left edge.
  for (int x = 0; x < Width(drawn); ++x) EXPECT_EQ(At(drawn, x, 0), 0u);
  for (int y = 0; y < Height(drawn); ++y) EXPECT_EQ(At(drawn, 0, y), 0u);

  // A request draws the same under the font lock; without a colour (or with
  // a short one) it draws in the default opaque white.
  BitmapPtr locked = Blank(120, 60);
  TextDrawRequest request(font, text, locked, rect, &white, kTextWrap);
  FtFont::DrawTextLocked(request);
  EXPECT_EQ(Pixels(locked), Pixels(drawn));
  for (std::vector<float> colour : {std::vector<float>{}, std::vector<float>{1, 1}}) {
    BitmapPtr plain = Blank(120, 60);
    request.target = plain;
    request.colour = colour;
    EXPECT_EQ(FtFont::DrawRequest(request).w, size.w);
    EXPECT_EQ(Pixels(plain), Pixels(drawn));
  }
}

// Many threads ask for the same new font and its glyphs at once: one font is
// made, and each character gets one glyph.
TEST_F(FtFontTest, ConcurrentCreationMakesOneFont) {
  constexpr int kThreads = 8;
  std::vector<FtFont*> got(kThreads);
  std::vector<float> widths(kThreads);
  testing_support::RunThreadsTogether(kThreads, [&](int t) {
    // Size 27 is used by no other test, so it is made here.
    FtFont* font = FtFont::Get(0, 27, t % 2 ? kFtStyleBold : 0, kFtEncodingUnicode);
    float w = 0;
    for (char16_t c : std::u16string(u"Concurrent \u05D0\u05D1 text")) w += font->GetAdvance(c, 0);
    got[t] = font;
    widths[t] = w;
  });
  for (int t = 2; t < kThreads; ++t) {
    EXPECT_EQ(got[t], got[t % 2]);
    EXPECT_EQ(widths[t], widths[t % 2]);
  }
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(got[0], FtFont::Get(0, 27, 0, kFtEncodingUnicode));
}

}  // namespace
}  // namespace tesselo
