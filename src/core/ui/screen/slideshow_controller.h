// The slideshow of a wall window: while it runs, the selection moves to the
// next item one interval after the item on screen became complete.
#ifndef VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_

#include <memory>

#include "core/foundation/async_timer.h"
#include "core/foundation/preferences.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class UIController;

// States: stopped or running; while running, waiting (the one-shot timer
// runs) or held (the detail view cleared "can advance": its item is loading,
// still loads images or holds interactive media). Invariant: the timer runs
// only while running and can advance are both set.
//
// One per controller, made before its main layer. Main thread only; the
// timer calls back on the main loop.
class SlideshowController : public Preferences::Listener {
 public:
  // Seconds between steps, as text, read from the preferences.
  static constexpr char16 kSpeedKey[] = u"com.vistrama.slideshow.speed";
  // Used when the preference gives no positive number.
  static constexpr float kDefaultSeconds = 2.618f;

  // Reads the interval and registers with Preferences::Instance(). The
  // controller (not owned) outlives the slideshow.
  explicit SlideshowController(UIController* controller);
  virtual ~SlideshowController();

  SlideshowController(const SlideshowController&) = delete;
  SlideshowController& operator=(const SlideshowController&) = delete;

  void SetRunning(bool run);
  void Toggle() { SetRunning(!running_); }
  // Whether the item on screen may be left; restarts or holds the timer
  // while running.
  void SetCanAdvance(bool can);
  // The timer's step, also called by the detail view to skip an item: the
  // next item with wrap-around, then the full interval again.
  void Advance();
  // Stops the timer, leaves the preferences and deletes the controller on a
  // later turn of the main queue, so it may be called from its own callbacks.
  void Destroy();

  void OnPreferenceChanged(const string16& key) override;

  bool IsRunning() const { return running_; }
  bool can_advance() const { return canAdvance_; }
  // Seconds between steps in use.
  double interval() const { return interval_; }
  AsyncTimer* timer() const { return timer_.get(); }
  UIController* controller() const { return uiController_; }

  // Emitted with this controller when the running state changes.
  sigslot::signal1<SlideshowController*> changed;

 private:
  // The preference's seconds; the default when it is not positive.
  static double ReadInterval();
  void MakeTimer();

  UIController* uiController_;
  std::unique_ptr<AsyncTimer> timer_;
  double interval_ = kDefaultSeconds;
  bool running_ = false;
  bool canAdvance_ = true;
  bool listening_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_
