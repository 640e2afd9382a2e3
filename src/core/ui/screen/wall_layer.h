// Placeholder of the wall: a display that keeps its feed and the item it
// names as its centre.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_

#include "core/ui/screen/placeholder_display_layer.h"

namespace tesselo {

// A member of the content layer. Main thread only.
class WallLayer : public PlaceholderDisplayLayer {
 public:
  using PlaceholderDisplayLayer::PlaceholderDisplayLayer;

  // The item of the centre cell; null when none.
  ContentItemPtr GetCenterItem() const { return centerItem_; }
  void SetCenterItem(const ContentItemPtr& item) { centerItem_ = item; }

 private:
  ContentItemPtr centerItem_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
