// The element layer of a layout button: four state images (normal, hover,
// pressed, clicked), a click that reaches the owner when the press is
// released over the button, and an optional cross-fade back to normal.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_BUTTON_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_BUTTON_H_

#include <string>
#include <vector>

#include "core/foundation/string16.h"
#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layout_action.h"
#include "core/render/bitmap.h"

namespace tesselo {

// States: normal, hover, pressed, clicked. The mouse moves between the
// first three; nothing of the button's own input leads into clicked, and a
// clicked button takes no press. A state without an image keeps the picture
// shown and only records the state.
class VsLayoutButton : public VsLayoutElement {
 public:
  enum State { kNormal = 0, kHover = 1, kPressed = 2, kClicked = 3, kStateCount = 4 };
  // The cross-fade back to normal, in seconds.
  static constexpr float kMouseOutFade = 0.25f;

  VsLayoutButton();
  ~VsLayoutButton() override;

  // Each starts the load of the URL (mip-mapped) as that state's image and
  // shows it at once when the button is in that state.
  void SetImage(const string16& url);
  void SetHoverImage(const string16& url);
  void SetPressedImage(const string16& url);
  void SetClickedImage(const string16& url);
  // Any other value than the four states is only recorded.
  void SetState(int state);

  Type GetKind() override;
  std::string GetClassName() override;
  bool IgnoresMouse() override;
  void Update(Window* window) override;
  // The shown image over the bounds, the previous one over it while the
  // fade runs.
  void Draw(Window* window) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;

  // Written by the owner. `actions_` points into the node of the group's
  // layout and is not owned.
  bool animateMouseOut_ = false;
  const std::vector<vistrama_layout::LayoutAction>* actions_ = nullptr;

  int state() const { return state_; }
  Bitmap* current_image() const { return currentImage_.get(); }
  Bitmap* previous_image() const { return previousImage_.get(); }
  Bitmap* image(int state) const { return images_[state].get(); }
  const AnimatedValue<float>& fade() const { return fade_; }

 private:
  void SetStateImage(int state, const string16& url);
  // Whether the window's hit layer, or its active layer, is this button.
  bool IsHitLayer() const;
  bool IsActiveLayer() const;

  int state_ = kNormal;
  BitmapPtr images_[kStateCount];
  AnimatedValue<float> fade_{1.0f, 1.0f};
  BitmapPtr currentImage_;
  BitmapPtr previousImage_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_BUTTON_H_
