// Placeholder of the detail view: a display that keeps its feed and the item
// it was told is selected.
#ifndef VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_

#include "core/ui/screen/placeholder_display_layer.h"

namespace tesselo {

// A member of the content layer; hidden until the content layer shows it.
// Main thread only.
class DetailLayer : public PlaceholderDisplayLayer {
 public:
  DetailLayer(UIController* controller, ContentLayer* owner)
      : PlaceholderDisplayLayer(controller, owner) {
    SetHidden(true);
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_
