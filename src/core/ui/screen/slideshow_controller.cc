/*
 * Moves the selection forward on a one-shot timer that is started while running_ and canAdvance_
 * are both set. SetRunning and SetCanAdvance start or stop it as their flag changes; Advance and a
 * changed speed preference start the wait afresh under the same condition.
 */
#include "core/ui/screen/slideshow_controller.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/render/stats_log.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

SlideshowController::SlideshowController(UIController* controller)
    : uiController_(controller), interval_(ReadInterval()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MakeTimer();
  Preferences::Instance()->AddListener(this);
  listening_ = true;
}

SlideshowController::~SlideshowController() {
  timer_.reset();
  if (listening_) Preferences::Instance()->RemoveListener(this);
}

// The test is written as !(seconds > 0) so that NaN also falls back to the default; seconds <= 0
// would let it through.
double SlideshowController::ReadInterval() {
  float seconds = 0.0f;
  // A stored value of 0 or below would fire the timer at once, over and over.
  if (!GetFloatPreference(kSpeedKey, &seconds) || !(seconds > 0.0f)) return kDefaultSeconds;
  return seconds;
}

void SlideshowController::MakeTimer() {
  timer_ = AsyncTimer::Create([this] { Advance(); }, false, interval_);
}

void SlideshowController::SetRunning(bool run) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (run == running_) return;
  running_ = run;
  if (timer_ != nullptr) {
    if (!running_) {
      timer_->Stop();
    } else if (canAdvance_) {
      timer_->Start();
    }
  }
  // Emitted last, so a listener that asks IsRunning sees the new state with the timer already
  // settled.
  changed.emit(this);
}

void SlideshowController::SetCanAdvance(bool can) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (can == canAdvance_) return;
  canAdvance_ = can;
  if (!running_ || timer_ == nullptr) return;
  if (can) {
    timer_->Start();
  } else {
    timer_->Stop();
  }
}

void SlideshowController::Advance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  if (StatsLog* log = uiController_->GetStatsLog()) {
    // The log entry is about the item being left, so it has to be written before SelectNextItem
    // changes the selection.
    log->SetSlideChangeMode(
        UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeAutoAdvance);
    log->LogItemEvent(uiController_->GetFirstSelectedItem(),
                      UserActivityLog_ItemEvent_ItemEventType_kItemDeselectFullScreen);
  }
  if (feeds != nullptr) feeds->SelectNextItem(true);
  // The platform's report of user activity, which keeps the display awake,
  // does nothing on Linux.
  if (!running_ || timer_ == nullptr) return;
  // Each step waits the whole interval again.
  timer_->Stop();
  // canAdvance_ is read after the selection has moved, as the new item may have cleared it.
  if (canAdvance_) timer_->Start();
}

void SlideshowController::OnPreferenceChanged(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!EqualsIgnoreCase(key, kSpeedKey)) return;
  interval_ = ReadInterval();
  // The interval is handed over when a timer is created, so a new speed needs a new timer.
  timer_.reset();
  MakeTimer();
  if (running_ && canAdvance_ && timer_ != nullptr) timer_->Start();
}

void SlideshowController::Destroy() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  timer_.reset();
  if (listening_) Preferences::Instance()->RemoveListener(this);
  // Keeps the destructor, which runs later from the queue, from removing the listener a second
  // time.
  listening_ = false;
  ThreadQueue::Main()->Post([this] { delete this; });
}

}  // namespace tesselo
