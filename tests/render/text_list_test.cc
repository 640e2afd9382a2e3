// Styled runs set on one line: widths, the cut with "...", line breaks,
// styles and what the bitmap holds.
#include "core/render/text_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/render/text_drawing.h"
#include "render/test_fonts.h"

namespace tesselo {
namespace {

const TSColor kWhiteText{1, 1, 1, 1};
const TSColor kGrey{0.6f, 0.6f, 0.6f, 1};

// DejaVu Sans (font id 1) at 16 pixels.
class TextListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    font_ = FtFont::Get(1, 16, 0, kFtEncodingUnicode);
    ASSERT_GT(font_->GetLineHeight(), 0.0f);
  }
  float Advance(const string16& text, FtFont* font = nullptr) {
    FtFont* f = font != nullptr ? font : font_;
    return f->GetTextAdvance(text.data(), text.data() + text.size());
  }
  // One run measured by the single-line renderer in a box `width` wide.
  float LineWidth(const string16& text, float width, int flags) {
    return MeasureTextInRect(font_, text.data(), text.data() + text.size(),
                             TSRect{{0, 0}, {width, font_->GetLineHeight()}}, flags)
        .w;
  }
  static FtFont::TextList List(std::initializer_list<string16> texts) {
    FtFont::TextList list;
    for (const string16& text : texts) list.Add(text, kWhiteText, 0);
    return list;
  }

  FtFont* font_ = nullptr;
};

TEST_F(TextListTest, RunsFollowOneAnotherOnOneLine) {
  const FtFont::TextList list = List({u"Cats", u" (12)"});
  const TSSize size = MeasureTextList(font_, list, 1000, kTextEllipsis);
  EXPECT_EQ(size.w, Advance(u"Cats") + Advance(u" (12)"));
  EXPECT_EQ(size.h, font_->GetLineHeight());
  const BitmapPtr bitmap = RenderTextList(font_, list, 1000, kTextEllipsis);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->size().w, std::ceil(size.w));
  EXPECT_EQ(bitmap->size().h, std::ceil(size.h));
}

TEST_F(TextListTest, ARunEndsAtItsFirstLineBreak) {
  EXPECT_EQ(MeasureTextList(font_, List({u"ab\ncd", u"ef"}), 1000, 0).w,
            Advance(u"ab") + Advance(u"ef"));
}

TEST_F(TextListTest, ALongRunIsCutWithDotsOnlyWhenFourCharactersStay) {
  const string16 text = u"Photographs of the harbour";
  const float dots = Advance(u"...");
  struct Case {
    const char* name;
    float width;
  };
  // Room for the dots and about ten characters; for the dots and two.
  const Case cases[] = {{"ten fit", dots + Advance(u"Photograph")},
                        {"two fit", dots + Advance(u"Ph") + 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float with_flag = MeasureTextList(font_, List({text}), c.width, kTextEllipsis).w;
    // The same cut as the single-line renderer.
    EXPECT_EQ(with_flag, LineWidth(text, c.width, kTextEllipsis));
    EXPECT_LE(with_flag, c.width);
  }
  // Ten characters stay: the dots are drawn after them.
  const float ten = MeasureTextList(font_, List({text}), cases[0].width, kTextEllipsis).w;
  EXPECT_GE(ten, Advance(u"Phot") + dots);
  // Fewer than four would stay: cut without dots.
  EXPECT_EQ(MeasureTextList(font_, List({text}), cases[1].width, kTextEllipsis).w,
            MeasureTextList(font_, List({text}), cases[1].width, 0).w);
}

TEST_F(TextListTest, LaterRunsGetOnlyWhatIsLeft) {
  const float first = Advance(u"Dogs");
  const float width = first + Advance(u" (1") + 1.0f;
  const float measured = MeasureTextList(font_, List({u"Dogs", u" (1234)"}), width, 0).w;
  EXPECT_LE(measured, width);
  EXPECT_GE(measured, first + Advance(u" (1"));
  // A first run that fills the line leaves nothing for the next.
  EXPECT_EQ(MeasureTextList(font_, List({u"Dogs", u"more"}), first, 0).w, first);
}

TEST_F(TextListTest, EachRunUsesItsOwnStyle) {
  FtFont::TextList list;
  list.Add(u"Plain", kWhiteText, 0);
  list.Add(u"Bold", kGrey, kFtStyleBold);
  FtFont* bold = FtFont::Get(1, 16, kFtStyleBold, kFtEncodingUnicode);
  EXPECT_EQ(MeasureTextList(font_, list, 1000, 0).w, Advance(u"Plain") + Advance(u"Bold", bold));
}

TEST_F(TextListTest, NothingToDrawGivesNoBitmap) {
  struct Case {
    const char* name;
    FtFont::TextList list;
    float width;
  };
  const Case cases[] = {{"no runs", FtFont::TextList(), 100},
                        {"empty runs", List({u"", u""}), 100},
                        {"no width", List({u"Cats"}), 0},
                        {"negative width", List({u"Cats"}), -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderTextList(font_, c.list, c.width, kTextEllipsis), nullptr);
  }
  EXPECT_EQ(RenderTextList(nullptr, List({u"Cats"}), 100, 0), nullptr);
}

}  // namespace
}  // namespace tesselo
