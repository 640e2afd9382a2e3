// The base of every floating panel of a wall window: a framed background in
// one of two styles, a row of title-bar buttons, a fade in and out, moving by
// the body and resizing by a grip, Esc to dismiss, and a busy spinner.
#ifndef VISTRAMA_CORE_UI_PANEL_LAYER_H_
#define VISTRAMA_CORE_UI_PANEL_LAYER_H_

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

class Button;
class WorkingIndicator;

// Units are the 2-D overlay's (window pixels), y downwards, the panel's
// origin its top-left corner. A panel is made hidden and transparent; its
// owner calls Show and Hide, subclasses build their content as children and
// react to the hooks. Main thread only.
class PanelLayer : public Layer2D {
 public:
  enum PanelStyle { kPanelStyleWindow = 0, kPanelStylePopup = 1, kPanelStyleNone = 2 };
  enum PanelDragMode { kDragNone = 0, kDragMove = 1, kDragResize = 2 };

  static constexpr float kFadeSeconds = 0.25f;
  static constexpr float kMinWidth = 200.0f;
  static constexpr float kMinHeight = 120.0f;
  // Title-bar buttons: 24 square, 26 apart, from the top-right corner.
  static constexpr float kTitleButtonSize = 24.0f;
  static constexpr float kTitleButtonPitch = 26.0f;
  // The grip's top-left corner lies this far inside the bottom-right corner.
  static constexpr float kGripInset = 12.0f;

  PanelLayer();
  ~PanelLayer() override;

  // Shows at once (hidden flag cleared), calls OnWillShow and fades in.
  void Show();
  // Nothing when hidden. Otherwise calls OnWillHide and fades out; the hidden
  // flag is set when the fade ends.
  void Hide();
  // Show unless the fade's target is 1, else Hide.
  void ToggleShown();
  // Shown or fading in.
  bool IsShown() const;
  // A title-bar button owned by the panel, placed by Layout (the first at the
  // top-right corner, each further one 26 to the left). `tooltip` is shown
  // while it is hovered.
  Button* AddButton(const UIPart& up, const UIPart& down, const string16& tooltip,
                    const std::function<void()>& on_click);
  // 0 window frame with divider, 1 popup frame, 2 (or any other) nothing;
  // values other than 0 and 1 keep the previous frame art.
  void SetStyle(int style);
  void SetResizable(bool resizable);

  // Hooks, in order of the panel's life.
  virtual void OnDismiss() {}
  virtual void OnWillShow() {}
  // The fade-in ended; `opacity` is its target, 1.
  virtual void OnDidShow(float opacity) {}
  virtual void OnWillHide() {}
  // The fade-out ended and the panel is hidden; `opacity` is 0.
  virtual void OnDidHide(float opacity) {}
  // Stores the layer's opacity.
  virtual void SetOpacity(float opacity);
  // Shows the spinner with its top-left corner at `where` (the panel's own
  // coordinates), made on first use. Asks for no redraw.
  virtual void ShowWorkingIndicator(const TSPoint& where);
  // Hides the spinner (kept for the next use) and asks for a redraw.
  virtual void HideWorkingIndicator();

  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  // Always handled: the panel takes the drag and the release.
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  // Esc dismisses (inert while fading out); other keys are not handled.
  bool OnKeyDown(const WindowEvent& event) override;

  int style() const { return style_; }
  bool resizable() const { return resizable_; }
  bool movable() const { return movable_; }
  bool busy() const { return busy_; }
  int drag_mode() const { return dragMode_; }
  const std::vector<std::unique_ptr<Button>>& buttons() const { return buttons_; }
  Layer2D* grip() { return &grip_; }
  WorkingIndicator* working_indicator() const { return workingIndicator_.get(); }

 protected:
  void set_movable(bool movable) { movable_ = movable; }
  void RequestRedraw();

 private:
  // Applies the fade's current value; at its end calls OnDidShow or hides
  // and calls OnDidHide.
  void UpdateFade();
  // The grip's rectangle in the panel's coordinates.
  TSRect GetGripRect() const;

  AnimatedValue<float> fade_;
  NinePartImage background_;
  UIPart dividerPart_;
  UIPart resizePart_;
  std::vector<std::unique_ptr<Button>> buttons_;
  // A hit area for the grip that may reach past the panel's corner; always
  // the last child.
  Layer2D grip_;
  int style_ = kPanelStyleNone;
  bool resizable_ = false;
  bool movable_ = true;
  std::unique_ptr<WorkingIndicator> workingIndicator_;
  bool busy_ = false;
  int dragMode_ = kDragNone;
  TSRect dragStartFrame_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PANEL_LAYER_H_
