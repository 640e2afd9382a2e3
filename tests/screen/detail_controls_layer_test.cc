// The detail view's buttons: their layout, parts and tooltips, the enabled
// state following the selection, and what each click logs and does.
#include "core/ui/screen/detail_controls_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/stats_log.h"
#include "core/ui/screen/slideshow_controller.h"
#include "screen/detail_test_support.h"

namespace tesselo {
namespace {

using testing_support::DetailBarsTest;
using testing_support::Narrow;

using DetailControlsTest = DetailBarsTest;

TEST_F(DetailControlsTest, ThreeButtonsInOrderWithTheirPartsAndTooltips) {
  const std::vector<Layer*>& children = controls_->GetChildren();
  // The size is asserted, not just expected, because the lines below index up to children[2].
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0], controls_->previous_button());
  EXPECT_EQ(children[1], controls_->next_button());
  // Child order is not left-to-right order: play comes last, yet its x of 33 puts it between
  // previous at 0 and next at 79.
  EXPECT_EQ(children[2], controls_->play_button());
  EXPECT_EQ(controls_->previous_button()->GetFrame().origin, (TSPoint{0, 3}));
  EXPECT_EQ(controls_->next_button()->GetFrame().origin, (TSPoint{79, 3}));
  EXPECT_EQ(controls_->play_button()->GetFrame().origin, (TSPoint{33, 0}));
  // The bounds end at the right edge of the next button, the rightmost one: x 79 plus 32 gives a
  // width of 111.
  EXPECT_EQ(controls_->GetBounds(), (TSRect{{0, 0}, {79 + 32, 44}}));
  EXPECT_EQ(controls_->previous_button()->up_part(), UIPart(std::string("ln.prev")));
  EXPECT_EQ(controls_->next_button()->down_part(), UIPart(std::string("ln.next.dn")));
  EXPECT_EQ(Narrow(controls_->previous_button()->GetTooltip()), "Previous image");
  EXPECT_EQ(Narrow(controls_->next_button()->GetTooltip()), "Next image");
  EXPECT_EQ(Narrow(controls_->play_button()->GetTooltip()), "Play slideshow");
}

TEST_F(DetailControlsTest, TheArrowsAreDisabledAtEitherEndWithoutWrapping) {
  auto feed = FeedOf({"a", "b", "c"});
  feed->SetCompleteRange();
  feeds_->SetFeed(feed);
  struct Case {
    int selected;
    bool previous;
    bool next;
  };
  // With three items, index 0 has nothing before it and index 2 nothing after it, so just one
  // arrow is off at each end; index 1 has both.
  const Case cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    // No frame is stepped before the checks, so the buttons must follow the selection within this
    // call.
    feeds_->SetSelectedItem(feed->items()[c.selected]);
    EXPECT_EQ(controls_->previous_button()->enabled(), c.previous);
    EXPECT_EQ(controls_->next_button()->enabled(), c.next);
  }
  // On the last item a click on next stays there.
  controls_->next_button()->Click(true);
  // The loop left index 2 selected, which is "c", so a wrap-around would show up here as "a".
  EXPECT_EQ(Selected(), "c");
  feeds_->SetSelectedItem(feed->items()[0]);
  controls_->previous_button()->Click(true);
  EXPECT_EQ(Selected(), "a");
}

TEST_F(DetailControlsTest, ArrowClicksLogTheStepAndMoveTheSelection) {
  auto feed = FeedOf({"a", "b", "c"});
  feeds_->SetFeed(feed);
  feeds_->SetSelectedItem(feed->items()[1]);
  // Selecting "b" above may log too; clearing here makes ops[0] the first entry of the click
  // itself.
  log_->Clear();
  controls_->next_button()->Click(true);
  EXPECT_EQ(Selected(), "c");
  const std::vector<std::string> ops = log_->OpsWithValues();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], "SetSlideChangeMode 2");
  EXPECT_EQ(ops[1], "LogItemEvent 8");
  // The event carries "b", the item being left, although "c" is already selected by now: it is
  // logged before the selection moves.
  EXPECT_EQ(log_->entries()[1].item, feed->items()[1]);
  EXPECT_EQ(log_->ButtonNames(), std::vector<std::string>{"kButtonDetailArrowForward"});
  // Cleared again so that the names below come from the back click alone.
  log_->Clear();
  controls_->previous_button()->Click(true);
  EXPECT_EQ(Selected(), "b");
  EXPECT_EQ(log_->ButtonNames(), std::vector<std::string>{"kButtonDetailArrowBack"});
}

TEST_F(DetailControlsTest, PlayLogsTheStartNameAndPauseTheStopName) {
  SlideshowController* slideshow = controller_->GetSlideshowController();
  controls_->play_button()->Click(true);
  EXPECT_TRUE(slideshow->IsRunning());
  // The button shows what the next click will do, so a running slideshow gives it the pause parts
  // and tooltip.
  EXPECT_EQ(controls_->play_button()->up_part(), UIPart(std::string("ln.pause")));
  EXPECT_EQ(controls_->play_button()->down_part(), UIPart(std::string("ln.pause.dn")));
  EXPECT_EQ(Narrow(controls_->play_button()->GetTooltip()), "Pause");
  controls_->play_button()->Click(true);
  EXPECT_FALSE(slideshow->IsRunning());
  EXPECT_EQ(controls_->play_button()->up_part(), UIPart(std::string("ln.play")));
  EXPECT_EQ(Narrow(controls_->play_button()->GetTooltip()), "Play slideshow");
  // The log is not cleared between the two clicks, so both names appear, in click order.
  EXPECT_EQ(log_->ButtonNames(), (std::vector<std::string>{"kButtonDetailSlideshowStart",
                                                           "kButtonDetailSlideshowStop"}));
  // Started elsewhere (the space key), the button follows too.
  slideshow->SetRunning(true);
  EXPECT_EQ(controls_->play_button()->up_part(), UIPart(std::string("ln.pause")));
  slideshow->SetRunning(false);
}

}  // namespace
}  // namespace tesselo
