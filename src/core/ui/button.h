// The clickable image of the toolkit: one interface part when released,
// another while pressed, the released one fading back in after a press.
#ifndef VISTRAMA_CORE_UI_BUTTON_H_
#define VISTRAMA_CORE_UI_BUTTON_H_

#include <functional>

#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

// Geometry in the button's own units (the bounds). A part whose bitmap is
// still loading is installed when the bitmap arrives. Main thread only.
class Button : public Layer2D, public Bitmap::Delegate {
 public:
  // Seconds the released image takes to fade back in.
  static constexpr float kReleaseFadeSeconds = 0.21f;
  // Drawing alpha of a disabled button.
  static constexpr float kDisabledAlpha = 0.3f;

  Button();
  ~Button() override;

  // `up` shows when released, `down` while pressed. A loaded (or failed, or
  // bitmap-less) up part sets the bounds to {0, 0, its size}; a loading one
  // leaves the bounds and the current up part until its bitmap arrives. The
  // fade jumps to fully shown.
  void SetImages(const UIPart& up, const UIPart& down);
  // Shows or hides the pressed image; releasing fades the released image in
  // from where it is over kReleaseFadeSeconds of frame time.
  void SetPressed(bool pressed);

  // Both parts become empty, the bounds zero and the button disabled. Bitmaps
  // still loading stay referenced.
  virtual void ClearImages();
  // Presses and releases in one step (the release fade shows), then calls the
  // click function when `notify` and one is set.
  virtual void Click(bool notify);
  // A pending bitmap finished: installs it (the whole bitmap as the part) and
  // asks the parent for a layout.
  void OnBitmapLoaded(Bitmap* bitmap) override;
  // A failed pending bitmap is installed as a loaded one is.
  void OnBitmapFailed(Bitmap* bitmap) override;

  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;

  // Called on a click; owners set it to a member of the bar or panel that
  // owns the button.
  void set_on_click(std::function<void()> on_click) { onClick_ = std::move(on_click); }
  bool pressed() const { return pressed_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  bool parts_equal() const { return partsEqual_; }
  // Drawn over the whole bounds instead of centred at the part's size.
  bool stretch() const { return stretch_; }
  void set_stretch(bool stretch) { stretch_ = stretch; }
  const UIPart& up_part() const { return upPart_; }
  const UIPart& down_part() const { return downPart_; }
  // The alpha of the released image now.
  float GetFadeLevel() { return fade_.GetCurrent(); }
  bool IsFading() const { return fade_.IsRunning(); }

 protected:
  // For buttons that draw their own art: whether a press animates, and the
  // released image shown fully at once.
  void set_parts_equal(bool equal) { partsEqual_ = equal; }
  void JumpFade() { fade_.SetTarget(1.0f, false, 0.0f); }

 private:
  void RequestRedraw();

  bool pressed_ = false;
  bool enabled_ = true;
  bool partsEqual_ = true;
  bool stretch_ = false;
  UIPart upPart_;
  UIPart downPart_;
  BitmapPtr pendingUp_;
  BitmapPtr pendingDown_;
  AnimatedValue<float> fade_;
  std::function<void()> onClick_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_BUTTON_H_
