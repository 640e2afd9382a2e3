// The sidebar's headers: their size with the sidebar open or closed, the
// highlight, the badge's fade, drops on "Places", and bad entries.
#include "core/ui/screen/sidebar_menu_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/ui/drag_destination.h"
#include "screen/sidebar_test_support.h"

namespace tesselo {
namespace {

using testing_support::kArrowSize;
using testing_support::kBandHeight;
using testing_support::kCapsuleCap;
using testing_support::SidebarTest;
using testing_support::UnpinnedSidebarTest;

// Drives the headers inside the fixture's sidebar, where header 0 belongs to channels and headers
// 1 to 3 to the entries Discover, Places and Local. Mouse input goes through the window, with
// frames stepped by hand, while drags are handed straight to a header. Expected sizes are sums of
// the made-up atlas's part sizes, so changing a part in the fixture changes these numbers. The
// last test configures free-standing headers instead, a new one for each case.
TEST_F(UnpinnedSidebarTest, AHeaderWidensWithTheSidebar) {
  SidebarMenuHeader* discover = sidebar_->GetHeader(1);
  // Closed, a header is 8 plus its icon: 28 wide with the 20-wide entry icon, 24 with the 16-wide
  // icon of header 0.
  EXPECT_EQ(discover->GetSize(), (TSSize{8 + 20, kBandHeight}));
  EXPECT_EQ(sidebar_->GetHeader(0)->GetSize().w, 8 + 16);
  sidebar_->Expand();
  const float title = discover->title_image()->size().w;
  EXPECT_EQ(discover->GetSize().w, 8 + 20 + title + 5 + kArrowSize + 15);
  discover->SetBadge(u"Favs");
  ASSERT_NE(discover->badge_image(), nullptr);
  // A badge adds its own picture, two capsule ends of 8 and 18 more, so 34 beyond the picture.
  EXPECT_EQ(discover->GetSize().w, 8 + 20 + title + 5 + discover->badge_image()->size().w +
                                       2 * kCapsuleCap + 18 + kArrowSize + 15);
  // Empty text takes the badge away rather than leaving an empty capsule.
  discover->SetBadge(u"");
  EXPECT_EQ(discover->badge_image(), nullptr);
}

TEST_F(SidebarTest, ChannelsNeverHighlightsWhileOtherHeadersDo) {
  struct Case {
    size_t header;
    float bandWhilePressed;
  };
  // Header 0 has no click action, so even a held press must leave its band at 0; header 1 got a
  // handler from the fixture's controller.
  const Case cases[] = {{0, 0.0f}, {1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    SidebarMenuHeader* header = sidebar_->GetHeader(c.header);
    // Away from the pin at the right end of the first header.
    const TSPoint at = PixelOf(header, TSPoint{6, 10});
    MoveTo(at.x, at.y);
    Press(at.x, at.y);
    Step(0.5);
    EXPECT_EQ(header->GetBandAlpha(), c.bandWhilePressed);
    Release(at.x, at.y);
  }
  // Without a click action the press leaves no highlight.
  EXPECT_FALSE(sidebar_->GetHeader(0)->highlighted());
  EXPECT_TRUE(sidebar_->GetHeader(1)->highlighted());
  // The band under the mouse shows at 0.4 on an interactive header that is
  // not highlighted.
  const TSPoint over = PixelOf(sidebar_->GetHeader(2), TSPoint{6, 10});
  MoveTo(over.x, over.y);
  EXPECT_FLOAT_EQ(sidebar_->GetHeader(2)->GetBandAlpha(), 0.4f);
}

TEST_F(UnpinnedSidebarTest, ABadgeFadesInWhenItFitsAndOutWhenNot) {
  SidebarMenuHeader* places = sidebar_->GetHeader(2);
  places->SetBadge(u"Favourites");
  // Collapsed, the header is narrower than the badge: it stays out.
  Draw();
  // The fade is counted from a drawing, so the waits stand between drawings: one starts it, the
  // next applies the elapsed time.
  Step(0.5);
  Draw();
  EXPECT_EQ(places->GetBadgeAlpha(), 0.0f);
  sidebar_->Expand();
  Settle();
  Draw();
  // Half of about 0.3 s gives 0.5; the later 0.2 s makes 0.35 s in all, past the end, so the alpha
  // is then exactly 1.
  Step(0.15);
  Draw();
  EXPECT_NEAR(places->GetBadgeAlpha(), 0.5f, 0.05f);
  Step(0.2);
  Draw();
  EXPECT_EQ(places->GetBadgeAlpha(), 1.0f);
  sidebar_->Collapse();
  Settle();
  Draw();
  Step(0.35);
  Draw();
  EXPECT_EQ(places->GetBadgeAlpha(), 0.0f);
}

TEST_F(SidebarTest, PlacesTakesOnlyItemsThatMayBeStarred) {
  auto starrable = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  auto fixed = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  fixed->canFavorite_ = false;
  struct Case {
    const char* name;
    size_t header;
    DragInfo info;
    bool taken;  // what the sidebar controller answers
    int over;
    int dropped;
  };
  DragInfo picture_only;
  picture_only.payloads[kDragTypeImage] = BitmapPtr();
  // The sidebar controller is asked only at the drop: when it declines, entering still answers 3
  // and the drop answers 0. The other refusals are the header's own, so the controller is not
  // asked in them.
  const Case cases[] = {
      {"starrable on Places", 2, DragInfo::OfItem(starrable, nullptr), true, 3, 1},
      {"declined by the controller", 2, DragInfo::OfItem(starrable, nullptr), false, 3, 0},
      {"not starrable", 2, DragInfo::OfItem(fixed, nullptr), true, 0, 0},
      {"no item", 2, picture_only, true, 0, 0},
      {"starrable on Discover", 1, DragInfo::OfItem(starrable, nullptr), true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SidebarMenuHeader* header = sidebar_->GetHeader(c.header);
    sidebarHost_.dropTaken = c.taken;
    const int drops = sidebarHost_.drops;
    EXPECT_EQ(header->OnDragEnter(c.info), c.over);
    EXPECT_EQ(header->drop_hover(), c.over == 3);
    if (c.over == 3) {
      EXPECT_EQ(header->GetBandAlpha(), 1.0f);
    }
    EXPECT_EQ(header->OnDrop(c.info), c.dropped);
    EXPECT_FALSE(header->drop_hover());
    // The count runs on across cases, so only its growth is compared; a declined drop counts too.
    EXPECT_EQ(sidebarHost_.drops, drops + (c.over == 3 ? 1 : 0));
  }
  SidebarMenuHeader* places = sidebar_->GetHeader(2);
  places->OnDragOver(DragInfo::OfItem(starrable, nullptr));
  // The leave gets an empty DragInfo, so the hover must clear whatever the payload.
  places->OnDragLeave(DragInfo());
  EXPECT_FALSE(places->drop_hover());
}

TEST_F(SidebarTest, APressedOpenHeaderDraggedOutKeepsItsHighlight) {
  struct Case {
    size_t header;
    bool open;
    bool highlightedOutside;
  };
  const Case cases[] = {{1, true, true}, {3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    SidebarMenuHeader* header = sidebar_->GetHeader(c.header);
    header->SetExpanded(c.open);
    const TSPoint at = PixelOf(header, TSPoint{6, 10});
    MoveTo(at.x, at.y);
    Press(at.x, at.y);
    EXPECT_TRUE(header->highlighted());
    // Dispatched without a frame, so the highlight must change at the move itself, not at the next
    // update.
    window_->DispatchMouseMove(Camera(800, 300), 0);
    EXPECT_EQ(header->highlighted(), c.highlightedOutside);
    // Clicks add up over the cases. The open header, still highlighted, does click although the
    // release is outside.
    const size_t clicks = sidebarHost_.clicks.size();
    Release(800, 300);
    // Released outside a closed header: no click.
    EXPECT_EQ(sidebarHost_.clicks.size(), clicks + (c.highlightedOutside ? 1 : 0));
  }
}

TEST_F(SidebarTest, BadEntriesGiveBoundedHeaders) {
  const std::string long_text(1000, 'W');
  struct Case {
    const char* name;
    std::string title;
    std::string icon;
    bool hasTitle;
    float iconWidth;
  };
  // A part that does not exist leaves no width for the icon, while a picture that fails to load
  // and an empty address both keep 20.
  const Case cases[] = {
      {"long name", long_text, "uiparts:icon.a", true, 20},
      {"empty name", "", "uiparts:icon.a", false, 20},
      {"missing part", "Name", "uiparts:no.such.part", true, 0},
      {"icon that cannot load", "Name", "http://127.0.0.1:9/missing.png", true, 20},
      {"empty icon", "Name", "", true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientConfig_SidebarConfig entry;
    entry.set_name(c.title);
    entry.set_layout_type(c.title);
    entry.set_tooltip(long_text);
    entry.set_icon_url(c.icon);
    SidebarMenuHeader header;
    header.Configure(entry);
    EXPECT_EQ(header.title_image() != nullptr, c.hasTitle);
    if (c.hasTitle) {
      EXPECT_LE(header.title_image()->size().w, 200.0f);
    }
    EXPECT_EQ(header.icon().size.w, c.iconWidth);
    EXPECT_EQ(header.GetTooltip().size(), 1000u);
    EXPECT_FALSE(header.accepts_drops());
    // An empty title keeps the one before.
    const BitmapPtr before = header.title_image();
    // In the empty-name case the picture before is null and stays null.
    header.SetContents(UIPart(), u"", false);
    EXPECT_EQ(header.title_image(), before);
  }
}

}  // namespace
}  // namespace tesselo
