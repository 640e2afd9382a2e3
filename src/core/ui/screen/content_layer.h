// Placeholder of the content layer of a wall window: which display it shows
// (none, the wall, the detail view) and the switch between them, drawn as
// nothing yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_

#include "core/render/layer_2d.h"

namespace tesselo {

class UIController;

// A member of the main layer. Main thread only.
class ContentLayer : public Layer2D {
 public:
  enum Display { kDisplayNone = 0, kDisplayWall = 1, kDisplayDetail = 2 };
  // Seconds an animated switch takes.
  static constexpr double kTransitionSeconds = 0.5;

  explicit ContentLayer(UIController* controller) : controller_(controller) {}

  // Switches with the animation: the layer is in transition for
  // kTransitionSeconds of frame time (Window::GetFrameTime).
  void ShowDisplay(Display display);
  // Switches at once.
  void SetDisplay(Display display);
  Display GetDisplay() const { return display_; }
  bool IsInTransition() const;

  UIController* controller() const { return controller_; }

 private:
  UIController* controller_;
  Display display_ = kDisplayNone;
  double transitionEnd_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
