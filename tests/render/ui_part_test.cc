/*
 * Checks how a bitmap part is cut into nine or three pieces for stretching, how parts are found by
 * atlas name or URL, and what a part holds while its bitmap is still loading. Edges reduces a
 * texture quad to a rectangle, so the cuts compare as plain pixel numbers. The atlas lookup is
 * installed through a free function and not on a part, so the fixture clears it after each test.
 */
#include "core/render/ui_part.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

// The corners' texture rectangle as (left, top, right, bottom).
struct Rect4 {
  float l, t, r, b;
  bool operator==(const Rect4& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
// Left and top come from corner 3, right from corner 2 and bottom from corner 0. Corner 1 is not
// read, so two quads that differ just there compare equal.
Rect4 Edges(const TexQuad& q) { return Rect4{q.c[3].u, q.c[3].v, q.c[2].u, q.c[0].v}; }
// gtest prints both sides of a failed comparison through this operator; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Rect4& r) {
  return out << "(" << r.l << ", " << r.t << ", " << r.r << ", " << r.b << ")";
}

// The bitmap is just large enough for the rectangle to end at its lower right corner: (100, 50,
// 40, 30) gives a 140 x 80 bitmap with texture edges 100 to 140 and 50 to 80. Transposing swaps
// the texture corners but leaves size as w by h.
UIPart MakePart(float left, float top, float w, float h, bool transpose = false) {
  UIPart part;
  part.bitmap = Bitmap::CreateBlank({w + left, h + top}, 0);
  part.tex.Set(left, top, left + w, top + h);
  part.size = {w, h};
  part.transpose = transpose;
  if (transpose) part.tex.SwapAxes();
  return part;
}

// Leaves the part untouched for an unknown name, and sets no bitmap for the known one. The 16 x 16
// size matches the rectangle, 26 - 10 by 36 - 20.
bool FakeAtlas(const std::string& name, UIPart* part) {
  if (name != "icon.close") return false;
  part->tex.Set(10, 20, 26, 36);
  part->size = {16, 16};
  return true;
}

class UIPartTest : public ::testing::Test {
 protected:
  void TearDown() override { SetUIPartAtlasLookup(nullptr); }
  MainLoopLinux loop_;
};

TEST_F(UIPartTest, NinePartPiecesAndMinimumSize) {
  const UIPart part = MakePart(100, 50, 40, 30);
  // An inset of -1 takes the opposite side's value, so right becomes 10 and bottom 8. The minimum
  // size is the sum of the facing insets, 10 + 10 by 8 + 8.
  NinePartImage nine(part, 10, 8, -1, -1);
  EXPECT_EQ(nine.rightInset, 10);
  EXPECT_EQ(nine.bottomInset, 8);
  EXPECT_EQ(nine.minWidth, 20);
  EXPECT_EQ(nine.minHeight, 16);
  EXPECT_TRUE(nine.hasCentre);
  EXPECT_EQ(nine.bitmap, part.bitmap);
  // The cuts fall at u = 100, 110, 130, 140 and v = 50, 58, 72, 80, the insets being counted
  // inwards from each edge.
  const struct {
    NinePartImage::Piece piece;
    Rect4 rect;
  } pieces[] = {
      {NinePartImage::kLeftEdge, {100, 58, 110, 72}},
      {NinePartImage::kTopEdge, {110, 50, 130, 58}},
      {NinePartImage::kRightEdge, {130, 58, 140, 72}},
      {NinePartImage::kBottomEdge, {110, 72, 130, 80}},
      {NinePartImage::kTopLeft, {100, 50, 110, 58}},
      {NinePartImage::kTopRight, {130, 50, 140, 58}},
      {NinePartImage::kBottomRight, {130, 72, 140, 80}},
      {NinePartImage::kBottomLeft, {100, 72, 110, 80}},
      {NinePartImage::kCentre, {110, 58, 130, 72}},  // 20 x 14.
  };
  for (const auto& p : pieces) {
    SCOPED_TRACE(p.piece);
    EXPECT_EQ(Edges(nine.pieces[p.piece]), p.rect);
  }

  // Insets that use up the width leave no centre.
  EXPECT_FALSE(NinePartImage(part, 20, 8, 20, 8).hasCentre);
  // The height is used up here: the bottom inset becomes 15, and 15 + 15 is the full 30. The next
  // case leaves 40 - 39 by 30 - 29, and one pixel each way is enough for a centre.
  EXPECT_FALSE(NinePartImage(part, 5, 15, 5, -1).hasCentre);
  EXPECT_TRUE(NinePartImage(part, 19, 14, 20, 15).hasCentre);
}

TEST_F(UIPartTest, TransposedPartSwapsEveryPiece) {
  const UIPart upright = MakePart(0, 0, 40, 30);
  const UIPart lying = MakePart(0, 0, 40, 30, true);
  NinePartImage a(upright, 10, 8, 10, 8);
  NinePartImage b(lying, 10, 8, 10, 8);
  // Cutting a transposed part has to equal cutting the upright one and then swapping each piece,
  // so insets are given in the part's own directions whatever its orientation in the bitmap.
  for (int i = 0; i < NinePartImage::kPieceCount; ++i) {
    SCOPED_TRACE(i);
    TexQuad swapped = a.pieces[i];
    swapped.SwapAxes();
    EXPECT_TRUE(TexQuad::Equals(b.pieces[i], swapped));
  }
  ThreePartImage c(upright, false, 5);
  ThreePartImage d(lying, false, 5);
  TexQuad swapped = c.pieces[ThreePartImage::kMiddle];
  swapped.SwapAxes();
  EXPECT_TRUE(TexQuad::Equals(d.pieces[ThreePartImage::kMiddle], swapped));
}

TEST_F(UIPartTest, ThreePartCapsAndMiddle) {
  const UIPart part = MakePart(4, 6, 40, 30);
  // The caps take 7 from each end of the height: 6 + 7 = 13 and 36 - 7 = 29. Both caps must fit,
  // hence the minimum height of 14, while the width stays whole.
  ThreePartImage vertical(part, true, 7);
  EXPECT_EQ(vertical.vertical, 1);
  EXPECT_EQ(vertical.cap, 7);
  EXPECT_EQ(vertical.minWidth, 40);
  EXPECT_EQ(vertical.minHeight, 14);
  EXPECT_EQ(Edges(vertical.pieces[ThreePartImage::kLeadingCap]), (Rect4{4, 6, 44, 13}));
  EXPECT_EQ(Edges(vertical.pieces[ThreePartImage::kMiddle]), (Rect4{4, 13, 44, 29}));
  EXPECT_EQ(Edges(vertical.pieces[ThreePartImage::kTrailingCap]), (Rect4{4, 29, 44, 36}));

  ThreePartImage horizontal(part, false, 7);
  EXPECT_EQ(horizontal.vertical, 0);
  EXPECT_EQ(horizontal.minWidth, 14);
  EXPECT_EQ(horizontal.minHeight, 30);
  EXPECT_EQ(Edges(horizontal.pieces[ThreePartImage::kLeadingCap]), (Rect4{4, 6, 11, 36}));
  EXPECT_EQ(Edges(horizontal.pieces[ThreePartImage::kMiddle]), (Rect4{11, 6, 37, 36}));
  EXPECT_EQ(Edges(horizontal.pieces[ThreePartImage::kTrailingCap]), (Rect4{37, 6, 44, 36}));
}

TEST_F(UIPartTest, AtlasNamesAndUrls) {
  // Without an atlas every name is the empty part.
  const UIPart missing("icon.close");
  EXPECT_FALSE(missing.bitmap);
  EXPECT_EQ(missing.size, (TSSize{0, 0}));
  EXPECT_TRUE(missing == UIPart());

  SetUIPartAtlasLookup(&FakeAtlas);
  // The scheme matches in either case, and the atlas size wins over the 99 x 99 passed in.
  const UIPart close = UIPart::Load(u"UIPARTS:icon.close", {99, 99});
  EXPECT_EQ(close.size, (TSSize{16, 16}));
  EXPECT_TRUE(close == UIPart("icon.close"));
  EXPECT_TRUE(UIPart::FromUrl(u"uiparts:icon.close") == close);
  EXPECT_TRUE(UIPart("icon.other") == UIPart());
  UIPart transposed = close;
  transposed.transpose = true;
  EXPECT_FALSE(transposed == close);
}

TEST_F(UIPartTest, WebUrlStartsALoadAndReturnsAtOnce) {
  // The result is examined straight after the call, so the outcome of the load plays no part.
  // Until then the part relies on the caller's size, and its texture rectangle spans that size
  // from the origin.
  const UIPart part = UIPart::Load(u"http://127.0.0.1:1/never.png", {24, 12});
  ASSERT_TRUE(part.bitmap);
  EXPECT_EQ(part.bitmap->state(), Bitmap::kStateLoading);
  EXPECT_EQ(part.bitmap->flags(), 0u);
  EXPECT_EQ(part.size, (TSSize{24, 12}));
  EXPECT_EQ(Edges(part.tex), (Rect4{0, 0, 24, 12}));
  EXPECT_FALSE(part.transpose);

  // A bitmap still loading has no size yet.
  const UIPart from = UIPart::FromBitmap(part.bitmap);
  EXPECT_EQ(from.size, (TSSize{0, 0}));
  EXPECT_EQ(from.bitmap, part.bitmap);

  const UIPart whole = UIPart::FromBitmap(Bitmap::CreateBlank({30, 20}, 0));
  EXPECT_EQ(whole.size, (TSSize{30, 20}));
  EXPECT_EQ(Edges(whole.tex), (Rect4{0, 0, 30, 20}));
  EXPECT_TRUE(UIPart::FromBitmap(nullptr) == UIPart());
}

}  // namespace
}  // namespace tesselo
