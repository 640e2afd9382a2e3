// Placeholder of the detail view's controls in the lower bar (previous, play
// or pause, next): a layer of their height that draws nothing yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_

#include "core/render/layer_2d.h"

namespace tesselo {

class UIController;

// Main thread only.
class DetailControlsLayer : public Layer2D {
 public:
  static constexpr float kHeight = 44.0f;

  explicit DetailControlsLayer(UIController* controller) : uiController_(controller) {
    SetBounds(TSRect{{0, 0}, {0, kHeight}});
  }
  UIController* controller() const { return uiController_; }

 private:
  UIController* uiController_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_
