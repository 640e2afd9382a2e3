// The part of a wall window that shows the current feed: it owns the two
// displays (the wall and the detail view), makes one of them current and
// animates the switch between them.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_

#include <map>
#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/animated_value.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/ui/screen/content_display_layer.h"
#include "core/ui/screen/detail_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

class UIController;

// The first child of the main layer, one per controller. It also hosts the
// feed's framing layouts: a background layout behind both displays, a
// foreground layout in front of them and the upper navigation bar's layout.
// Main thread only.
class ContentLayer : public Layer,
                     public vistrama_layout::LayoutRequest::Listener,
                     public VsLayoutLayer::LayoutListener,
                     public sigslot::has_slots<> {
 public:
  // The framing layouts by name, in the order of the item flags.
  enum FramingLayout { kBackground = 0, kForeground = 1, kNavBar = 2, kFramingCount = 3 };
  using LayoutMap = std::map<string16, std::shared_ptr<vistrama_layout::VsLayout>>;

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
  // The selected item's layout layer (not owned) resolved its named layouts:
  // those it names frame the content, the feed's fill in the rest.
  void OnItemLayoutsKnown(VsLayoutLayer* layer);

  // ---- Framing layouts ----
  // Starts a request for the framing layouts of the current feed's own item
  // (the placeholder feed's without a feed), releasing a running one. With
  // force the item flags are cleared first; without it nothing happens while
  // the selected item supplies all three. Nothing while suspended.
  void RequestLayouts(bool force);
  // Suspended while the background layout has no size or the observed feed
  // is empty and still loading.
  void UpdateLayoutSuspension(bool force);
  void OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) override;
  // Feed, preference and system-property changes: a change a framing layout
  // depends on asks for them again (after a running request).
  void OnPropertyChanged(PropertyGroup* group, const string16& name, const string16* value,
                         PropertyGroup::ChangeMode mode);
  // "background", "foreground" and "nav-bar" go to their layers; with an
  // item, those layers show the item's and keep them, else layers the item
  // supplies are left alone and missing names get an empty layout.
  void ApplyLayouts(const LayoutMap& layouts, const ContentItemPtr& item);
  // The framing layers once displayed: the foreground's wall area goes to
  // the HUD.
  void OnLayoutPhaseChanged(VsLayoutLayer* layer) override;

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
  // Owned by the content layer (the navigation bar's by the HUD).
  VsLayoutLayer* GetFramingLayer(FramingLayout which) const;
  VsLayoutLayer* carried_layer() const { return carriedLayer_; }
  bool item_supplies(FramingLayout which) const { return itemLayouts_[which]; }
  bool layouts_suspended() const { return layoutsSuspended_; }
  bool layout_request_running() const { return layoutRequest_ != nullptr; }
  const std::vector<string16>& layout_dependencies() const { return layoutDependencies_; }

 private:
  void FinishTransition();
  void CancelTransition();
  // Stops the slideshow; logs the switches between wall and detail view.
  void LogDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to);
  // The default key layer of an attached window; null clears it.
  void SetDefaultKeyLayer(ContentDisplayLayer* display);
  ContentFeedPtr CurrentFeed() const;
  void ObserveFeed(const ContentFeedPtr& feed);
  void ReleaseLayoutRequest();

  UIController* uiController_;
  std::unique_ptr<VsLayoutLayer> backgroundLayout_;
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
  std::unique_ptr<VsLayoutLayer> foregroundLayout_;
  // Released, never deleted, by the content layer.
  vistrama_layout::CreateLayoutRequest* layoutRequest_ = nullptr;
  std::vector<string16> layoutDependencies_;
  std::vector<string16> changeQueue_;
  bool itemLayouts_[kFramingCount] = {};
  bool layoutsSuspended_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTENT_LAYER_H_
