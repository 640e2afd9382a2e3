// The slideshow: the interval from its preference (with the default for
// unusable values), the one-shot timer held while the item on screen may not
// be left, the step to the next item with wrap-around, interval changes
// while running, and the deferred destruction. Timers run on a stepped clock.
#include "core/ui/screen/slideshow_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/render/recording_stats_log.h"
#include "screen/recording_screen_fixture.h"
#include "support/stepped_timers.h"

namespace tesselo {
namespace {

using testing_support::RecordingScreenTest;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::SteppedTimers;

class ChangeLog : public sigslot::has_slots<> {
 public:
  void OnChanged(SlideshowController* slideshow) { running.push_back(slideshow->IsRunning()); }
  std::vector<bool> running;
};

// The controller's own slideshow over a feed of three items, the first
// selected; the wall is shown, so nothing holds the slideshow.
class SlideshowTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    RemovePreference(SlideshowController::kSpeedKey);
    RecordingScreenTest::SetUp();
    slideshow_ = controller_->GetSlideshowController();
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://show.example.test/f");
    feed_->Initialize();
    for (const char16* guid : {u"a", u"b", u"c"}) {
      auto item = std::make_shared<ContentItem>(feed_);
      item->guid_ = guid;
      feed_->AddItem(item, feed_->GetUrl(), true);
    }
    feed_->SetCompleteRange();
    feeds_->SetFeed(feed_);
    feeds_->SetSelectedItem(feed_->items()[0]);
    slideshow_->changed.connect(&changes_, &ChangeLog::OnChanged);
  }
  void TearDown() override {
    RemovePreference(SlideshowController::kSpeedKey);
    RecordingScreenTest::TearDown();
  }

  std::string Selected() const {
    const ContentItemPtr item = feeds_->GetSelectedItem();
    return item != nullptr ? std::string(item->guid_.begin(), item->guid_.end()) : "none";
  }

  SteppedTimers timers_{&pump_};
  SlideshowController* slideshow_ = nullptr;
  ContentFeedPtr feed_;
  ChangeLog changes_;
};

TEST_F(SlideshowTest, TheIntervalComesFromThePreferenceAndIsNeverZeroOrBelow) {
  struct Case {
    const char16* stored;  // null: absent
    double seconds;
  };
  const Case cases[] = {{nullptr, 2.618}, {u"1.5", 1.5},   {u"0", 2.618},
                        {u"-1", 2.618},   {u"nan", 2.618}, {u"soon", 2.618}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? testing_support::Narrow(c.stored) : "<absent>");
    if (c.stored != nullptr) {
      SetPreference(SlideshowController::kSpeedKey, c.stored);
    } else {
      RemovePreference(SlideshowController::kSpeedKey);
    }
    SlideshowController slideshow(controller_);
    EXPECT_NEAR(slideshow.interval(), c.seconds, 1e-6);
    ASSERT_NE(slideshow.timer(), nullptr);
    EXPECT_NEAR(slideshow.timer()->GetInterval(), c.seconds, 1e-6);
    EXPECT_FALSE(slideshow.timer()->IsRunning());
    // However the interval was given, the timer does not fire at once, over
    // and over.
    slideshow.SetRunning(true);
    EXPECT_EQ(timers_.Advance(c.seconds * 0.99), 0);
    slideshow.SetRunning(false);
  }
}

TEST_F(SlideshowTest, StepsOneIntervalApartAndWrapsToTheFirstItem) {
  slideshow_->Toggle();
  EXPECT_TRUE(slideshow_->IsRunning());
  EXPECT_EQ(changes_.running, std::vector<bool>{true});
  EXPECT_EQ(timers_.Advance(2.6), 0);
  log_->Clear();
  EXPECT_EQ(timers_.Advance(0.1), 1);
  EXPECT_EQ(Selected(), "b");
  // The step's usage log: the mode, then the item left.
  ASSERT_GE(log_->entries().size(), 2u);
  EXPECT_EQ(log_->OpsWithValues()[0], "SetSlideChangeMode 4");
  EXPECT_EQ(log_->entries()[1].op, "LogItemEvent");
  EXPECT_EQ(log_->entries()[1].value, 8);
  EXPECT_EQ(log_->entries()[1].item, feed_->items()[0]);
  EXPECT_EQ(timers_.Advance(2.618), 1);
  EXPECT_EQ(Selected(), "c");
  EXPECT_EQ(timers_.Advance(2.618), 1);
  EXPECT_EQ(Selected(), "a");
  slideshow_->Toggle();
  EXPECT_EQ(timers_.Advance(10.0), 0);
  EXPECT_EQ(changes_.running, (std::vector<bool>{true, false}));
}

TEST_F(SlideshowTest, AnItemThatMayNotBeLeftHoldsTheTimer) {
  // Interactive media on screen: running, but the timer waits.
  slideshow_->SetCanAdvance(false);
  slideshow_->SetRunning(true);
  EXPECT_TRUE(slideshow_->IsRunning());
  EXPECT_FALSE(slideshow_->timer()->IsRunning());
  EXPECT_EQ(timers_.Advance(30.0), 0);
  // Left, the next item may go: the full interval from now.
  slideshow_->SetCanAdvance(true);
  EXPECT_TRUE(slideshow_->timer()->IsRunning());
  EXPECT_EQ(timers_.Advance(2.6), 0);
  EXPECT_EQ(timers_.Advance(0.1), 1);
  // A step while held (the detail view skipping) does not start it.
  slideshow_->SetCanAdvance(false);
  slideshow_->Advance();
  EXPECT_EQ(Selected(), "c");
  EXPECT_FALSE(slideshow_->timer()->IsRunning());
}

TEST_F(SlideshowTest, AnIntervalChangeAppliesWhileRunning) {
  slideshow_->SetRunning(true);
  EXPECT_EQ(timers_.Advance(1.0), 0);
  SetPreference(SlideshowController::kSpeedKey, u"1.0");
  EXPECT_NEAR(slideshow_->interval(), 1.0, 1e-6);
  ASSERT_TRUE(slideshow_->timer()->IsRunning());
  EXPECT_EQ(timers_.Advance(0.9), 0);
  EXPECT_EQ(timers_.Advance(0.1), 1);
  EXPECT_EQ(timers_.Advance(1.0), 1);
  EXPECT_EQ(Selected(), "c");
  // "0" falls back to the default, other keys are not heard.
  SetPreference(SlideshowController::kSpeedKey, u"0");
  EXPECT_NEAR(slideshow_->interval(), 2.618, 1e-6);
  EXPECT_EQ(timers_.Advance(2.6), 0);
  EXPECT_EQ(timers_.Advance(0.1), 1);
  AsyncTimer* timer = slideshow_->timer();
  SetPreference(u"com.vistrama.slideshow.other", u"1.0");
  EXPECT_EQ(slideshow_->timer(), timer);
  // Stopped, a change makes a stopped timer.
  slideshow_->SetRunning(false);
  SetPreference(SlideshowController::kSpeedKey, u"3");
  EXPECT_FALSE(slideshow_->timer()->IsRunning());
}

TEST_F(SlideshowTest, StoppingAndStartingRestartsTheFullInterval) {
  slideshow_->SetRunning(true);
  EXPECT_EQ(timers_.Advance(2.0), 0);
  slideshow_->SetRunning(false);
  slideshow_->SetRunning(true);
  EXPECT_EQ(timers_.Advance(2.0), 0);
  EXPECT_EQ(timers_.Advance(0.7), 1);
  // So does a skip: the next step is one whole interval after it.
  EXPECT_EQ(timers_.Advance(2.0), 0);
  slideshow_->Advance();
  EXPECT_EQ(timers_.Advance(2.0), 0);
  EXPECT_EQ(timers_.Advance(0.7), 1);
  // Setting the same state twice says nothing more.
  slideshow_->SetRunning(true);
  EXPECT_EQ(changes_.running, (std::vector<bool>{true, false, true}));
}

TEST_F(SlideshowTest, DestroyedFromItsOwnStepItGoesOnALaterTurn) {
  auto* slideshow = new SlideshowController(controller_);
  slideshow->SetRunning(true);
  slideshow->timer()->SetCallback([slideshow] {
    slideshow->Advance();
    slideshow->Destroy();
  });
  EXPECT_EQ(timers_.Advance(3.0), 1);
  EXPECT_EQ(slideshow->timer(), nullptr);
  // No longer a listener: a change reaches only the controller's own.
  SetPreference(SlideshowController::kSpeedKey, u"2");
  pump_.Drain();
  EXPECT_NEAR(slideshow_->interval(), 2.0, 1e-6);
}

}  // namespace
}  // namespace tesselo
