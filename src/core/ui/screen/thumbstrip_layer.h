// Placeholder of the detail view's strip of the feed's thumbnails in the
// lower bar: a layer the bar sizes that draws nothing yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_

#include "core/render/layer_2d.h"

namespace tesselo {

class UIController;

// Main thread only.
class ThumbstripLayer : public Layer2D {
 public:
  explicit ThumbstripLayer(UIController* controller) : uiController_(controller) {}
  UIController* controller() const { return uiController_; }

 private:
  UIController* uiController_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_
