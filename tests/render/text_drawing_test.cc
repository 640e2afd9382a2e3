/*
 * Checks text layout against results the fixture works out from single characters: DrawLines
 * renders the expected lines one character at a time, and VisiblePixels compares that picture
 * exactly with what the drawing functions left in a bitmap. Box widths and expected sizes are
 * derived from font advances through Advance, PrefixWidth and Fitting, which differ in how they
 * kern the last character, so choosing the wrong one shifts a break by a fraction of a pixel.
 * Drawing reports the full laid-out size, while measuring clamps it to the box. The largest
 * texture size is shared by the process, so the test that lowers it puts it back.
 */
#include "core/render/text_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/ft_font.h"
#include "core/render/image_size.h"
#include "render/test_fonts.h"
#include "support/temp_dir.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

// DrawLines uses the same four components; the exact pixel comparisons depend on the two staying
// equal.
const TSColor kWhite{1, 1, 1, 1};

// DejaVu Sans (font id 1, which has no fallback) at 16 pixels: ascender 15,
// line height 19.
class TextDrawingTest : public ::testing::Test {
 protected:
  // Fonts have to be installed before FtFont::Get asks for id 1. The encoding check stops a test
  // early if no usable face was loaded, since widths of zero would make many later comparisons
  // meaningless.
  void SetUp() override {
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    font_ = FtFont::Get(1, 16, 0, kFtEncodingUnicode);
    ASSERT_NE(font_->GetEncoding(), 0u);
    ascender_ = font_->GetAscender();
    line_height_ = font_->GetLineHeight();
    // Baselines move down by the rounded height, while reported sizes are multiples of the
    // unrounded one. Expected pen positions therefore use step_ and expected heights use
    // line_height_.
    step_ = std::round(line_height_);
  }

  TSSize Draw(const string16& text, const BitmapPtr& target, const TSRect& rect, int flags) {
    return DrawTextInRect(font_, text.data(), text.data() + text.size(), target, rect, &kWhite,
                          flags);
  }
  TSSize Measure(const string16& text, const TSRect& rect, int flags) {
    return MeasureTextInRect(font_, text.data(), text.data() + text.size(), rect, flags);
  }
  // Kerns the last character towards none, so it gives the width of a line standing alone. It can
  // differ from PrefixWidth for the same characters, which still sees the unit that follows them.
  float Advance(const string16& text) {
    return font_->GetTextAdvance(text.data(), text.data() + text.size());
  }
  // The advances of text[from, from + n), each towards the unit after it in
  // text (the sum FindTextBreak compares).
  float PrefixWidth(const string16& text, size_t n, size_t from = 0) {
    float w = 0;
    for (size_t i = from; i < from + n; ++i) {
      // The next unit is read even when it lies outside the n summed ones; 0 stands for none at
      // the end of the text.
      w += font_->GetAdvance(text[i], i + 1 < text.size() ? text[i + 1] : 0);
    }
    return w;
  }
  // How many units of text[from, to) fit in width, kerning towards the next
  // unit inside the range.
  size_t Fitting(const string16& text, float width, size_t from, size_t to) {
    // A running sum that equals width still fits; only a larger one stops the count, and the unit
    // that overflowed is not included.
    float w = 0;
    size_t n = 0;
    for (size_t i = from; i < to; ++i) {
      // Unlike PrefixWidth, kerning stops at `to`: the last unit of the range is taken towards
      // none even if text continues after it.
      w += font_->GetAdvance(text[i], i + 1 < to ? text[i + 1] : 0);
      if (w > width) break;
      ++n;
    }
    return n;
  }

  // The expected picture: each line drawn character by character from the
  // rectangle's left edge at its own baseline, the last character towards
  // none; a trailing "..." is drawn dot by dot, each towards none.
  BitmapPtr DrawLines(const std::vector<string16>& lines, const TSRect& rect, TSSize bitmap) {
    // The blank is filled with 0, the same start the drawn bitmaps have, so untouched pixels
    // compare equal.
    BitmapPtr b = Bitmap::CreateBlank(bitmap, 0);
    float colour[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < lines.size(); ++i) {
      string16 body = lines[i];
      // The dots are recognised only by the line's ending, so an expected line whose own text
      // ended in three dots would also be split here.
      bool dots = body.size() >= 3 && body.compare(body.size() - 3, 3, u"...") == 0;
      if (dots) body.resize(body.size() - 3);
      // With the rectangle's top at 2, an ascender of 15 and a step of 19, the first baseline is
      // at 17 and the second at 36.
      TSPoint pen{rect.origin.x, rect.origin.y + ascender_ + static_cast<float>(i) * step_};
      for (size_t k = 0; k < body.size(); ++k) {
        // RenderChar moves the pen on by itself, so the loop never touches it. The last character
        // before a break or before the dots gets 0 as its neighbour: the d of "abcd..." is not
        // kerned towards the dot.
        font_->RenderChar(body[k], k + 1 < body.size() ? body[k + 1] : 0, b.get(), rect, &pen,
                          colour);
      }
      for (int k = 0; dots && k < 3; ++k) font_->RenderChar(u'.', 0, b.get(), rect, &pen, colour);
    }
    return b;
  }

  // Obtained in SetUp and not released by the fixture.
  FtFont* font_ = nullptr;
  float ascender_ = 0;
  float line_height_ = 0;
  float step_ = 0;
};

// Copies width() pixels from the start of each row, so the result depends only on the picture and
// two bitmaps of equal size can be compared as plain vectors.
std::vector<uint32_t> VisiblePixels(const BitmapPtr& b) {
  const BitmapBufferPtr level = b->GetLevelBuffer(0);
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < level->height(); ++y) {
    const int* row = level->row(y);
    out.insert(out.end(), row, row + level->width());
  }
  return out;
}

// Counts pixels that are not 0, which equals ink only for bitmaps created blank with 0.
int CountVisibleInk(const BitmapPtr& b) {
  int n = 0;
  for (uint32_t p : VisiblePixels(b)) n += p != 0;
  return n;
}

// Each case gives the lines a box should produce. They are checked three ways: the size returned
// by drawing, the exact pixels, and the size returned by measuring.
TEST_F(TextDrawingTest, LinesBreakWrapAndEndInAnEllipsis) {
  const float ew = Advance(EllipsisText());
  ASSERT_GT(ew, 0.0f);
  const string16 word_wrap = u"abcd ef";
  const string16 long_word = u"abcdefgh";
  const string16 cut = u"abcdefghij";
  const string16 words = u"aaa bbb ccc ddd eee";
  // The second line of `words` is its last: it keeps what fits before "...".
  const float words_width = PrefixWidth(words, 8) + 0.5f;
  // The first line, "aaa bbb ", takes units 0 to 7, so the second starts at 8. What fits there is
  // counted after the width of the dots is set aside.
  const size_t kept = Fitting(words, words_width - ew, 8, 16);
  // An ellipsis needs at least four characters before it; with fewer, the expected line built from
  // `kept` would be wrong.
  ASSERT_GE(kept, 4u);
  // Three characters before the dots are too few: cut at the edge instead.
  const float three_width = ew + PrefixWidth(cut, 3) + 0.5f;

  // `lines` keeps the trailing space of a wrapped line, because that space counts towards its
  // width. `size` is what drawing returns, before any clamping to the box.
  struct Case {
    const char* what;
    string16 text;
    TSSize box;
    int flags;
    std::vector<string16> lines;
    TSSize size;
  } cases[] = {
      {"CR LF breaks with wrap",
       u"ab\r\ncd",
       {200, 100},
       kTextWrap,
       {u"ab", u"cd"},
       {std::max(Advance(u"ab"), Advance(u"cd")), 2 * line_height_}},
      {"CR LF ends the only line without wrap",
       u"ab\r\ncd",
       {200, 100},
       0,
       {u"ab"},
       {Advance(u"ab"), line_height_}},
      {"a final LF adds no line",
       u"ab\n",
       {200, 100},
       kTextWrap,
       {u"ab"},
       {Advance(u"ab"), line_height_}},
      {"wrap after the space",
       word_wrap,
       {PrefixWidth(word_wrap, 6) + 0.5f, 100},
       kTextWrap,
       {u"abcd ", u"ef"},
       {Advance(u"abcd "), 2 * line_height_}},
      {"a long word is cut at the last whole character",
       long_word,
       {PrefixWidth(long_word, 5) + 0.5f, 100},
       kTextWrap,
       {u"abcde", u"fgh"},
       {std::max(Advance(u"abcde"), Advance(u"fgh")), 2 * line_height_}},
      {"without wrap only the first part of a long word",
       long_word,
       {PrefixWidth(long_word, 5) + 0.5f, 100},
       0,
       {u"abcde"},
       {Advance(u"abcde"), line_height_}},
      {"ellipsis after four characters",
       cut,
       {ew + PrefixWidth(cut, 4) + 0.5f, 100},
       kTextEllipsis,
       {u"abcd..."},
       {Advance(u"abcd") + ew, line_height_}},
      {"no ellipsis with three",
       cut,
       {three_width, 100},
       kTextEllipsis,
       {cut.substr(0, Fitting(cut, three_width, 0, cut.size()))},
       {Advance(cut.substr(0, Fitting(cut, three_width, 0, cut.size()))), line_height_}},
      {"with wrap only the last line that fits gets the ellipsis",
       words,
       {words_width, step_ + line_height_},
       kTextWrap | kTextEllipsis,
       {u"aaa bbb ", words.substr(8, kept) + u"..."},
       {std::max(Advance(u"aaa bbb "), Advance(words.substr(8, kept)) + ew), 2 * line_height_}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An origin away from 0,0 shows whether the offset is applied once to both the pen and the
    // clipping.
    const TSRect rect{{3, 2}, c.box};
    // The bitmap is 10 larger than the box each way. With the origin at 3,2 this leaves 7 columns
    // on the right and 8 rows below, where ink escaping the box would break the pixel comparison.
    const TSSize bitmap{c.box.w + 10, c.box.h + 10};
    BitmapPtr drawn = Bitmap::CreateBlank(bitmap, 0);
    const TSSize size = Draw(c.text, drawn, rect, c.flags);
    EXPECT_FLOAT_EQ(size.w, c.size.w);
    EXPECT_FLOAT_EQ(size.h, c.size.h);
    EXPECT_GT(CountVisibleInk(drawn), 0);
    EXPECT_EQ(VisiblePixels(drawn), VisiblePixels(DrawLines(c.lines, rect, bitmap)));
    // Measuring lays out the same lines (all of them fit the box here).
    const TSSize measured = Measure(c.text, rect, c.flags);
    // A line may add up to slightly more than the box, since its last character was fitted with
    // kerning towards the next one but is summed without it. Drawing reports that sum; measuring
    // cuts it to the box.
    EXPECT_FLOAT_EQ(measured.w, std::min(c.size.w, c.box.w));
    EXPECT_FLOAT_EQ(measured.h, c.size.h);
  }
}

// The text pointer is valid but begin equals end, so whatever the flags, the size must be zero and
// the bitmap must stay blank.
TEST_F(TextDrawingTest, EmptyRunsDrawAndMeasureNothing) {
  BitmapPtr b = Bitmap::CreateBlank(TSSize{40, 40}, 0);
  const string16 text = u"ab";
  for (int flags :
       std::vector<int>{0, kTextWrap, kTextMeasureOnly, kTextLocked, kTextEllipsis | kTextWrap}) {
    SCOPED_TRACE(flags);
    const TSSize size = DrawTextInRect(font_, text.data(), text.data(), b, TSRect{{0, 0}, {40, 40}},
                                       &kWhite, flags);
    EXPECT_EQ(size, TSSize{});
  }
  EXPECT_EQ(CountVisibleInk(b), 0);
  // A text that is only a line break, or only a character the font lacks, has no width, so it
  // gives null just as the empty string does. Callers have to expect null from both overloads.
  for (const string16& s : {string16(), string16(u"\n"), string16(u"\r\n"), string16(u"\u4E00")}) {
    EXPECT_EQ(RenderTextLineBitmap(font_, s, &kWhite, 0), nullptr);
    EXPECT_EQ(RenderTextLineBitmap(font_, s, 100, &kWhite, 0), nullptr);
  }
}

TEST_F(TextDrawingTest, MeasuringNeverExceedsTheBox) {
  const string16 texts[] = {u"Wide words wrapping across several lines of a small box",
                            u"Unbroken_long_word_without_any_space_in_it", u"a\nb\nc\nd\ne\nf\ng",
                            u"W"};
  // Includes boxes lower than one line, empty and negative. For the last two the upper bound
  // becomes 0, so together with the lower bound the size has to be exactly zero.
  const TSSize boxes[] = {{60, 30}, {5, 100}, {300, 10}, {100, 0.5f}, {0, 0}, {-10, -10}};
  for (const string16& text : texts) {
    for (const TSSize& box : boxes) {
      for (int flags : std::vector<int>{0, kTextWrap, kTextWrap | kTextEllipsis, kTextEllipsis}) {
        SCOPED_TRACE(testing::Message() << box.w << "x" << box.h << " flags " << flags);
        const TSSize size = Measure(text, TSRect{{7, 9}, box}, flags);
        EXPECT_LE(size.w, std::max(box.w, 0.0f));
        EXPECT_LE(size.h, std::max(box.h, 0.0f));
        EXPECT_GE(size.w, 0.0f);
        EXPECT_GE(size.h, 0.0f);
      }
    }
  }
}

TEST_F(TextDrawingTest, FirstCharacterWiderThanTheBoxCountsEmptyLines) {
  const string16 text = u"Wide";
  // The W alone is wider than the box, so wrapping can place no character and each line stays
  // empty.
  ASSERT_GT(font_->GetAdvance(u'W', u'i'), 5.0f);
  // Line tops at 0, 19, 38 and 57 lie inside a box 58 high.
  const TSRect rect{{0, 0}, {5, 3 * step_ + 1}};
  BitmapPtr b = Bitmap::CreateBlank(TSSize{40, 80}, 0);
  // The pen holds a baseline, not a line top, so it starts one ascender below the box's top.
  TSPoint pen{rect.origin.x, ascender_};
  const TSSize drawn = DrawTextFromPen(font_, text.data(), text.data() + text.size(), b, rect, &pen,
                                       &kWhite, kTextWrap);
  EXPECT_EQ(drawn.w, 0.0f);
  // Four lines of 19 give 76, more than the box height of 58: drawing reports the full count,
  // while the measurement below is clamped to 58.
  EXPECT_FLOAT_EQ(drawn.h, 4 * line_height_);
  // The pen ends one step below the last counted line, at 15 + 4 * 19 = 91.
  EXPECT_EQ(pen.y, ascender_ + 4 * step_);
  EXPECT_EQ(CountVisibleInk(b), 0);
  EXPECT_FLOAT_EQ(Measure(text, rect, kTextWrap).h, rect.size.h);
  // Without wrap the one line is all.
  EXPECT_FLOAT_EQ(Draw(text, b, rect, 0).h, line_height_);
  // A box of any height is counted without walking its lines.
  const TSSize huge = Measure(text, TSRect{{0, 0}, {5, FLT_MAX}}, kTextWrap);
  // Adding 19 at a time could never reach FLT_MAX, because a large enough float no longer changes
  // when 19 is added. The test ending at all is part of the check.
  EXPECT_EQ(huge.h, FLT_MAX);
}

// Lines without height: a first character that does not fit would leave the
// pen where it is for ever; layout stops after that line instead, and text
// that does fit is laid out to its end.
TEST_F(TextDrawingTest, LinesWithoutHeightStillEnd) {
  testing_support::ScopedTempDir dir("vistrama-flat-font");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("flat.ttf");
  ASSERT_TRUE(test_fonts::WriteFlatFont(test_fonts::DejaVu("DejaVuSans.ttf"), path));
  // The file is assigned to id 9 before FtFont::Get first asks for that id here.
  test_fonts::WidgetFontFiles().SetSystemFontFile(9, path);
  FtFont* flat = FtFont::Get(9, 16, 0, kFtEncodingUnicode);
  ASSERT_NE(flat->GetEncoding(), 0u);
  // The two cases below mean something only if the line height is exactly zero and a W cannot fit
  // into 5 pixels.
  ASSERT_EQ(flat->GetLineHeight(), 0.0f);
  ASSERT_GT(flat->GetAdvance(u'W', 0), 5.0f);

  const string16 wide = u"Wide";
  const TSSize stuck =
      MeasureTextInRect(flat, wide.data(), wide.data() + wide.size(), {{0, 0}, {5, 50}}, kTextWrap);
  EXPECT_EQ(stuck, TSSize{});
  const string16 words = u"ab cd ef gh";
  BitmapPtr b = Bitmap::CreateBlank(TSSize{60, 50}, 0);
  TSPoint pen{0, 10};
  // The words need several lines in a width of 30, and all of them share one baseline. Only width
  // and ink are checked, as there is no height to report.
  const TSSize laid = DrawTextFromPen(flat, words.data(), words.data() + words.size(), b,
                                      {{0, 0}, {30, 50}}, &pen, &kWhite, kTextWrap);
  EXPECT_GT(laid.w, 0.0f);
  EXPECT_GT(CountVisibleInk(b), 0);
}

TEST_F(TextDrawingTest, LockedDrawingUsesTheBoxOriginAndReturnsNothing) {
  const string16 text = u"Locked text\r\nsecond line";
  const TSRect rect{{4, 3}, {120, 50}};
  BitmapPtr plain = Bitmap::CreateBlank(TSSize{130, 60}, 0);
  Draw(text, plain, rect, kTextWrap);
  BitmapPtr locked = Bitmap::CreateBlank(TSSize{130, 60}, 0);
  // Far from the box's origin at 4,3, so text drawn from the pen would not match the plain
  // picture. The pen must also come back unchanged.
  TSPoint pen{60, 40};
  const TSSize size = DrawTextFromPen(font_, text.data(), text.data() + text.size(), locked, rect,
                                      &pen, &kWhite, kTextLocked | kTextWrap);
  EXPECT_EQ(size, TSSize{});
  EXPECT_EQ(pen.x, 60.0f);
  EXPECT_EQ(pen.y, 40.0f);
  EXPECT_EQ(VisiblePixels(locked), VisiblePixels(plain));
  // With measure-only the lock flag is ignored.
  EXPECT_EQ(Measure(text, rect, kTextLocked | kTextWrap), Measure(text, rect, kTextWrap));
  // The equality above would also hold if both sizes were zero; this shows that two lines were
  // really measured.
  EXPECT_GT(Measure(text, rect, kTextLocked | kTextWrap).h, line_height_);
}

TEST_F(TextDrawingTest, LineBitmapsAreAsLargeAsTheirText) {
  const string16 label = u"Label text";
  BitmapPtr line = RenderTextLineBitmap(font_, label, &kWhite, 0);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->size().w, Advance(label));
  // The height drops the fraction of the line height, whereas the width is kept exactly as the
  // advances add up.
  EXPECT_EQ(line->size().h, std::trunc(line_height_));
  EXPECT_EQ(line->flags(), Bitmap::kBitmapKeepPixels);
  EXPECT_EQ(VisiblePixels(line),
            VisiblePixels(DrawLines({label}, {{0, 0}, line->size()}, line->size())));
  // The wrap flag does not apply to one line.
  BitmapPtr wrapped = RenderTextLineBitmap(font_, u"ab\ncd", &kWhite, kTextWrap);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->size(), (TSSize{Advance(u"ab"), std::trunc(line_height_)}));

  // A width limit cuts at whole characters.
  const int limit = static_cast<int>(PrefixWidth(label, 4)) + 1;
  ASSERT_LT(static_cast<float>(limit), PrefixWidth(label, 5));
  BitmapPtr limited = RenderTextLineBitmap(font_, label, limit, &kWhite, 0);
  ASSERT_NE(limited, nullptr);
  // The cut text is measured on its own, so the e is kerned towards none and not towards the l it
  // was cut from.
  EXPECT_EQ(limited->size().w, Advance(u"Labe"));

  // Mip levels on request.
  BitmapPtr mipped = RenderTextLineBitmap(font_, label, &kWhite, kTextMipmaps);
  ASSERT_NE(mipped, nullptr);
  EXPECT_EQ(mipped->flags(), Bitmap::kBitmapMipmaps | Bitmap::kBitmapKeepPixels);
  EXPECT_GT(mipped->level_count(), line->level_count());
}

TEST_F(TextDrawingTest, UnlimitedLineBitmapStopsAtTheLargestTexture) {
  // The limit is process-wide, so it is saved here and restored before the first ASSERT. A failing
  // ASSERT leaves the test at once and would otherwise leave 64 in place for later tests.
  const size_t saved = GetMaxTextureSize();
  SetMaxTextureSize(64);
  const string16 title = u"A channel title from a server, much longer than the texture";
  BitmapPtr line = RenderTextLineBitmap(font_, title, &kWhite, 0);
  // The box is far larger than the texture limit, so only that limit can bound the bitmap.
  BitmapPtr block = RenderTextBitmap(font_, title.data(), title.data() + title.size(),
                                     {{0, 0}, {1e6f, 1e6f}}, &kWhite, kTextWrap);
  SetMaxTextureSize(saved);
  ASSERT_NE(line, nullptr);
  const size_t fit = Fitting(title, 64, 0, title.size());
  EXPECT_EQ(line->size().w, Advance(title.substr(0, fit)));
  EXPECT_LE(line->size().w, 64.0f);
  ASSERT_NE(block, nullptr);
  EXPECT_LE(block->size().w, 64.0f);
  EXPECT_LE(block->size().h, 64.0f);
}

TEST_F(TextDrawingTest, AdvancesAndBreaks) {
  // Two characters: each towards the next, the last towards none.
  EXPECT_EQ(Advance(u"AV"), font_->GetAdvance(u'A', u'V') + font_->GetAdvance(u'V', 0));
  EXPECT_EQ(Advance(u""), 0.0f);

  const string16 abcd = u"abcd";
  // `expected` counts units from the start of the text. With `stop` set the break itself is
  // included: "ab\r\ncd" gives 4, two letters plus CR and LF, and a lone CR or LF after two
  // letters gives 3.
  struct Case {
    const char* what;
    string16 text;
    bool stop;
    float width;
    size_t expected;
  } cases[] = {
      {"all fits", abcd, false, PrefixWidth(abcd, 4), 4},
      {"overflow at the last character", abcd, false, PrefixWidth(abcd, 4) - 0.5f, 3},
      {"overflow at the next-to-last character", abcd, false, PrefixWidth(abcd, 3) - 0.5f, 2},
      {"nothing fits", abcd, false, 0.5f, 0},
      {"negative width", abcd, false, -1.0f, 0},
      {"CR LF", u"ab\r\ncd", true, 1000, 4},
      {"CR alone", u"ab\rcd", true, 1000, 3},
      {"LF", u"ab\ncd", true, 1000, 3},
      {"LF first", u"\ncd", true, 1000, 1},
      {"empty", u"", true, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char16* begin = c.text.data();
    const char16* end = begin + c.text.size();
    const char16* const before_begin = begin;
    const char16* const before_end = end;
    // Both pointers are passed by address, so the checks below make sure the search leaves the
    // caller's range as it was.
    EXPECT_EQ(FindTextBreak(font_, &begin, &end, c.stop, c.width) - begin,
              static_cast<ptrdiff_t>(c.expected));
    EXPECT_EQ(begin, before_begin);
    EXPECT_EQ(end, before_end);
  }
}

TEST_F(TextDrawingTest, RequestsCopyTheTextAndHoldTheTarget) {
  string16 text = u"queued";
  BitmapPtr target = Bitmap::CreateBlank(TSSize{10, 10}, 0);
  // Taken before the request exists, so the test relies only on the difference of one and not on
  // an absolute count.
  const int32_t refs = target->ref_count();
  const TSColor colour{0.1f, 0.2f, 0.3f, 0.4f};
  const TSRect rect{{1, 2}, {3, 4}};
  {
    TextDrawRequest request(font_, text, target, rect, &colour, 0x100 | kTextLocked | kTextWrap);
    // Changing the source after construction shows that the request has its own copy of the text.
    text[0] = u'Q';
    EXPECT_EQ(request.text, u"queued");
    EXPECT_EQ(request.target, target);
    EXPECT_EQ(target->ref_count(), refs + 1);
    EXPECT_EQ(request.rect, rect);
    EXPECT_EQ(request.colour, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_GE(request.colour.capacity(), 4u);
    // The lock flag is removed and the other bits, 0x100 among them, pass through.
    EXPECT_EQ(request.flags, 0x100 | kTextWrap);
    EXPECT_EQ(request.font, font_);
    // A null target and a null colour are both accepted; the colour is then an empty vector, not
    // four zeros.
    TextDrawRequest plain(font_, text, nullptr, rect, nullptr, kTextLocked);
    EXPECT_TRUE(plain.colour.empty());
    EXPECT_EQ(plain.flags, 0);
  }
  // Both requests ended with the block above, so the reference held on the target has to be gone.
  EXPECT_EQ(target->ref_count(), refs);
}

// Hostile texts are measured and drawn without crashing and without a bitmap
// larger than a texture; units no font has advance nothing.
TEST_F(TextDrawingTest, HostileTextsAreBounded) {
  string16 huge;
  huge.reserve(100000);
  for (int i = 0; huge.size() < 100000; ++i) {
    // Earlier tests win: i = 77 gives a space although 11 divides it too. Each round adds one
    // unit, so the text ends at exactly 100000.
    huge += (i % 7 == 0) ? u" " : (i % 11 == 0) ? u"\u4E00" : (i % 13 == 0) ? u"\n" : u"w";
  }
  // The text with NULs is built with an explicit length of 6, since a string made from the bare
  // literal would end after the first a.
  const struct {
    const char* what;
    string16 text;
  } texts[] = {
      {"unpaired surrogates", u"a\xD800z \xDC00 \xDBFF"},
      {"control characters", u"\x01\x02\x1B\x7F\x0B\x0C tab\there"},
      {"embedded NULs", string16(u"a\0b\0\0c", 6)},
      {"characters neither font has", u"\u4E00\u4E8C\uE000\uFFFF"},
      {"100,000 characters", huge},
  };
  const size_t max_texture = GetMaxTextureSize();
  for (const auto& t : texts) {
    SCOPED_TRACE(t.what);
    const char16* begin = t.text.data();
    const char16* end = begin + t.text.size();
    for (int flags : std::vector<int>{0, kTextWrap, kTextWrap | kTextEllipsis, kTextEllipsis}) {
      const TSRect box{{0, 0}, {1e6f, 1e6f}};
      const TSSize measured = MeasureTextInRect(font_, begin, end, box, flags);
      EXPECT_LE(measured.w, box.size.w);
      BitmapPtr block = RenderTextBitmap(font_, begin, end, box, &kWhite, flags);
      // A null bitmap is an accepted result here; only the size of one that was made is bounded.
      if (block) {
        EXPECT_LE(block->size().w, static_cast<float>(max_texture));
        EXPECT_LE(block->size().h, static_cast<float>(max_texture));
      }
    }
    BitmapPtr line = RenderTextLineBitmap(font_, t.text, &kWhite, 0);
    if (line) {
      EXPECT_LE(line->size().w, static_cast<float>(max_texture));
    }
  }
  // The first two units form a proper surrogate pair, and even that adds no width.
  EXPECT_EQ(Advance(u"\xD800\xDC00\u4E00\x01"), 0.0f);
  // The NUL adds nothing and also separates its neighbours: a is kerned towards 0, not towards b.
  EXPECT_EQ(Advance(string16(u"a\0b", 3)), font_->GetAdvance(u'a', 0) + font_->GetAdvance(u'b', 0));
}

// Several threads draw at once, under the font lock, into one shared bitmap
// and their own; meanwhile they measure without the lock (the ellipsis text
// is made on first use by whichever thread comes first).
TEST_F(TextDrawingTest, ConcurrentLockedDrawsMatchOneThread) {
  constexpr int kThreads = 8;
  const string16 text = u"Several threads draw the same paragraph, which ends cut short.";
  const TSRect rect{{2, 2}, {150, 40}};
  const int flags = kTextWrap | kTextEllipsis;
  BitmapPtr expected = Bitmap::CreateBlank(TSSize{160, 50}, 0);
  Draw(text, expected, rect, flags);
  const TSSize expected_size = Measure(text, rect, flags);
  BitmapPtr shared = Bitmap::CreateBlank(TSSize{160, 50}, 0);
  std::vector<BitmapPtr> own(kThreads);
  for (BitmapPtr& b : own) b = Bitmap::CreateBlank(TSSize{160, 50}, 0);
  std::vector<TSSize> sizes(kThreads);
  std::vector<const string16*> dots(kThreads);
  // Each thread writes only to the slots at its own index, so the vectors need no lock of their
  // own.
  testing_support::RunThreadsTogether(kThreads, [&](int t) {
    dots[t] = &EllipsisText();
    // The size has to come from measuring, because a locked draw returns an empty one.
    sizes[t] = MeasureTextInRect(font_, text.data(), text.data() + text.size(), rect, flags);
    for (const BitmapPtr* target : {&shared, &own[t]}) {
      DrawTextInRect(font_, text.data(), text.data() + text.size(), *target, rect, &kWhite,
                     flags | kTextLocked);
    }
  });
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(sizes[t], expected_size);
    // Comparing addresses shows that all threads got the same string object, not merely equal
    // text.
    EXPECT_EQ(dots[t], &EllipsisText());
    EXPECT_EQ(VisiblePixels(own[t]), VisiblePixels(expected));
  }
  // The same text was drawn here eight times. The match requires that drawing over identical
  // pixels leaves them as they are, soft edges included, and does not build them up.
  EXPECT_EQ(VisiblePixels(shared), VisiblePixels(expected));
  EXPECT_EQ(EllipsisText(), u"...");
}

}  // namespace
}  // namespace tesselo
