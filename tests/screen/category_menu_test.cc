// The category list of a sidebar section: row text with counts, choosing
// rows by press, drag and release, link rows, the band's glide, icons.
#include "core/ui/screen/category_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/render/text_drawing.h"
#include "core/render/text_list.h"
#include "core/ui/button.h"
#include "screen/sidebar_test_support.h"

namespace tesselo {
namespace {

using testing_support::ItemXml;
using testing_support::kRowHeight;
using testing_support::ListXml;
using testing_support::SidebarTest;

// Category lists of five rows shown under "Discover".
class CategoryMenuTest : public SidebarTest {
 protected:
  // Builds a one-section layout from the items, lets the sidebar settle and returns the section's
  // menu. The pointer is borrowed from the sidebar, so tests that collapse and show again take the
  // new one.
  CategoryMenu* Show(const std::string& items) {
    sidebar_->ShowLayoutList(
        ReadLayout(u"Discover", ListXml("", "<c:subheader id='s'>" + items + "</c:subheader>")));
    Settle();
    return sidebar_->GetSection(1)->categories();
  }
  // Row 1 carries the default mark, so the menu opens with index 1 selected. The extra attributes
  // go to row 2 alone.
  CategoryMenu* ShowFive(const std::string& third_attributes = "") {
    return Show(ItemXml("Zero") + ItemXml("One", -1, " default='1'") +
                ItemXml("Two", -1, third_attributes) + ItemXml("Three") + ItemXml("Four"));
  }
  // Window pixels of the middle of row `row`.
  TSPoint RowPoint(CategoryMenu* menu, int row) {
    // The rows start 2 pixels below the menu's top, so row 3 has its middle at 2 + 3.5 row
    // heights.
    return PixelOf(menu, TSPoint{20, 2 + row * kRowHeight + kRowHeight / 2});
  }
  // Measures with the menu's own text size. The limit of 1000 is far wider than the short texts
  // passed in, so none is shortened.
  static float Width(const FtFont::TextList& list) {
    return MeasureTextList(FtFont::Get(0, CategoryMenu::kTextPixels, 0, kFtEncodingUnicode), list,
                           1000, kTextEllipsis)
        .w;
  }
};

// Compares image widths, as the rows expose the drawn image and not its text. A count of 0 still
// adds " (0)"; only the negative one leaves the bare name.
TEST_F(CategoryMenuTest, ACountFollowsTheTextAndANegativeOneShowsNothing) {
  CategoryMenu* menu = Show(ItemXml("Cats", 12) + ItemXml("Dogs", -1) + ItemXml("Owls", 0));
  ASSERT_EQ(menu->rows().size(), 3u);
  const TSColor white{1, 1, 1, 1};
  const TSColor grey{0.6f, 0.6f, 0.6f, 1};
  FtFont::TextList twelve;
  twelve.Add(u"Cats", white, 0);
  twelve.Add(u" (12)", grey, 0);
  FtFont::TextList none;
  none.Add(u"Dogs", white, 0);
  FtFont::TextList zero;
  zero.Add(u"Owls", white, 0);
  zero.Add(u" (0)", grey, 0);
  const float widths[] = {Width(twelve), Width(none), Width(zero)};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(menu->rows()[i].textImage, nullptr);
    // The image takes whole pixels, so a fractional text width is rounded up.
    EXPECT_EQ(menu->rows()[i].textImage->size().w, std::ceil(widths[i]));
  }
}

// Each case presses on one row, drags to another and releases. The band and the selection follow
// the pressed row at once, while the host hears of a choice only after the release.
TEST_F(CategoryMenuTest, PressesAndReleasesReportTheChosenRow) {
  struct Case {
    const char* name;
    std::string thirdAttributes;
    int pressRow;
    int releaseRow;
    // Row indices as text, in the order the host received them; empty when the release must report
    // nothing.
    std::vector<std::string> reported;
    int selectedAfter;
  };
  // Pressing the selected row and releasing there reports nothing, but leaving it and coming back
  // does: pressing 3 and releasing on 1 reports "1" although 1 was selected before. A link is
  // followed on release: row 2 with replacement 4 reports "4".
  const Case cases[] = {
      {"another row", "", 3, 3, {"3"}, 3},
      {"the selected row", "", 1, 1, {}, 1},
      {"dragged to another row", "", 0, 4, {"4"}, 4},
      {"dragged back to the selected row", "", 3, 1, {"1"}, 1},
      {"a row linking to row 2... of itself", " selectionReplacement='4'", 2, 2, {"4"}, 4},
      {"a link to row 0 is ignored", " selectionReplacement='0'", 2, 2, {"2"}, 2},
      {"a link past the rows is ignored", " selectionReplacement='9'", 2, 2, {"2"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the previous menu lets each case start again from the default row, which the
    // assertion below confirms.
    sidebar_->CollapseAll();
    CategoryMenu* menu = ShowFive(c.thirdAttributes);
    ASSERT_EQ(menu->selected_index(), 1);
    sidebarHost_.selected.clear();
    const TSPoint press = RowPoint(menu, c.pressRow);
    MoveTo(press.x, press.y);
    Press(press.x, press.y);
    // The band heads for the pressed row at once.
    EXPECT_EQ(menu->selected_index(), c.pressRow);
    // Holds for the linking row too: the target is row 2 itself until the release replaces it.
    EXPECT_EQ(menu->highlight_target_y(), 2 + c.pressRow * kRowHeight);
    const TSPoint release = RowPoint(menu, c.releaseRow);
    window_->DispatchMouseMove(Camera(release.x, release.y), 0);
    Release(release.x, release.y);
    EXPECT_EQ(sidebarHost_.selected, c.reported);
    EXPECT_EQ(menu->selected_index(), c.selectedAfter);
  }
}

// Each frame covers the share min(10 * dt, 1) of the distance left. Steps of 0.016 and 0.05 give
// 0.16 and 0.5; 0.2 would give 2 and is capped at 1, so the band arrives in one frame without
// overshooting.
TEST_F(CategoryMenuTest, TheBandGlidesByTheFrameStep) {
  for (float dt : {0.016f, 0.05f, 0.2f}) {
    SCOPED_TRACE(dt);
    sidebar_->CollapseAll();
    CategoryMenu* menu = ShowFive();
    // A first selection jumps.
    EXPECT_EQ(menu->highlight_y(), 2 + kRowHeight);
    menu->SetSelectedIndex(4);
    const float target = 2 + 4 * kRowHeight;
    // Carried from frame to frame by the same formula. With dt 0.05 the three rows of distance
    // halve each time, leaving an eighth after three frames.
    float expected = menu->highlight_y();
    for (int frame = 0; frame < 3; ++frame) {
      Step(dt);
      const float k = std::min(10.0f * dt, 1.0f);
      expected = (1 - k) * expected + k * target;
      EXPECT_NEAR(menu->highlight_y(), expected, 1e-3f);
    }
  }
}

// Rows 0 and 2 ask for right alignment and row 1, the longest, does not. The pinned icons must
// share one right edge although their texts differ in length.
TEST_F(CategoryMenuTest, PinnedRightIconsLineUpWithTheWidestRow) {
  const std::string right =
      "<c:buttons location='ir'><c:button><c:resource reg='icon.right'/>"
      "</c:button></c:buttons>";
  const std::string left =
      "<c:buttons location='il'><c:button><c:resource reg='icon.left'/>"
      "</c:button></c:buttons>";
  CategoryMenu* menu = Show(ItemXml("A", -1, " rightAlign='1'", right) +
                            ItemXml("A much longer row", 5, "", left + right) +
                            ItemXml("B", -1, " rightAlign='1'", left + right));
  ASSERT_EQ(menu->rows().size(), 3u);
  // The menu is 13 wider than its widest row, the same 13 that remains as its width when no row
  // takes room.
  const float widest = menu->GetBounds().size.w - 13;
  for (size_t i : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(i);
    const TSRect icon = menu->rows()[i].rightIcon->GetFrame();
    EXPECT_EQ(icon.origin.x + icon.size.w, widest);
    EXPECT_TRUE(menu->rows()[i].rightIcon->IsHidden());
  }
  // The longest row ends with its own icon and the margin.
  const TSRect longest = menu->rows()[1].rightIcon->GetFrame();
  EXPECT_EQ(longest.origin.x + longest.size.w + 10, widest);
  EXPECT_EQ(menu->rows()[1].leftIcon->GetFrame().origin.x, 0.0f);
  // Icons are centred on their row.
  EXPECT_EQ(menu->rows()[1].leftIcon->GetFrame().origin.y, 2 + kRowHeight + 4);
}

TEST_F(CategoryMenuTest, LongTextEndsWithinTheSidebarsLimit) {
  CategoryMenu* menu = Show(ItemXml(std::string(1000, 'W'), 3));
  ASSERT_EQ(menu->rows().size(), 1u);
  // min(300, floor(0.27 * 1200)) - 20.
  EXPECT_LE(menu->rows()[0].textImage->size().w, 280.0f);
  // The lower bound shows that the text was shortened to fit and not dropped.
  EXPECT_GT(menu->rows()[0].textImage->size().w, 200.0f);
}

// An index past the rows is stored as given, but the band keeps its old target because there is no
// row to move to. The next press must still work from that state.
TEST_F(CategoryMenuTest, ASelectionPastTheRowsMovesNoBandAndAPressStillChooses) {
  CategoryMenu* menu = ShowFive();
  const float band = menu->highlight_target_y();
  menu->SetSelectedIndex(9);
  EXPECT_EQ(menu->selected_index(), 9);
  EXPECT_EQ(menu->highlight_target_y(), band);
  sidebarHost_.selected.clear();
  const TSPoint press = RowPoint(menu, 0);
  MoveTo(press.x, press.y);
  Press(press.x, press.y);
  Release(press.x, press.y);
  EXPECT_EQ(sidebarHost_.selected, std::vector<std::string>{"0"});
  // Dragged below the last row, or above the first, the press stays on
  // the nearest row.
  const TSPoint third = RowPoint(menu, 3);
  Press(third.x, third.y);
  // 40 pixels under the menu's bottom edge, where no row lies; the drag still resolves to row 4.
  const TSPoint below = PixelOf(menu, TSPoint{20, menu->GetBounds().size.h + 40});
  window_->DispatchMouseMove(Camera(below.x, below.y), 0);
  EXPECT_EQ(menu->selected_index(), 4);
  const TSPoint above = PixelOf(menu, TSPoint{20, -30});
  window_->DispatchMouseMove(Camera(above.x, above.y), 0);
  EXPECT_EQ(menu->selected_index(), 0);
  Release(above.x, above.y);
  // The second "0" is reported although row 0 was selected before this press, because the press
  // had moved the selection to row 3.
  EXPECT_EQ(sidebarHost_.selected, (std::vector<std::string>{"0", "0"}));
}

// The menu stands alone, without sidebar or window. With no rows the press is not taken, and a
// drag or release that arrives anyway must leave the selection at -1.
TEST_F(CategoryMenuTest, AnEmptyMenuIgnoresTheMouse) {
  CategoryMenu menu;
  WindowEvent event;
  event.down = true;
  EXPECT_FALSE(menu.OnMouseDown(event));
  menu.OnMouseDrag(event);
  menu.OnMouseUp(event);
  EXPECT_EQ(menu.selected_index(), -1);
  // Rows added outside a window have no text and take no room.
  menu.AddRow(0, -1, FtFont::TextList(), nullptr, nullptr, false, 0, 0, 0);
  menu.LayoutIfNeeded();
  EXPECT_EQ(menu.rows()[0].textImage, nullptr);
  // The row adds nothing to either side: 13 is the fixed extra width and 2 the space above the
  // first row.
  EXPECT_EQ(menu.GetBounds().size, (TSSize{13, 2}));
}

}  // namespace
}  // namespace tesselo
