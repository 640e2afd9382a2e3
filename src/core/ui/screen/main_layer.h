// The root layer of a wall window: the content, the HUD over it and the drag
// pane on top, held by value. It clears the window each frame, takes the
// presses no other layer takes and handles the window-level keys.
#ifndef VISTRAMA_CORE_UI_SCREEN_MAIN_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_MAIN_LAYER_H_

#include "core/render/layer.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/drag_pane.h"
#include "core/ui/screen/hud_layer.h"

namespace tesselo {

class UIController;

// Made by the controller (one block, since the members are held by value)
// and made the root of each window it opens. Main thread only.
class MainLayer : public Layer {
 public:
  // The controller is not owned and outlives the layer.
  explicit MainLayer(UIController* controller);
  ~MainLayer() override;

  // The whole window.
  bool ContainsPoint(const TSPoint& local) override { return true; }
  // Clears the window to (0.05, 0.05, 0.05, 1).
  void Draw(Window* window) override;
  // Takes the keyboard focus away; handled.
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override {}
  // Tab and Shift-Tab move between focus containers (with Control, Option or
  // Command: swallowed); Esc and the quit-or-hide key leave full screen, or
  // with Option toggle the toolbar lock as F8 does. Nothing is handled while
  // the content layer switches displays.
  bool OnKeyDown(const WindowEvent& event) override;
  // Hand the window to the controller's focus manager, and none on leaving.
  void DidMoveToWindow(Window* window) override;
  void WillMoveToWindow(Window* window) override;

  UIController* controller() const { return controller_; }
  // The children, held by value: the content below, the HUD over it and the
  // drag pane on top.
  HudLayer& hud() { return hud_; }
  const HudLayer& hud() const { return hud_; }
  ContentLayer& content() { return content_; }
  const ContentLayer& content() const { return content_; }
  DragPane& drag_pane() { return dragPane_; }
  const DragPane& drag_pane() const { return dragPane_; }

 private:
  void ToggleToolbarLock();

  HudLayer hud_;
  ContentLayer content_;
  DragPane dragPane_;
  UIController* controller_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_MAIN_LAYER_H_
