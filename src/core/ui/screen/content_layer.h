// The part of a wall window that shows the current feed: it owns the two
// displays (the wall and the detail view), makes one of them current and
// animates the switch between them.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_

#include "core/feeds/content_feed.h"
#include "core/foundation/sigslot.h"
#include "core/render/animated_value.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/ui/screen/content_display_layer.h"
#include "core/ui/screen/detail_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

class UIController;

// The first child of the main layer, one per controller. Main thread only.
class ContentLayer : public Layer, public sigslot::has_slots<> {
 public:
  enum TransitionState {
    kTransitionIdle = 0,
    kTransitionLeaving = 1,
    kTransitionAnimating = 2,
  };

  // Carries an item's layout layer from one display to the other. While
  // active it takes every point, so mouse input stops at it during a switch.
  class TransitionPane : public Layer2D {
   public:
    bool ClipsChildHits() override { return true; }
    bool ContainsPoint(const TSPoint&) override { return active_; }
    bool active() const { return active_; }
    void set_active(bool active) { active_ = active; }

   private:
    bool active_ = false;
  };

  // Seconds a switch takes when no layout layer is carried.
  static constexpr float kTransitionSeconds = 1.0f;

  // Connects to the controller's feed events; the controller (not owned)
  // outlives the layer and has made its feed controller and focus manager.
  explicit ContentLayer(UIController* controller);
  ~ContentLayer() override;

  // Animated switch to `display` (one of the two members, or null). Nothing
  // unless the controller's window is open; without a current display (or
  // detached) the switch is immediate.
  void ShowDisplay(ContentDisplayLayer* display);
  // Immediate switch; nothing unless the controller's window is open.
  void SetDisplay(ContentDisplayLayer* display);
  // Called by the display being left once its departure is finished; other
  // callers are ignored.
  void ContinueTransition(ContentDisplayLayer* display);

  // Each frame while a switch animates: the leaving display fades out as the
  // entering one fades in.
  void Update(Window* window) override;
  // The pane and the detail view take window pixels at the window's scale.
  void Layout() override;
  FocusBehavior* GetFocusBehavior() override { return &focus_; }

  // Emitted whenever the current display changes (with the new one, maybe
  // null).
  sigslot::signal1<const ContentDisplayLayer*> displayChanged;

  // Slot of the feed controller's events.
  void OnFeedEvent(FeedController* controller, FeedController::FeedEvent event);

  // Null while none is current.
  ContentDisplayLayer* GetCurrentDisplay() const { return currentDisplay_; }
  WallLayer* GetWallLayer() { return &wall_; }
  DetailLayer* GetDetailLayer() { return &detail_; }
  TransitionState GetTransitionState() const { return transitionState_; }
  bool IsInTransition() const { return transitionState_ != kTransitionIdle; }
  ContentDisplayLayer* leaving_display() const { return leavingDisplay_; }
  ContentDisplayLayer* entering_display() const { return enteringDisplay_; }
  const AnimatedValue<float>& progress() const { return progress_; }
  TransitionPane* transition_pane() { return &transitionPane_; }
  // Stands in for the current feed while the controller has none: no items,
  // the transparent pixel as its navigation-bar icon.
  const ContentFeedPtr& placeholder_feed() const { return placeholderFeed_; }
  // The feed whose properties the framing layouts follow.
  const ContentFeedPtr& observed_feed() const { return observedFeed_; }
  UIController* controller() const { return uiController_; }

 private:
  void FinishTransition();
  void CancelTransition();
  // Stops the slideshow; logs the switches between wall and detail view.
  void LogDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to);
  // The default key layer of an attached window; null clears it.
  void SetDefaultKeyLayer(ContentDisplayLayer* display);
  ContentFeedPtr CurrentFeed() const;

  UIController* uiController_;
  WallLayer wall_;
  DetailLayer detail_;
  TransitionPane transitionPane_;
  ContentDisplayLayer* currentDisplay_ = nullptr;
  TransitionState transitionState_ = kTransitionIdle;
  ContentDisplayLayer* leavingDisplay_ = nullptr;
  ContentDisplayLayer* enteringDisplay_ = nullptr;
  // Handed on from the leaving display to the entering one.
  VsLayoutLayer* carriedLayer_ = nullptr;
  AnimatedValue<float> progress_;
  TSRect startFrame_;
  TSRect targetFrame_;
  bool feedPending_ = false;
  bool selectionPending_ = false;
  ContainerFocusBehavior focus_;
  ContentFeedPtr placeholderFeed_;
  ContentFeedPtr observedFeed_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
