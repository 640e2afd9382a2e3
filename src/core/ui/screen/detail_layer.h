// The detail view: one item at a time, full size, as its layout in the
// "full-screen" state. The item on screen stays until the next one's layout
// is displayed, then the two cross-fade; a progress box shows while a slow
// item loads. The view works with the slideshow and interactive mode, and
// hands the selected item's layout layer to the wall and takes it back.
#ifndef VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/animated_value.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/render/window_event.h"
#include "core/ui/progress_bars.h"
#include "core/ui/screen/content_display_layer.h"

namespace tesselo {

class DetailControlsLayer;
class HudLayer;
class InteractiveModeMgr;
class SlideshowController;
class ThumbstripLayer;
class UIController;

// Per item: pending (loading, not drawn) -> current (cross-faded in) ->
// previous (faded out, then destroyed). Invariants: a new selection replaces
// the pending item; only notices about the pending layer whose item is still
// selected move it on; the view listens to the window's events only while
// interactive mode is on.
//
// A member of the content layer, hidden until it shows it. Geometry in
// window pixels at the window's scale. Main thread only.
class DetailLayer : public Layer2D,
                    public ContentDisplayLayer,
                    public VsLayoutLayer::LayoutListener,
                    public WindowEventListener,
                    public sigslot::has_slots<> {
 public:
  // Loading for longer than this shows the progress box.
  static constexpr double kBoxDelaySeconds = 0.25;
  static constexpr float kBoxFadeSeconds = 1.0f;
  // A running slideshow skips a pending item whose progress stalled this
  // long.
  static constexpr double kStallSeconds = 10.0;
  static constexpr float kCrossFadeSeconds = 0.7f;
  static constexpr float kBoxWidth = 300.0f;
  static constexpr float kBoxHeight = 25.0f;
  // The layout state "full-screen".
  static constexpr int kFullScreenState = 6;

  // The controller and the content layer (neither owned) outlive the view.
  DetailLayer(UIController* controller, ContentLayer* owner);
  ~DetailLayer() override;

  // ---- ContentDisplayLayer ----
  Layer* GetLayer() override { return this; }
  void RefreshView() override;
  void SetFeed(const ContentFeedPtr& feed) override;
  void ShowItem(const ContentItemPtr& item) override;
  VsLayoutLayer* GetTransitionLayer() override;
  void PrepareTransitionLayer(VsLayoutLayer* layer) override { PrepareLayoutLayer(layer); }
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override {}
  // Waits while the current layout is not displayed yet (phase 5 or below),
  // else leaves at once.
  void BeginTransitionOut() override;
  void CancelTransitionOut() override;
  void TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) override;
  void PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) override;
  void AdoptTransitionLayer(VsLayoutLayer*& layer) override;

  // ---- VsLayoutLayer::LayoutListener ----
  void OnLayoutPhaseChanged(VsLayoutLayer* layer) override;
  void OnLayoutProgress(VsLayoutLayer* layer, float progress) override;
  void OnLayoutMediaLoaded(VsLayoutLayer* layer) override;

  // Key-down events that reached this view or its descendants while
  // interactive mode is on.
  void OnWindowEvent(const WindowEvent& event) override;
  // Slot of the interactive-mode manager.
  void OnInteractiveModeChanged(bool on);

  // Layout size = this view's size, scale 1, active, "full-screen".
  void PrepareLayoutLayer(VsLayoutLayer* layer);
  // The layer's size centred in the bounds, on whole units.
  TSRect CenteredFrame(VsLayoutLayer* layer);
  // Starts loading the item in the pending slot (not drawn until its layout
  // is displayed); the slideshow is held meanwhile.
  void LoadItem(const ContentItemPtr& item);
  // The pending layer becomes current and cross-fades in.
  void PromotePendingItem();
  // Everything goes: current, previous and pending.
  void Clear();
  // The slideshow may leave the item on screen only once it is complete and
  // holds no interactive media.
  void UpdateSlideshowAdvance();

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window*) override {}
  // The progress box, and the not-found icon over a failed current item.
  void DrawAfterChildren(Window* window) override;
  // A double click returns to the wall; every press is handled.
  bool OnMouseDown(const WindowEvent& event) override;
  // A sideways drag of more than 9 pixels drags the item out.
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent&) override {}
  // Steps through the items by the thumb strip.
  bool OnScrollWheel(const WindowEvent& event) override;
  bool OnKeyDown(const WindowEvent& event) override;
  void WillMoveToWindow(Window* window) override;

  VsLayoutLayer* current_layer() const { return current_.get(); }
  VsLayoutLayer* previous_layer() const { return previous_.get(); }
  VsLayoutLayer* pending_layer() const { return slots_[0].layer.get(); }
  const ContentItemPtr& pending_item() const { return slots_[0].item; }
  const ContentFeedPtr& feed() const { return feed_; }
  AnimatedValue<float>& cross_fade() { return crossFade_; }
  AnimatedValue<float>& box_opacity() { return boxOpacity_; }
  float box_progress() const { return progress_; }
  double load_start_time() const { return loadStartTime_; }
  bool continue_when_shown() const { return continueWhenShown_; }
  bool listening() const { return listening_; }
  // The box in this view's units.
  TSRect GetBoxRect();
  UIController* controller() const { return uiController_; }

 private:
  struct LoadingSlot {
    ContentItemPtr item;
    std::unique_ptr<VsLayoutLayer> layer;
  };

  HudLayer* Hud() const;
  ThumbstripLayer* Strip() const;
  DetailControlsLayer* Controls() const;
  SlideshowController* Slideshow() const;
  InteractiveModeMgr* Mode() const;
  void RequestRedraw();
  void Listen(bool on);
  void EmptySlots();
  // The selection's item for a deselect log, then a selection step.
  void LogDeselect();
  bool IsSelected(const ContentItemPtr& item) const;

  UIController* uiController_;
  ContentFeedPtr feed_;
  std::unique_ptr<VsLayoutLayer> current_;
  std::unique_ptr<VsLayoutLayer> previous_;
  AnimatedValue<float> crossFade_;
  AnimatedValue<TSRect> frame_;
  LoadingSlot slots_[3];
  AnimatedValue<float> boxOpacity_;
  double loadStartTime_ = 0.0;
  float progress_ = 0.0f;
  double progressTime_ = 0.0;
  bool continueWhenShown_ = false;
  // Made at the first draw, from the atlas as it is then.
  std::unique_ptr<MiniProgressBarParts> bar_;
  std::unique_ptr<ProgressBarParts> busy_;
  double sweepStart_ = ProgressBarParts::kNewSweep;
  ContainerFocusBehavior focus_;
  bool listening_ = false;
  // The key event this view handled itself, which the window then also
  // reports to its listeners.
  const WindowEvent* handledKey_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_DETAIL_LAYER_H_
