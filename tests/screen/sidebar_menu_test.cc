// The sidebar: its headers, the pinned preference, opening and collapsing,
// the first layout, the room the HUD gives it, the pin and the category
// width.
#include "core/ui/screen/sidebar_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ui/screen/hud_layer.h"
#include "screen/sidebar_test_support.h"

namespace tesselo {
namespace {

using testing_support::ButtonXml;
using testing_support::ItemXml;
using testing_support::kBandHeight;
using testing_support::kPinSize;
using testing_support::ListXml;
using testing_support::OwnButtonsXml;
using testing_support::SidebarTest;
using testing_support::SystemProperty;
using testing_support::TestPreferenceGroup;
using testing_support::UnpinnedSidebarTest;

// Window pixels inside the first entry's header ("Discover"): the sidebar
// sits 8 below the window's top.
constexpr float kOverX = 10.0f;
// This is 48: the channels header covers 8 to 38, and the point lies 10 into the next band.
constexpr float kOverY = 8.0f + kBandHeight + 10.0f;

// Clearing the sidebar leaves the channels header, and the fixture's controller then adds one
// header and section per entry: 1 + 3 = 4. A header index is therefore the entry index plus one,
// which the tests below depend on.
TEST_F(SidebarTest, BuildsChannelsThenOneHeaderPerEntry) {
  ASSERT_EQ(sidebar_->header_count(), 4u);
  SidebarMenuHeader* channels = sidebar_->GetHeader(0);
  EXPECT_FALSE(channels->interactive());
  EXPECT_NE(channels->title_image(), nullptr);
  // 0 marks the first header of the stack, 1 those between and 2 the last.
  const std::vector<int> positions = {0, 1, 1, 2};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sidebar_->GetHeader(i)->group_position(), positions[i]);
    EXPECT_NE(sidebar_->GetSection(i), nullptr);
  }
  EXPECT_EQ(sidebar_->GetHeader(1)->GetTooltip(), u"Discover tooltip");
  EXPECT_EQ(sidebar_->GetHeader(1)->icon().size, (TSSize{20, 20}));
  // No header is current until a layout selects one.
  EXPECT_EQ(sidebar_->current_index(), 4u);
}

TEST_F(SidebarTest, AfterRemovingAllSectionsOnlyChannelsStaysUnderThePin) {
  sidebar_->RemoveAllSections();
  Step(0.0);
  ASSERT_EQ(sidebar_->header_count(), 1u);
  EXPECT_FALSE(sidebar_->GetHeader(0)->interactive());
  EXPECT_EQ(sidebar_->GetChildren().back(), sidebar_->pin());
  EXPECT_EQ(sidebar_->GetBounds().size.h, kBandHeight);
}

TEST_F(SidebarTest, ThePinnedPreferenceIsReadOnceAndUnreadableValuesAreRemoved) {
  struct Case {
    const char16* stored;  // null: absent
    bool pinned;
    bool removed;
  };
  // "1" and "0" are taken as they stand. An absent value means pinned, and so do the three
  // unreadable texts, which are also removed from the store.
  const Case cases[] = {{u"1", true, false},  {u"0", false, false}, {nullptr, true, false},
                        {u"yes", true, true}, {u"", true, true},    {u"2", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? testing_support::Narrow(c.stored) : "<absent>");
    if (c.stored != nullptr) {
      testing_support::SetPreference(SidebarMenu::kPinnedKey, c.stored);
    } else {
      testing_support::RemovePreference(SidebarMenu::kPinnedKey);
    }
    // The constructor reads the preference, so it has to be stored first; the fixture's own
    // sidebar was built earlier and would not show the change.
    SidebarMenu menu(controller_);
    EXPECT_EQ(menu.IsExpanded(), c.pinned);
    EXPECT_EQ(menu.pin()->pinned(), c.pinned);
    EXPECT_EQ(menu.GetShownFraction(), c.pinned ? 1.0f : 0.0f);
    string16 left;
    const bool has = TestPreferenceGroup()->Get(SidebarMenu::kPinnedKey, &left);
    // The unreadable text must be gone; an absent key and a different value both pass.
    if (c.removed) {
      EXPECT_FALSE(has && left == c.stored);
    } else if (c.stored != nullptr) {
      EXPECT_EQ(left, c.stored);
    }
  }
}

TEST_F(UnpinnedSidebarTest, CollapsesOnlyWhenItsTimerFiresAfterTheMouseLeft) {
  EXPECT_FALSE(sidebar_->IsExpanded());
  const float collapsed = sidebar_->GetBounds().size.w;
  // The 20-wide entry icons decide the closed width; the channels header alone would give 24.
  EXPECT_EQ(collapsed, 8.0f + 20.0f);
  MoveTo(kOverX, kOverY);
  EXPECT_TRUE(sidebar_->IsExpanded());
  EXPECT_FALSE(sidebar_->collapse_timer()->IsRunning());
  // The opening has to end first: leaving during it starts no timer, as the next test shows.
  Settle();
  const float open = sidebar_->GetBounds().size.w;
  EXPECT_GT(open, collapsed);
  EXPECT_EQ(sidebar_->GetShownFraction(), 1.0f);
  // The mouse leaves once everything rests: the 0.3 s timer starts.
  MoveTo(800, 300);
  AsyncTimer* timer = sidebar_->collapse_timer();
  EXPECT_TRUE(timer->IsRunning());
  EXPECT_DOUBLE_EQ(timer->GetInterval(), 0.3);
  EXPECT_TRUE(sidebar_->IsExpanded());
  // Coming back stops it.
  MoveTo(kOverX, kOverY);
  EXPECT_FALSE(timer->IsRunning());
  MoveTo(800, 300);
  ASSERT_TRUE(timer->IsRunning());
  // The timer's call.
  sidebar_->Collapse();
  // Zero-length frames start the animation and let the layout follow. The 0.15 s between them is
  // half of its 0.3 s, and the later 0.2 s ends it.
  Step(0.0);
  Step(0.15);
  Step(0.0);
  const float half = sidebar_->GetBounds().size.w;
  EXPECT_GT(half, collapsed);
  EXPECT_LT(half, open);
  Step(0.2);
  Step(0.0);
  EXPECT_EQ(sidebar_->GetBounds().size.w, collapsed);
  // The width is published as whole-number text, here "28".
  EXPECT_EQ(SystemProperty(u"sys.sidebar-width"), std::to_string(static_cast<int>(collapsed)));
}

TEST_F(UnpinnedSidebarTest, LeavingWhileItOpensLeavesItOpen) {
  MoveTo(kOverX, kOverY);
  Step(0.1);
  // With the sidebar already at rest the leave would start the timer, and the early leave would go
  // untested.
  ASSERT_TRUE(sidebar_->IsAnimating());
  MoveTo(800, 300);
  EXPECT_FALSE(sidebar_->collapse_timer()->IsRunning());
  // Two seconds go well past the opening's end, to show that the timer is not started late either.
  Step(1.0);
  Step(1.0);
  EXPECT_TRUE(sidebar_->IsExpanded());
  EXPECT_FALSE(sidebar_->collapse_timer()->IsRunning());
}

TEST_F(SidebarTest, APinnedSidebarNeverStartsTheTimer) {
  MoveTo(kOverX, kOverY);
  Step(0.5);
  MoveTo(800, 300);
  EXPECT_FALSE(sidebar_->collapse_timer()->IsRunning());
  Step(1.0);
  EXPECT_TRUE(sidebar_->IsExpanded());
}

TEST_F(UnpinnedSidebarTest, UnpinningStartsTheTimerAndTheClickIsLogged) {
  MoveTo(kOverX, kOverY);
  Settle();
  sidebar_->pin()->Click(true);
  EXPECT_TRUE(sidebar_->pin()->pinned());
  string16 stored;
  ASSERT_TRUE(TestPreferenceGroup()->Get(SidebarMenu::kPinnedKey, &stored));
  EXPECT_EQ(stored, u"1");
  // The picture names what the next click does: a pinned sidebar shows the unpin part.
  EXPECT_EQ(sidebar_->pin()->up_part(), UIPart("sidebar.unpin"));
  MoveTo(800, 300);
  EXPECT_FALSE(sidebar_->collapse_timer()->IsRunning());
  // The mouse is already away, so no further leave will come; unpinning itself has to start the
  // timer.
  sidebar_->pin()->Click(true);
  EXPECT_FALSE(sidebar_->pin()->pinned());
  ASSERT_TRUE(TestPreferenceGroup()->Get(SidebarMenu::kPinnedKey, &stored));
  EXPECT_EQ(stored, u"0");
  EXPECT_TRUE(sidebar_->collapse_timer()->IsRunning());
  const std::string pin = StatsLog::GetButtonName(StatsLog::kButtonSidebarPin);
  EXPECT_EQ(log_->ButtonNames(), (std::vector<std::string>{pin, pin}));
}

TEST_F(SidebarTest, TheFirstLayoutJumpsToItsTargetsAndLaterOnesAnimate) {
  EXPECT_FALSE(sidebar_->IsAnimating());
  const float width = sidebar_->GetBounds().size.w;
  // The width already equals the animation's target, so nothing is left to run after the fixture's
  // first layout.
  EXPECT_EQ(width, sidebar_->width_animation().to);
  EXPECT_EQ(SystemProperty(u"sys.sidebar-width"), std::to_string(static_cast<int>(width)));
  // A layout shown later opens its section over 0.3 s.
  sidebar_->ShowLayoutList(
      ReadLayout(u"Discover", ListXml("", "<c:subheader id='s'>" + OwnButtonsXml({"button.a"}) +
                                              ItemXml("Cats") + "</c:subheader>")));
  Step(0.0);
  EXPECT_TRUE(sidebar_->IsAnimating());
  EXPECT_EQ(sidebar_->GetSectionHeight(1), 0.0f);
  Step(0.15);
  EXPECT_GT(sidebar_->GetSectionHeight(1), 0.0f);
  Step(0.2);
  Step(0.0);
  EXPECT_FALSE(sidebar_->IsAnimating());
  EXPECT_EQ(sidebar_->GetSectionHeight(1), sidebar_->GetSection(1)->GetSize().h);
}

TEST_F(SidebarTest, ASectionTallerThanTheRoomIsCutAndScrollsInside) {
  std::string items;
  for (int i = 0; i < 200; ++i) items += ItemXml("Item " + std::to_string(i), i);
  sidebar_->ShowLayoutList(
      ReadLayout(u"Discover", ListXml("", "<c:subheader id='s'>" + OwnButtonsXml({"button.a"}) +
                                              items + "</c:subheader>")));
  Settle();
  // The HUD's room: 600 - 43 - 8 - 10 below the sidebar's top, less the
  // four headers.
  const float room = 539.0f - 4 * kBandHeight;
  SidebarMenuSection* section = sidebar_->GetSection(1);
  // With four headers of 30 the room is 539 - 120 = 419, and headers and section together then
  // fill the 539 exactly.
  EXPECT_EQ(section->max_height(), room);
  EXPECT_EQ(section->GetBounds().size.h, room);
  EXPECT_EQ(sidebar_->GetBounds().size.h, 4 * kBandHeight + room);
  // Below the row of buttons (5 + 20) the viewport takes what is left.
  const TSRect viewport = section->scroller()->GetFrame();
  EXPECT_EQ(viewport.origin.y, 25.0f);
  // This is 394, while 200 rows of 20 and the 2 at the top need 4002. The scroll to 1000 stays
  // below 4002 - 394 = 3608, so it is taken unchanged.
  EXPECT_EQ(viewport.size.h, room - 25.0f);
  EXPECT_GT(section->categories()->GetBounds().size.h, viewport.size.h);
  section->scroller()->ScrollTo(false, 1000.0f);
  EXPECT_EQ(section->categories()->GetBounds().origin.y, 1000.0f);
}

TEST_F(SidebarTest, HeadersReachingTheRoomHideAndLockTheToolbars) {
  struct Case {
    float windowWidth;
    float windowHeight;
    bool locked;
  };
  // Room: height - 61; width: round((width - 248) / 2) - 10.
  const Case cases[] = {{1200, 181, true}, {1200, 182, false}, {1200, 600, false},
                        {300, 600, true},  {1200, 100, true},  {1200, 600, false}};
  // Four headers need 120: a height of 181 leaves exactly that and locks, 182 leaves 121 and does
  // not. At 300 wide, 52 / 2 - 10 leaves 16, less than even a closed header. The last case returns
  // to a large window, so that the unlocking is tested too.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
    Resize(c.windowWidth, c.windowHeight);
    sidebar_->SetNeedsLayout();
    Step(0.0);
    EXPECT_EQ(hud_->AreToolbarsLocked(), c.locked);
    EXPECT_EQ(hud_->AreToolbarsHidden(), c.locked);
  }
}

TEST_F(SidebarTest, ThePinSitsAtTheRightEndOfChannels) {
  SidebarMenu::Pin* pin = sidebar_->pin();
  EXPECT_FALSE(pin->IsHidden());
  const float width = sidebar_->GetBounds().size.w;
  EXPECT_EQ(pin->GetPosition(), (TSPoint{std::round(width - kPinSize - 2.0f),
                                         std::round((kBandHeight - kPinSize) / 2.0f)}));
}

TEST_F(UnpinnedSidebarTest, ThePinShowsOnlyOnceTheSidebarIsFullyOpen) {
  SidebarMenu::Pin* pin = sidebar_->pin();
  EXPECT_TRUE(pin->IsHidden());
  MoveTo(kOverX, kOverY);
  Step(0.15);
  EXPECT_TRUE(pin->IsHidden());
  // This makes 0.35 s, past the 0.3 s opening; the zero-length frames then let the layout place
  // and show the pin.
  Step(0.2);
  Step(0.0);
  Step(0.0);
  EXPECT_FALSE(pin->IsHidden());
  EXPECT_EQ(pin->GetPosition().x, std::round(sidebar_->GetBounds().size.w - kPinSize - 2.0f));
}

TEST_F(SidebarTest, TheCategoryWidthFollowsTheWindow) {
  struct Case {
    float windowWidth;
    float limit;
  };
  // The limits fit 27 percent of the window, cut to a whole number and at most 300: 1111 gives
  // 299.97 and so 299, while 1200 would give 324.
  const Case cases[] = {{1200, 300}, {1000, 270}, {400, 108}, {1111, 299}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowWidth);
    Resize(c.windowWidth, 600);
    EXPECT_EQ(sidebar_->GetMaxCategoryMenuWidth(), c.limit);
  }
  // A sidebar outside a window has no width to follow and takes the maximum.
  SidebarMenu unattached(controller_);
  EXPECT_EQ(unattached.GetMaxCategoryMenuWidth(), 300.0f);
}

TEST_F(SidebarTest, ALayoutOpensItsEntryWithTheListHeaderAsBadge) {
  // Entry names match in any case.
  sidebar_->ShowLayoutList(ReadLayout(
      u"places", ListXml("Favourites", "<c:subheader id='s'>" + OwnButtonsXml({"button.a"}) +
                                           ItemXml("Cats", 3) + "</c:subheader>")));
  Step(0.5);
  EXPECT_EQ(sidebar_->current_index(), 2u);
  SidebarMenuHeader* places = sidebar_->GetHeader(2);
  EXPECT_TRUE(places->highlighted());
  EXPECT_TRUE(places->IsExpanded());
  EXPECT_NE(places->badge_image(), nullptr);
  EXPECT_FALSE(sidebar_->GetSection(2)->IsEmpty());
  EXPECT_TRUE(sidebar_->GetSection(1)->IsEmpty());

  // A name no entry has shows nothing and leaves no header current.
  sidebar_->ShowLayoutList(ReadLayout(u"Nowhere", ListXml("X", "")));
  // The lookup answers 3, one past the last entry, which as a header index is 4, the header count.
  EXPECT_EQ(sidebar_->current_index(), sidebar_->header_count());
  EXPECT_FALSE(places->IsExpanded());

  // Opens Places again, so that CollapseAll has a badge, a section and a current header to clear.
  sidebar_->ShowLayoutList(ReadLayout(
      u"Places",
      ListXml("Favourites", "<c:subheader id='s'>" + ItemXml("Cats") + "</c:subheader>")));
  sidebar_->CollapseAll();
  Step(0.5);
  for (size_t i = 0; i < sidebar_->header_count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(sidebar_->GetHeader(i)->IsExpanded());
    EXPECT_EQ(sidebar_->GetHeader(i)->badge_image(), nullptr);
    EXPECT_TRUE(sidebar_->GetSection(i)->IsEmpty());
  }
  EXPECT_EQ(sidebar_->current_index(), sidebar_->header_count());
  // CollapseAll closes the sections, not the sidebar itself.
  EXPECT_TRUE(sidebar_->IsExpanded());
}

TEST_F(SidebarTest, EntryIndicesBeyondTheHeadersAreIgnored) {
  // These calls take entry indices, so 0 reaches header 1.
  sidebar_->ToggleSection(0);
  EXPECT_TRUE(sidebar_->GetHeader(1)->IsExpanded());
  sidebar_->ToggleSection(0);
  EXPECT_FALSE(sidebar_->GetHeader(1)->IsExpanded());
  // Entry 3 is out of range although header 3 exists. The last value is the largest size_t: adding
  // one to get a header index would wrap to 0 and reach channels.
  for (size_t index : {size_t{3}, size_t{4}, static_cast<size_t>(-1)}) {
    sidebar_->ToggleSection(index);
    sidebar_->DeselectHeader(index);
  }
  sidebar_->SelectSection(u"Local");
  EXPECT_TRUE(sidebar_->GetHeader(3)->highlighted());
  sidebar_->DeselectHeader(2);
  EXPECT_FALSE(sidebar_->GetHeader(3)->highlighted());
  Step(0.5);
}

TEST_F(SidebarTest, AHeaderClickRunsItsActionAndKeepsItsHighlight) {
  const TSPoint at = PixelOf(sidebar_->GetHeader(2), TSPoint{10, 10});
  MoveTo(at.x, at.y);
  Press(at.x, at.y);
  Release(at.x, at.y);
  // The handler records its entry index, so header 2 gives 1.
  EXPECT_EQ(sidebarHost_.clicks, std::vector<size_t>{1});
  EXPECT_TRUE(sidebar_->GetHeader(2)->highlighted());
}

}  // namespace
}  // namespace tesselo
