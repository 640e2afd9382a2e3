// The detail view's three buttons in the lower bar: previous, play or pause,
// next. The detail view flashes them when the same actions come from keys.
#ifndef VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_

#include "core/foundation/sigslot.h"
#include "core/render/layer_2d.h"
#include "core/ui/button.h"
#include "core/ui/screen/feed_controller.h"

namespace tesselo {

class SlideshowController;
class UIController;

// Units of the lower bar. The buttons are enabled as built and follow the
// selection from its first change on. Main thread only.
class DetailControlsLayer : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr float kHeight = 44.0f;

  // Connects to the controller's feed controller and slideshow, which (like
  // the controller) outlive the layer.
  explicit DetailControlsLayer(UIController* controller);
  ~DetailControlsLayer() override;

  // The bounds end at the next button's right edge (its art may arrive
  // late).
  void Layout() override;

  // Slots.
  void OnFeedEvent(FeedController* controller, FeedController::FeedEvent event);
  void OnSlideshowChanged(SlideshowController* slideshow);

  Button* previous_button() { return &previous_; }
  Button* next_button() { return &next_; }
  Button* play_button() { return &play_; }
  UIController* controller() const { return uiController_; }

 private:
  void OnPreviousClicked();
  void OnNextClicked();
  void OnPlayClicked();

  UIController* uiController_;
  Button previous_;
  Button next_;
  Button play_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DETAIL_CONTROLS_LAYER_H_
