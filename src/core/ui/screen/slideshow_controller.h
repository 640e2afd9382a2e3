// Placeholder of the slideshow timing of a wall window: only whether it runs.
#ifndef VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_

namespace tesselo {

class UIController;

// Owned by its controller. Main thread only.
class SlideshowController {
 public:
  explicit SlideshowController(UIController* controller) : controller_(controller) {}

  void SetRunning(bool running) { running_ = running; }
  bool IsRunning() const { return running_; }
  UIController* controller() const { return controller_; }

 private:
  UIController* controller_;
  bool running_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SLIDESHOW_CONTROLLER_H_
