/*
 * Three buttons step through the feed's items and start or stop the slideshow. Clicks flow out to
 * the feed controller and the slideshow controller, and the buttons are not updated by the click
 * itself. The answer comes back through signals: a selection change sets whether the arrows are
 * enabled, and a slideshow change swaps the middle button's images and tooltip. Changes made
 * elsewhere reach the buttons the same way. Both controllers and the stats log may be absent, in
 * which case the step concerned is skipped.
 */
#include "core/ui/screen/detail_controls_layer.h"

#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

// The pressed image is the same name with ".dn" added: "ln.prev" gives "ln.prev.dn".
void SetParts(Button& button, const char* up) {
  button.SetImages(UIPart(std::string(up)), UIPart(std::string(up) + ".dn"));
}

// The step every arrow takes before it moves the selection.
void LogStep(UIController* controller, StatsLog::ButtonId button) {
  StatsLog* log = controller->GetStatsLog();
  if (log == nullptr) return;
  log->SetSlideChangeMode(UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeButtonClick);
  // The item logged is the one being left, so this must run before the selection moves.
  log->LogItemEvent(controller->GetFirstSelectedItem(),
                    UserActivityLog_ItemEvent_ItemEventType_kItemDeselectFullScreen);
  log->LogButtonClick(button);
}

}  // namespace

DetailControlsLayer::DetailControlsLayer(UIController* controller) : uiController_(controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetParts(previous_, "ln.prev");
  previous_.SetTooltip(Localize("tooltip.previous-image"));
  previous_.SetPosition(TSPoint{0, 3});
  previous_.set_on_click([this] { OnPreviousClicked(); });
  SetParts(next_, "ln.next");
  next_.SetTooltip(Localize("tooltip.next-image"));
  next_.SetPosition(TSPoint{79, 3});
  next_.set_on_click([this] { OnNextClicked(); });
  SetParts(play_, "ln.play");
  play_.SetTooltip(Localize("tooltip.play-slideshow"));
  play_.SetPosition(TSPoint{33, 0});
  play_.set_on_click([this] { OnPlayClicked(); });
  AddChild(&previous_);
  AddChild(&next_);
  AddChild(&play_);
  // Needs the next button in place, because the width is taken from its frame.
  Layout();

  if (FeedController* feeds = uiController_->GetFeedController()) {
    feeds->feedEvent_.connect(this, &DetailControlsLayer::OnFeedEvent);
  }
  if (SlideshowController* slideshow = uiController_->GetSlideshowController()) {
    slideshow->changed.connect(this, &DetailControlsLayer::OnSlideshowChanged);
  }
}

DetailControlsLayer::~DetailControlsLayer() {
  // The buttons are members, so they are detached before they are destroyed.
  previous_.RemoveFromParent();
  next_.RemoveFromParent();
  play_.RemoveFromParent();
}

void DetailControlsLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect next = next_.GetFrame();
  // The next button is the rightmost: at x 79 and, say, 24 wide, it makes the layer 103 wide.
  SetBounds(TSRect{{0, 0}, {next.origin.x + next.size.w, kHeight}});
}

void DetailControlsLayer::OnPreviousClicked() {
  LogStep(uiController_, StatsLog::kButtonDetailArrowBack);
  if (FeedController* feeds = uiController_->GetFeedController()) feeds->SelectPreviousItem(false);
}

void DetailControlsLayer::OnNextClicked() {
  LogStep(uiController_, StatsLog::kButtonDetailArrowForward);
  if (FeedController* feeds = uiController_->GetFeedController()) feeds->SelectNextItem(false);
}

void DetailControlsLayer::OnPlayClicked() {
  SlideshowController* slideshow = uiController_->GetSlideshowController();
  if (slideshow == nullptr) return;
  if (StatsLog* log = uiController_->GetStatsLog()) {
    // Read before Toggle: a running slideshow means this click stops it.
    log->LogButtonClick(slideshow->IsRunning() ? StatsLog::kButtonDetailSlideshowStop
                                               : StatsLog::kButtonDetailSlideshowStart);
  }
  slideshow->Toggle();
}

void DetailControlsLayer::OnFeedEvent(FeedController* controller, FeedController::FeedEvent event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Other feed events leave the arrows as they are until the next selection change.
  if (event != FeedController::kSelectedItemChanged) return;
  previous_.set_enabled(controller->HasPreviousItem());
  next_.set_enabled(controller->HasNextItem());
}

void DetailControlsLayer::OnSlideshowChanged(SlideshowController* slideshow) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The button shows what a click would do next, so a running slideshow gets the pause image.
  if (slideshow->IsRunning()) {
    SetParts(play_, "ln.pause");
    play_.SetTooltip(Localize("tooltip.pause"));
  } else {
    SetParts(play_, "ln.play");
    play_.SetTooltip(Localize("tooltip.play-slideshow"));
  }
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

}  // namespace tesselo
