// The base of the layers that show one drawn piece of a layout: a frame and
// an opacity that animate over the owning layout layer's transition, placed
// through the element's group.
//
// Geometry is in the owning layout layer's units (layout units times the
// layout's scale), origin top-left.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_ELEMENT_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_ELEMENT_H_

#include <string>

#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"

namespace tesselo {

struct ElementGroup;
class VsLayoutLayer;

// Made, found again by id, updated and deleted by its owner; the element
// never deletes anything it does not own. Main thread only.
class VsLayoutElement : public Layer2D {
 public:
  // What GetKind answers. 6 is not used; the text field and the filter menu
  // element come with their widgets.
  enum Type {
    kElementFillRect = 1,
    kElementOutlineRect = 2,
    kElementGradientRect = 3,
    kElementMediaCell = 4,
    kElementText = 5,
    kElementTooltip = 7,
    kElementButton = 8,
    kElementTextField = 9,
    kElementFilterMenu = 10,
  };

  VsLayoutElement();
  // Leaves its group; the Layer base leaves the parent.
  ~VsLayoutElement() override;

  // Jumps (the layer frame set at once) without animate or while the bounds
  // are still empty; otherwise animates over the owner's transition.
  void SetFrame(const TSRect& frame, bool animate);
  // Without animate the layer opacity becomes value at once (the group's
  // factor comes with the next update).
  void SetOpacity(float value, bool animate);

  // Ends the frame and opacity animations (and the kind's own, where it says
  // so): the layer shows the targets.
  virtual void FinishAnimation();
  virtual bool IsOpaque();
  virtual Type GetKind() = 0;
  // Scales sizes of the kind's own (a line width) by factor; the frame is
  // the owner's business.
  virtual void Rescale(float factor);
  virtual std::string GetClassName() = 0;

  // Position and size through the group: scale times stretch (the stretch
  // only when not reused), then the group's offsets.
  void ApplyTransform(Transform3D& m) override;
  // Follows the frame animation, and sets the layer opacity to the animated
  // opacity times the group's.
  void Update(Window* window) override;
  // Elements take no mouse unless their kind says otherwise.
  bool IgnoresMouse() override;

  // Written by the owner. `id_` is empty for an element made without an id;
  // `reused_` marks an element moved over from the previous layout.
  std::string id_;
  bool reused_ = false;
  VsLayoutLayer* owner_ = nullptr;
  // Kept by ElementGroup::Add and Remove only.
  ElementGroup* group_ = nullptr;

  const AnimatedValue<TSRect>& frame() const { return frame_; }
  const AnimatedValue<float>& opacity() const { return opacity_; }

 protected:
  // Window::SetCursor kinds.
  static constexpr int kCursorArrow = 0;
  static constexpr int kCursorPointingHand = 2;

  // The owner's transition in seconds; 0 without an owner.
  float TransitionDuration() const;
  // Asks the window, when there is one, for another frame.
  void RequestFrame();
  // Nothing while detached.
  void SetWindowCursor(int kind);
  // A setter of the kinds: the first call jumps, later ones animate.
  template <typename T>
  void SetAnimated(AnimatedValue<T>* value, bool* was_set, const T& target) {
    value->SetTarget(target, *was_set, TransitionDuration());
    *was_set = true;
    RequestFrame();
  }

  AnimatedValue<TSRect> frame_;
  AnimatedValue<float> opacity_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_ELEMENT_H_
