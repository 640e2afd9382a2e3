// Sidebar sections filled from parsed channel layouts: rows of buttons, the
// category list under the selected group, stretching, clipping while the
// section opens, category choices and bad lists.
#include "core/ui/screen/sidebar_menu_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/button.h"
#include "screen/sidebar_test_support.h"

namespace tesselo {
namespace {

using testing_support::ButtonXml;
using testing_support::ItemXml;
using testing_support::kRowHeight;
using testing_support::ListXml;
using testing_support::OwnButtonsXml;
using testing_support::SidebarTest;

// Checks how a parsed layout becomes a sidebar section: rows of buttons, the category list below
// one of them, and the size and clip of the whole. Pieces of XML are parsed into a layout, shown
// under the name Discover, and the section is read back at index 1, since index 0 belongs to
// channels. Geometry is read after the 0.3 s opening has ended, except in the clipping test, which
// also looks halfway. Row positions are in the section's coordinates, button frames in their
// row's.
class SidebarSectionTest : public SidebarTest {
 protected:
  // Shows `list` under "Discover" and lets the section open.
  SidebarMenuSection* Show(const std::string& list) {
    sidebar_->ShowLayoutList(ReadLayout(u"Discover", list));
    Settle();
    return sidebar_->GetSection(1);
  }
};

TEST_F(SidebarSectionTest, AGroupWithoutOwnButtonsGivesOneButtonOffsetTwice) {
  SidebarMenuSection* section = Show(ListXml("",
                                             "<c:subheader id='s'><c:resource reg='button.a'/>"
                                             "<c:offset width='7' height='3'/></c:subheader>"));
  ASSERT_EQ(section->rows().size(), 1u);
  const SidebarMenuSection::ButtonVec* row = section->rows()[0].get();
  ASSERT_EQ(row->buttons().size(), 1u);
  // The group has no button list, so its own resource becomes the button. The offset of 7 by 3
  // moves the row to (40, 8) and then the button inside it, which so starts at (47, 11) in the
  // section.
  EXPECT_EQ(row->GetPosition(), (TSPoint{33 + 7, 5 + 3}));
  EXPECT_EQ(row->buttons()[0]->GetFrame(), (TSRect{{7, 3}, {40, 20}}));
  EXPECT_TRUE(section->categories()->IsHidden());
  // 5 + lead 3 + the tallest button; 33 + 7 + the row's content (7 + 40) + 8.
  EXPECT_EQ(section->GetSize(), (TSSize{33 + 7 + 47 + 8, 5 + 3 + 20}));
}

TEST_F(SidebarSectionTest, TheCategoryListSitsBelowTheSelectedGroupsRow) {
  const std::string groups = "<c:subheader id='a'>" + OwnButtonsXml({"button.a"}) +
                             "</c:subheader>" + "<c:subheader id='b'>" +
                             OwnButtonsXml({"button.a"}) + ItemXml("Cats") + ItemXml("Dogs") +
                             ItemXml("Fish") + "</c:subheader>" + "<c:subheader id='c'>" +
                             OwnButtonsXml({"button.a"}) + "</c:subheader>";
  SidebarMenuSection* section = Show(ListXml("", groups));
  ASSERT_EQ(section->rows().size(), 3u);
  EXPECT_EQ(section->category_row(), 1u);
  EXPECT_FALSE(section->categories()->IsHidden());
  // Three rows of 20 and 2 at the top make 62. The list starts at 25 + 20 = 45, under row 1, and
  // pushes row 2 down to 107; the section ends at 127.
  const float list_height = 2 + 3 * kRowHeight;
  EXPECT_EQ(section->rows()[0]->GetPosition().y, 5);
  EXPECT_EQ(section->rows()[1]->GetPosition().y, 25);
  EXPECT_EQ(section->scroller()->GetFrame().origin, (TSPoint{23, 45}));
  EXPECT_EQ(section->scroller()->GetFrame().size.h, list_height);
  EXPECT_EQ(section->rows()[2]->GetPosition().y, 45 + list_height);
  EXPECT_EQ(section->GetBounds().size.h, 45 + list_height + 20);
}

TEST_F(SidebarSectionTest, AStretchedLastButtonEndsFortyOneAndTheLeadBeforeTheEdge) {
  SidebarMenuSection* section =
      Show(ListXml("", "<c:subheader id='s' stretch='true'><c:offset width='6' height='0'/>" +
                           OwnButtonsXml({"button.a", "button.b"}) +
                           ItemXml("A long category name") + "</c:subheader>"));
  ASSERT_EQ(section->rows().size(), 1u);
  const SidebarMenuSection::ButtonVec* row = section->rows()[0].get();
  ASSERT_EQ(row->buttons().size(), 2u);
  const Button* last = row->buttons()[1].get();
  const float width = section->GetBounds().size.w;
  EXPECT_EQ(last->GetFrame().origin.x, 40.0f);
  // For a width of 240 this is 240 - 41 - 6 - 40 = 153. The button's width comes from the
  // section's, so it must not count toward it, or the two would feed each other.
  EXPECT_EQ(last->GetBounds().size.w, width - 41 - 6 - 40);
  EXPECT_TRUE(last->stretch());
  // The stretched button does not widen the section.
  EXPECT_EQ(row->GetContentWidth(), 40.0f);
}

TEST_F(SidebarSectionTest, ContentIsClippedWhileTheSectionOpens) {
  sidebar_->ShowLayoutList(ReadLayout(
      u"Discover", ListXml("", "<c:subheader id='s'>" + OwnButtonsXml({"button.a"}) +
                                   ItemXml("Cats") + ItemXml("Dogs") + "</c:subheader>")));
  SidebarMenuSection* section = sidebar_->GetSection(1);
  // The first frame starts the opening, the second brings it to half of 0.3 s, and the third lets
  // the layout follow. Show() would have run it to the end.
  Step(0.0);
  Step(0.15);
  Step(0.0);
  // GetSize is the height the content wants, GetBounds what is shown now.
  const float full = section->GetSize().h;
  const float shown = section->GetBounds().size.h;
  EXPECT_GT(shown, 0.0f);
  EXPECT_LT(shown, full);
  Draw();
  const TSPoint origin = PixelOf(section, TSPoint{0, 0});
  // Without this flag the loop would also pass when nothing was clipped at the section's origin.
  bool clipped = false;
  for (const RecordingWindow::ClipEvent& event : window_->clip_events) {
    if (event.op == "push" && event.rect.origin == origin) {
      EXPECT_EQ(event.rect.size.h, shown);
      clipped = true;
    }
  }
  EXPECT_TRUE(clipped);
  Step(0.2);
  Step(0.0);
  Step(0.0);
  EXPECT_EQ(section->GetBounds().size.h, full);
}

TEST_F(SidebarSectionTest, ChoosingACategoryAppliesItThroughTheLayoutManager) {
  SidebarMenuSection* section =
      Show(ListXml("", "<c:subheader id='s'>" + ItemXml("Cats") + ItemXml("Dogs") +
                           ItemXml("Fish") + "</c:subheader>"));
  CategoryMenu* menu = section->categories();
  ASSERT_EQ(menu->rows().size(), 3u);
  // Rows start at 2, so y 47 lies in the third, which covers 42 to 62.
  const TSPoint at = PixelOf(menu, TSPoint{20, 2 + 2 * kRowHeight + 5});
  MoveTo(at.x, at.y);
  Press(at.x, at.y);
  Release(at.x, at.y);
  // The index counts from 0. A quiet choice would be recorded as "2 quiet", so this also checks
  // that the choice was not quiet.
  EXPECT_EQ(sidebarHost_.selected, std::vector<std::string>{"2"});
}

TEST_F(SidebarSectionTest, BadListsStayBounded) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += ItemXml("Row " + std::to_string(i), -5 - i);
  const std::string long_title(1000, 'M');
  struct Case {
    const char* name;
    std::string list;
    size_t rows;
    size_t categories;
  };
  const Case cases[] = {
      {"empty list", "<c:list/>", 0, 0},
      {"header only", ListXml("Only a header", ""), 0, 0},
      {"200 rows with negative counts",
       ListXml("", "<c:subheader id='s'>" + many + "</c:subheader>"), 1, 200},
      {"1000-character rows",
       ListXml("", "<c:subheader id='s'>" + ItemXml(long_title, 7) + "</c:subheader>"), 1, 1},
      {"own buttons that name missing parts",
       ListXml("",
               "<c:subheader id='s'>" + OwnButtonsXml({"no.part", "button.a"}) + "</c:subheader>"),
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties what the case before has shown, so that the counts come from this list alone.
    sidebar_->CollapseAll();
    SidebarMenuSection* section = Show(c.list);
    EXPECT_EQ(section->rows().size(), c.rows);
    EXPECT_EQ(section->categories()->rows().size(), c.categories);
    EXPECT_LE(section->GetBounds().size.w, sidebar_->GetBounds().size.w);
    // Two hundred rows need over 4000, far above the maximum height, so the section must be cut.
    EXPECT_LE(section->GetBounds().size.h, section->max_height());
    // The sum follows an open header with 200 for the title and 90 for the badge's picture: 384 in
    // all.
    EXPECT_LE(sidebar_->GetBounds().size.w, 8 + 20 + 200 + 5 + 90 + 16 + 18 + 12 + 15);
  }
}

}  // namespace
}  // namespace tesselo
