// The thumb strip: its geometry (narrow strips included), the cells of a
// feed without advertisements, paging with the buttons, scrolling to the
// selected item, the feed asked for the items around the view, images given
// up far from it, clicks, drags and the wheel.
#include "core/ui/screen/thumbstrip_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/render/window_event.h"
#include "screen/detail_test_support.h"

namespace tesselo {
namespace {

using testing_support::DetailBarsTest;
using testing_support::Narrow;

class ThumbstripTest : public DetailBarsTest {
 protected:
  // A strip of its own, not in the bar, `width` wide.
  std::unique_ptr<ThumbstripLayer> Strip(float width) {
    auto strip = std::make_unique<ThumbstripLayer>(controller_);
    strip->SetBounds(TSRect{{0, 0}, {width, 101}});
    strip->Layout();
    return strip;
  }
  static std::vector<std::string> Guids(const ThumbstripLayer& strip) {
    std::vector<std::string> guids;
    for (const auto& cell : strip.cells()) guids.push_back(Narrow(cell->item()->guid_));
    return guids;
  }
  static WindowEvent Wheel(float dx, float dy) {
    WindowEvent event;
    event.type = WindowEvent::kScrollWheel;
    event.delta = TSPoint{dx, dy};
    return event;
  }
  // The detail view shows `feed` (the bar's own strip).
  void ShowInDetail(const ContentFeedPtr& feed) {
    if (feeds_->GetFeed() != feed) feeds_->SetFeed(feed);
    testing_support::ShowDisplayAtOnce(controller_, false);
    Step(0.0);
  }
};

TEST_F(ThumbstripTest, GeometryForWideAndNarrowStrips) {
  struct Case {
    float width;
    float gap;
  };
  // Visible width = width - 100; n = nearest(visible / 121); below two cells
  // the gap is 14.
  const Case cases[] = {{1000, 25}, {700, 16}, {400, 86}, {281.5f, -33},
                        {281, 14},  {250, 14}, {100, 14}, {0, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto strip = Strip(c.width);
    EXPECT_EQ(strip->visible_width(), c.width - 100);
    EXPECT_EQ(strip->gap(), c.gap);
    EXPECT_EQ(strip->pitch(), 107 + c.gap);
    EXPECT_TRUE(std::isfinite(strip->gap()));
    EXPECT_EQ(strip->previous_page_button()->GetFrame().origin, (TSPoint{0, 36}));
    EXPECT_EQ(strip->next_page_button()->GetFrame().origin, (TSPoint{c.width - 41, 36}));
    // A feed on it places and pages without harm.
    strip->SetFeed(FeedOfCount(3));
    strip->NextPage();
    strip->PreviousPage();
    strip->SetFeed(nullptr);
  }
}

TEST_F(ThumbstripTest, CellsSkipAdvertisementsAndSurviveRebuilds) {
  auto strip = Strip(1000);
  auto feed = FeedOf({"a", "ad", "b", "c"}, {0, 1, 0, 0}, 10);
  strip->SetFeed(feed);
  EXPECT_EQ(Guids(*strip), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(strip->first_index(), 10);
  const float pitch = strip->pitch();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip->cells()[i]->feed_index(), 10 + static_cast<int>(i));
    EXPECT_EQ(strip->cells()[i]->center(),
              (TSPoint{54 + 50 + (10 + static_cast<float>(i)) * pitch, 50}));
    // Not loaded: 0.8 of the cell, at once.
    const TSSize shown = strip->cells()[i]->displayed_size().GetCurrent();
    EXPECT_NEAR(shown.w, 85.6f, 1e-3f);
    EXPECT_NEAR(shown.h, 64.0f, 1e-3f);
  }
  EXPECT_EQ(strip->content_width(), 3 * pitch - strip->gap());
  // A feed of only advertisements has no cells.
  strip->SetFeed(FeedOf({"x", "y"}, {1, 1}));
  EXPECT_TRUE(strip->cells().empty());
  EXPECT_EQ(strip->content_width(), 0.0f);
  // A rebuild keeps the cells of items that stay, current one included.
  strip->SetFeed(feed);
  strip->ScrollToItem(feed->items()[2]);
  ThumbstripCell* kept = strip->current_cell();
  ASSERT_NE(kept, nullptr);
  feed->Shrink(3);
  strip->SetFeed(feed);
  EXPECT_EQ(Guids(*strip), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(strip->current_cell(), kept);
  // The current cell's item leaves: no cell is current.
  feed->Shrink(2);
  strip->SetFeed(feed);
  EXPECT_EQ(strip->current_cell(), nullptr);
  strip->SetFeed(nullptr);
  EXPECT_TRUE(strip->cells().empty());
  EXPECT_EQ(strip->first_index(), 0);
}

TEST_F(ThumbstripTest, PageButtonsAreDisabledAtEitherEnd) {
  auto strip = Strip(1000);
  strip->SetFeed(FeedOfCount(20));
  // Pitch 132, visible 900, content 20 x 132 - 25 = 2615.
  ASSERT_EQ(strip->pitch(), 132);
  EXPECT_FALSE(strip->previous_page_button()->enabled());
  EXPECT_TRUE(strip->next_page_button()->enabled());
  const float stops[] = {792, 1584, 1715};
  for (float stop : stops) {
    SCOPED_TRACE(stop);
    strip->next_page_button()->Click(true);
    EXPECT_EQ(strip->scroll().to, stop);
    EXPECT_TRUE(strip->previous_page_button()->enabled());
  }
  EXPECT_FALSE(strip->next_page_button()->enabled());
  strip->NextPage();
  EXPECT_EQ(strip->scroll().to, 1715);
  strip->PreviousPage();
  EXPECT_EQ(strip->scroll().to, 792);
  strip->PreviousPage();
  EXPECT_EQ(strip->scroll().to, 0);
  EXPECT_FALSE(strip->previous_page_button()->enabled());
  EXPECT_TRUE(strip->next_page_button()->enabled());
  std::vector<std::string> names = log_->ButtonNames();
  EXPECT_EQ(names.front(), "kButtonDetailPageForward");
  EXPECT_EQ(names.back(), "kButtonDetailPageBack");
}

TEST_F(ThumbstripTest, ScrollingToAnItemBringsItsCellIntoView) {
  auto strip = Strip(1000);
  auto feed = FeedOfCount(30);
  strip->SetFeed(feed);
  strip->ScrollToItem(feed->items()[3]);
  // In view already: no scrolling, and no animation for the first one.
  EXPECT_EQ(strip->scroll().to, 0);
  EXPECT_EQ(strip->current_cell(), strip->cells()[3].get());
  strip->ScrollToItem(feed->items()[20]);
  // Beyond the view: the cell starts at the left edge.
  EXPECT_EQ(strip->scroll().to, 20 * 132);
  EXPECT_TRUE(strip->scroll().IsRunning());
  // Never past the end: 30 x 132 - 25 - 900.
  strip->ScrollToItem(feed->items()[29]);
  EXPECT_EQ(strip->scroll().to, 3035);
  strip->ScrollToItem(feed->items()[2]);
  // Before it: scrolled back as far as the first loaded item allows.
  EXPECT_EQ(strip->scroll().to, 0);
  strip->ScrollToItem(nullptr);
  EXPECT_EQ(strip->current_cell(), nullptr);
}

TEST_F(ThumbstripTest, AnEmptySelectionGetsTheFirstCellsItemWhenTheViewShows) {
  auto feed = FeedOf({"ad", "a", "b"}, {1, 0, 0});
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  testing_support::ShowDisplayAtOnce(controller_, false);
  EXPECT_EQ(Selected(), "none");
  log_->Clear();
  Step(0.0);
  EXPECT_EQ(Selected(), "a");
  EXPECT_EQ(strip_->current_cell(), strip_->cells()[0].get());
  EXPECT_EQ(log_->OpsWithValues()[0], "SetSlideChangeMode 6");
}

TEST_F(ThumbstripTest, TheFeedIsAskedAroundTheViewAndFarCellsLetGo) {
  auto feed = FeedOfCount(100);
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[0]);
  ShowInDetail(feed);
  ASSERT_FALSE(strip_->visible_range().IsEmpty());
  const IndexRange visible = strip_->visible_range();
  EXPECT_EQ(visible.begin, 0);
  EXPECT_EQ(feed->requestedRange(), (IndexRange{-15, visible.end + 15}));
  // Items without thumbnails fail at once: every cell has left idle.
  for (auto& cell : strip_->cells()) cell->loader().Load({}, string16());
  Step(0.0);
  for (const auto& cell : strip_->cells()) {
    SCOPED_TRACE(cell->feed_index());
    const bool far = cell->feed_index() > visible.end - 1 + 15;
    EXPECT_EQ(cell->loader().state() == ImageLoaderBase::kLoaderIdle, far);
  }
}

TEST_F(ThumbstripTest, AClickSelectsAnotherCellButNotTheCurrentOne) {
  auto feed = FeedOfCount(10);
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[1]);
  ShowInDetail(feed);
  ASSERT_EQ(strip_->current_cell(), strip_->cells()[1].get());
  auto click = [&](int index) {
    WindowEvent event;
    event.type = WindowEvent::kMouseButton;
    event.down = true;
    event.clickCount = 1;
    event.location = strip_->LocalToWindow(strip_->cells()[index]->center());
    return strip_->OnMouseDown(event);
  };
  log_->Clear();
  EXPECT_TRUE(click(1));
  EXPECT_EQ(Selected(), "i1");
  EXPECT_TRUE(log_->entries().empty());
  EXPECT_TRUE(click(2));
  EXPECT_EQ(Selected(), "i2");
  ASSERT_GE(log_->entries().size(), 2u);
  EXPECT_EQ(log_->OpsWithValues()[0], "SetSlideChangeMode 1");
  EXPECT_EQ(log_->entries()[1].item, feed->items()[1]);
}

TEST_F(ThumbstripTest, ASidewaysDragOfMoreThanNinePixelsDragsTheCurrentItem) {
  auto feed = FeedOfCount(3);
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[0]);
  ShowInDetail(feed);
  WindowEvent drag;
  drag.type = WindowEvent::kMouseMove;
  drag.dragDelta = TSPoint{9.0f / window_->GetState().devicePixelRatio, 0};
  strip_->OnMouseDrag(drag);
  EXPECT_NE(window_->GetState().active, &main_->drag_pane());
  drag.dragDelta.x = 10.0f / window_->GetState().devicePixelRatio;
  strip_->OnMouseDrag(drag);
  EXPECT_EQ(window_->GetState().active, &main_->drag_pane());
}

TEST_F(ThumbstripTest, WheelDeltasAccumulateIntoSteps) {
  auto strip = Strip(1000);
  auto feed = FeedOfCount(5);
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[2]);
  strip->SetFeed(feed);
  // Under five units nothing moves; the sum of both axes does.
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(2, 0)));
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(0, 2.9f)));
  EXPECT_EQ(Selected(), "i2");
  log_->Clear();
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(0, 0.2f)));
  EXPECT_EQ(Selected(), "i1");
  EXPECT_EQ(log_->OpsWithValues()[0], "SetSlideChangeMode 5");
  // The sums were reset: negative steps go forward, without wrapping.
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(-10, 0)));
  EXPECT_EQ(Selected(), "i3");
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(0, -100)));
  EXPECT_EQ(Selected(), "i4");
  // Absurd deltas neither loop nor wrap.
  const float huge = std::numeric_limits<float>::max();
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(huge, 0)));
  EXPECT_EQ(Selected(), "i0");
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(NAN, -5)));
  EXPECT_EQ(Selected(), "i1");
  EXPECT_TRUE(strip->OnScrollWheel(Wheel(huge, huge)));
  EXPECT_EQ(Selected(), "i1");
}

}  // namespace
}  // namespace tesselo
