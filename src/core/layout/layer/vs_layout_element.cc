/*
 * Animates one element's frame and opacity and places it through its group. An animated setter
 * only records a target; Update then copies the current values to the layer. ApplyTransform
 * applies the group's scale, stretch and offsets without changing the stored frame, so a group can
 * move or stretch while its elements keep their own geometry.
 */
#include "core/layout/layer/vs_layout_element.h"

#include <cfloat>

#include "core/foundation/thread_check.h"
#include "core/layout/layer/element_group.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/window.h"

namespace tesselo {

VsLayoutElement::VsLayoutElement() = default;

VsLayoutElement::~VsLayoutElement() {
  // Without this the group would keep a pointer to a deleted element.
  if (group_ != nullptr) group_->Remove(this);
}

void VsLayoutElement::SetFrame(const TSRect& frame, bool animate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect& bounds = GetBounds();
  // An element with empty bounds has no place to move from, so it appears at its target instead of
  // growing out of nothing.
  if (!animate || bounds.size.w < FLT_EPSILON || bounds.size.h < FLT_EPSILON) {
    frame_.SetTarget(frame, false, 0.0f);
    Layer2D::SetFrame(frame);
    return;
  }
  frame_.SetTarget(frame, true, TransitionDuration());
  RequestFrame();
}

void VsLayoutElement::SetOpacity(float value, bool animate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  opacity_.SetTarget(value, animate, TransitionDuration());
  if (!animate) Layer::SetOpacity(value);
  RequestFrame();
}

void VsLayoutElement::FinishAnimation() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The durations are cleared as well as the layer set, so that a later Update does not bring back
  // an in-between value.
  frame_.duration = 0.0f;
  opacity_.duration = 0.0f;
  Layer2D::SetFrame(frame_.to);
  Layer::SetOpacity(opacity_.to);
}

bool VsLayoutElement::IsOpaque() { return false; }

void VsLayoutElement::Rescale(float) {}

void VsLayoutElement::ApplyTransform(Transform3D& m) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static const ElementGroup kNoGroup;
  const ElementGroup& g = group_ != nullptr ? *group_ : kNoGroup;
  const float fx = g.scale * (reused_ ? 1.0f : g.stretchX);
  const float fy = g.scale * (reused_ ? 1.0f : g.stretchY);
  const TSPoint position = GetPosition();
  // The position is multiplied here and the offset is not, so offsets are not scaled. With scale
  // 2, stretchX 1.5, x 10 and offsetX 5, the element lands at 35, or at 25 when reused.
  m.Translate(fx * position.x + g.offsetX, fy * position.y + g.offsetY, 0.0f);
  m.Scale(fx, fy, 1.0f);
}

void VsLayoutElement::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (frame_.IsRunning()) {
    Layer2D::SetFrame(frame_.GetCurrent());
    if (window != nullptr) window->SetNeedsRedraw();
  }
  float value = opacity_.to;
  if (opacity_.IsRunning()) {
    if (window != nullptr) window->SetNeedsRedraw();
    value = Lerp(opacity_.from, opacity_.to, opacity_.GetProgress());
  }
  // Computed from opacity_, not from the layer's last opacity, so the group's factor does not
  // build up over frames. Halfway from 0 to 1 in a group at 0.4 gives 0.2.
  Layer::SetOpacity(value * (group_ != nullptr ? group_->opacity : 1.0f));
}

bool VsLayoutElement::IgnoresMouse() { return true; }

float VsLayoutElement::TransitionDuration() const {
  return owner_ != nullptr ? static_cast<float>(owner_->transition_duration()) : 0.0f;
}

void VsLayoutElement::RequestFrame() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void VsLayoutElement::SetWindowCursor(int kind) {
  if (Window* window = GetWindow()) window->SetCursor(kind);
}

}  // namespace tesselo
