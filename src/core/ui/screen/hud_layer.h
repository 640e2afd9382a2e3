// The flat layer of controls over the content of a wall window: the two
// toolbars, the sidebar, the panels, a button the current layout may define
// and the tooltip bubble. It lays them out in window pixels, slides the
// toolbars and the sidebar out of view when the toolbars hide, hides them by
// itself after a pause in the detail view, and tells the wall which part of
// the window is free for it.
#ifndef VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_

#include <memory>

#include "core/foundation/sigslot.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/animated_value.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer.h"
#include "core/ui/ad_panel.h"
#include "core/ui/button.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/upper_nav_layer.h"
#include "core/ui/status_panel.h"
#include "core/ui/tooltip_mgr.h"

namespace tesselo {

class ContentDisplayLayer;
class UIController;

// Maps window pixels (origin top-left) onto the camera bounds at depth -1:
// m is translated to the bounds' corner and scaled by 1 / pixels per unit
// across (not in depth: that costs the hit test's inverse precision). Nothing
// without a window or a viewport.
void ApplyWindowPixelSpace(Window* window, Transform3D& m);

// A member of the main layer, drawn above the content. Geometry in window
// pixels, origin top-left. Main thread only.
class HudLayer : public Layer, public sigslot::has_slots<> {
 public:
  // Seconds the toolbars take to slide in or out.
  static constexpr float kSlideSeconds = 0.5f;
  // Seconds without mouse activity after which the detail view hides them.
  static constexpr double kAutoHideSeconds = 2.5;
  // Pixels the sidebar slides to the left as the toolbars hide.
  static constexpr float kSidebarSlide = 25.0f;

  // Sets "sys.toolbars-visible" to "true" and posts the connection to the
  // content layer's display changes (the content layer is made after the
  // HUD). The controller (not owned) outlives the HUD.
  explicit HudLayer(UIController* controller);
  ~HudLayer() override;

  // With lock, the lock becomes `hidden`; without it nothing happens while
  // the toolbars are locked. The toolbars slide over kSlideSeconds, the wall
  // recomputes its view, the cursor hides while they are hidden unlocked (in
  // full screen), and "sys.toolbars-visible" follows.
  void SetToolbarsHidden(bool hidden, bool lock = false);
  void SetToolbarsHiddenLocked(bool hidden) { SetToolbarsHidden(hidden, true); }
  void ShowToolbarsUnlessLocked() { SetToolbarsHidden(false, false); }
  // Shows them unless locked and counts now as mouse activity.
  void ShowToolbars();
  bool AreToolbarsHidden() const { return toolbarsHidden_; }
  bool AreToolbarsLocked() const { return toolbarsLocked_; }

  // The free content area for the wall, in window pixels: inside the
  // toolbars and the sidebar when they are shown, less a margin. With
  // `use_layout_rect`, narrowed to the foreground layout's wall area when the
  // overlap is more than 300 by 300. Never narrower or lower than 1.
  TSRect GetWallRect(bool use_layout_rect);
  // The wall area the content layer's foreground layout asks for; a change
  // has the wall recompute its view.
  void SetLayoutWallRect(const TSRect& rect);
  // Has the wall recompute its view.
  void RefreshWallView();

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  // Window pixels onto the camera bounds at depth -1.
  void ApplyTransform(Transform3D& m) override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;

  UpperNavLayer* GetUpperNav() { return &upperNav_; }
  LowerNavLayer* GetLowerNav() { return &lowerNav_; }
  SidebarMenu* GetSidebarMenu() { return &sidebar_; }
  PanelContainer* GetPanelContainer() { return &panels_; }
  StatusPanel* GetStatusPanel() { return &statusPanel_; }
  AdPanel* GetAdPanel() { return &aboutPanel_; }
  Button* GetLayoutButton() { return &layoutButton_; }
  Tooltip* GetTooltip() { return &tooltip_; }
  UIController* controller() const { return uiController_; }
  double shown_fraction() const { return shownFraction_; }
  const TSRect& layout_wall_rect() const { return layoutWallRect_; }

 private:
  // Places the toolbars, the sidebar and the layout button for the shown
  // fraction.
  void LayoutToolbars();
  // The mouse (camera units) is over either toolbar.
  bool IsOverToolbar(const TSPoint& mouse);
  // Shown as if the pointer had just moved: after a long rest on the wall the
  // detail view would otherwise hide them again on its first frame.
  void OnDisplayChanged(const ContentDisplayLayer*) { ShowToolbars(); }

  UIController* uiController_;
  TSSize size_;
  bool toolbarsHidden_ = false;
  bool toolbarsLocked_ = false;
  AnimatedValue<float> toolbarAnimation_;
  double lastActivityTime_ = 0.0;
  double shownFraction_ = 1.0;
  TSRect layoutWallRect_;
  SidebarMenu sidebar_;
  UpperNavLayer upperNav_;
  LowerNavLayer lowerNav_;
  PanelContainer panels_;
  StatusPanel statusPanel_;
  Button layoutButton_;
  AdPanel aboutPanel_;
  Tooltip tooltip_;
  ContainerFocusBehavior focus_;
  WeakPtrFactory<HudLayer> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_
