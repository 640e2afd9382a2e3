#ifndef VISTRAMA_CORE_RENDER_WINDOW_OWNER_H_
#define VISTRAMA_CORE_RENDER_WINDOW_OWNER_H_

namespace tesselo {

class FocusMgr;
class Layer;
struct WindowState;

// What a window asks of the wall controller that owns it (the UIController,
// built above the renderer, implements it): its focus manager, its tooltip
// manager, its feed controller's selection, the resize notice and the notice
// of full screen. Main thread.
class WindowOwner {
 public:
  // The wall's focus manager; null before the controller made it.
  virtual FocusMgr* GetFocusMgr() = 0;
  // New drawable size in pixels.
  virtual void OnWindowResized(const float size[2]) = 0;
  // Tooltip manager: called for every visible layer with tooltip text during
  // the update pass.
  virtual void UpdateTooltip(const WindowState& state, Layer* layer) = 0;
  // Tooltip manager: the hit layer changed (either may be null).
  virtual void OnHoverChanged(Layer* previous, Layer* current, double time) = 0;
  // Tooltip manager: a layer with tooltip text accepted a press.
  virtual void ForgetTooltipLayer(Layer* layer) = 0;
  // Feed controller: the selected item's primary media is a Flash movie.
  virtual bool IsSelectedItemFlash() = 0;
  // The window entered (true) or left (false) its full-screen mode, whether
  // the owner asked or the platform did it on its own (system sleep, the
  // window manager, the application hidden). Base: nothing.
  virtual void OnFullScreenChanged(bool full_screen) {}

 protected:
  ~WindowOwner() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_WINDOW_OWNER_H_
