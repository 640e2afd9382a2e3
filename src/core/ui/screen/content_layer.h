// Placeholder of the content layer of a wall window: which display it shows
// (none, the wall, the detail view), the switch between them and the wall,
// drawn as nothing yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_

#include "core/feeds/content_item.h"
#include "core/render/layer_2d.h"

namespace tesselo {

class UIController;

// Placeholder of the wall: only the item it names as its centre.
class WallLayer : public Layer2D {
 public:
  // The item of the centre cell; null when none.
  ContentItemPtr GetCenterItem() const { return centerItem_; }
  void SetCenterItem(const ContentItemPtr& item) { centerItem_ = item; }

 private:
  ContentItemPtr centerItem_;
};

// A member of the main layer. Main thread only.
class ContentLayer : public Layer2D {
 public:
  enum Display { kDisplayNone = 0, kDisplayWall = 1, kDisplayDetail = 2 };
  // Seconds an animated switch takes.
  static constexpr double kTransitionSeconds = 0.5;

  explicit ContentLayer(UIController* controller) : controller_(controller) { AddChild(&wall_); }

  // Switches with the animation: the layer is in transition for
  // kTransitionSeconds of frame time (Window::GetFrameTime).
  void ShowDisplay(Display display);
  // Switches at once.
  void SetDisplay(Display display);
  Display GetDisplay() const { return display_; }
  bool IsInTransition() const;

  UIController* controller() const { return controller_; }
  WallLayer* GetWallLayer() { return &wall_; }

 private:
  UIController* controller_;
  WallLayer wall_;
  Display display_ = kDisplayNone;
  double transitionEnd_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
