/*
 * Paints solid, outlined and gradient rectangles from animated values. The setters pass a new
 * target to SetAnimated along with a flag for that value, Update asks for a redraw while a value
 * is running, and Draw fills quads with the current values. The gradient reduces to four corner
 * colours, which are cached with the angle, size and colours they were computed from, so an
 * unchanged rectangle is drawn again without recomputing them.
 */
#include "core/layout/layer/vs_layout_rects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/render/quad.h"
#include "core/render/window.h"

namespace tesselo {

void FastSinCos(float radians, float* sine, float* cosine) {
  // Whole turns off x + pi (floored, so negative angles keep their sine's
  // sign), then pi off again: x in [-pi, pi).
  constexpr float kTwoPi = 2.0f * kPiFloat;
  // The polynomials fit only near 0, hence the wrap. For 3pi/2, shifted is 5pi/2, which holds one
  // whole turn; taking off 2pi and then pi leaves -pi/2, the same direction.
  const float shifted = radians + kPiFloat;
  const float x = shifted - kTwoPi * std::floor(shifted / kTwoPi) - kPiFloat;
  // Both polynomials run on the square. The factor x in front of the sine gives it the sign of the
  // angle and makes it exactly 0 at 0, where the cosine is exactly 1.
  const float x2 = x * x;
  *cosine = 1.0f + x2 * (-0.49534801f + x2 * (0.038782600f + x2 * -0.00092458795f));
  *sine = x * (1.0f + x2 * (-0.16652186f + x2 * (0.0081999134f + x2 * -0.00016147594f)));
}

// ---------------------------------------------------------------- fill

void VsLayoutFillRect::SetColor(const TSColor& colour) {
  SetAnimated(&colour_, &colourSet_, colour);
}

void VsLayoutFillRect::FinishAnimation() {
  VsLayoutElement::FinishAnimation();
  colour_.duration = 0.0f;
}

// The colour starts out as opaque white, so without the flag an element that was given no colour
// would report itself opaque. During a fade the alpha is below 1 and the answer is false.
bool VsLayoutFillRect::IsOpaque() { return colourSet_ && colour_.GetCurrent().a == 1.0f; }

VsLayoutElement::Type VsLayoutFillRect::GetKind() { return kElementFillRect; }

std::string VsLayoutFillRect::GetClassName() { return "VsLayoutFillRect"; }

void VsLayoutFillRect::Update(Window* window) {
  VsLayoutElement::Update(window);
  if (colour_.IsRunning() && window != nullptr) window->SetNeedsRedraw();
}

void VsLayoutFillRect::Draw(Window* window) {
  window->SetColor(colour_.GetCurrent());
  window->FillQuad(Quad::FromRect(GetBounds()));
}

// ---------------------------------------------------------------- outline

void VsLayoutOutlineRect::SetColor(const TSColor& colour) {
  SetAnimated(&colour_, &colourSet_, colour);
}

void VsLayoutOutlineRect::SetWidth(float width) { SetAnimated(&lineWidth_, &lineWidthSet_, width); }

void VsLayoutOutlineRect::FinishAnimation() {
  VsLayoutElement::FinishAnimation();
  colour_.duration = 0.0f;
}

VsLayoutElement::Type VsLayoutOutlineRect::GetKind() { return kElementOutlineRect; }

// Scaling both ends keeps a running animation at the same relative point; scaling just the target
// would bend its course.
void VsLayoutOutlineRect::Rescale(float factor) {
  lineWidth_.from *= factor;
  lineWidth_.to *= factor;
}

std::string VsLayoutOutlineRect::GetClassName() { return "VsLayoutOutlineRect"; }

void VsLayoutOutlineRect::Update(Window* window) {
  VsLayoutElement::Update(window);
  if ((lineWidth_.IsRunning() || colour_.IsRunning()) && window != nullptr) {
    window->SetNeedsRedraw();
  }
}

void VsLayoutOutlineRect::Draw(Window* window) {
  const float w = lineWidth_.GetCurrent();
  const TSRect& b = GetBounds();
  const float x = b.origin.x, y = b.origin.y, width = b.size.w, height = b.size.h;
  window->SetColor(colour_.GetCurrent());
  // The sides own the corners and the other two quads are shortened by w at each end, so a
  // translucent colour is not blended twice there. For 100 x 40 bounds at the origin and w = 2,
  // the sides are 2 x 40 at x = 0 and 98, the top and bottom 96 x 2 at y = 0 and 38.
  window->FillQuad(Quad::FromRect(TSRect{{x, y}, {w, height}}));
  window->FillQuad(Quad::FromRect(TSRect{{x + width - w, y}, {w, height}}));
  window->FillQuad(Quad::FromRect(TSRect{{x + w, y}, {width - 2 * w, w}}));
  window->FillQuad(Quad::FromRect(TSRect{{x + w, y + height - w}, {width - 2 * w, w}}));
}

// ---------------------------------------------------------------- gradient

void VsLayoutGradientRect::SetColor1(const TSColor& colour) {
  SetAnimated(&colour1_, &colour1Set_, colour);
}

void VsLayoutGradientRect::SetColor2(const TSColor& colour) {
  SetAnimated(&colour2_, &colour2Set_, colour);
}

void VsLayoutGradientRect::SetAngle(float radians) { SetAnimated(&angle_, &angleSet_, radians); }

void VsLayoutGradientRect::FinishAnimation() {
  VsLayoutElement::FinishAnimation();
  angle_.duration = 0.0f;
  colour1_.duration = 0.0f;
  colour2_.duration = 0.0f;
}

bool VsLayoutGradientRect::IsOpaque() {
  return colour1Set_ && colour2Set_ && colour1_.GetCurrent().a == 1.0f &&
         colour2_.GetCurrent().a == 1.0f;
}

VsLayoutElement::Type VsLayoutGradientRect::GetKind() { return kElementGradientRect; }

std::string VsLayoutGradientRect::GetClassName() { return "VsLayoutGradientRect"; }

void VsLayoutGradientRect::Update(Window* window) {
  VsLayoutElement::Update(window);
  if ((angle_.IsRunning() || colour1_.IsRunning() || colour2_.IsRunning()) && window != nullptr) {
    window->SetNeedsRedraw();
  }
}

void VsLayoutGradientRect::UpdateCornerColours(float angle, const TSSize& size, const TSColor& c1,
                                               const TSColor& c2) {
  // Both flags start true, so the first call computes whatever the cached values hold. Later an
  // exact match of the inputs skips the work, while a running animation changes them and
  // recomputes on each draw.
  if (!coloursDirty_ && !angleDirty_ && angle == cachedAngle_ && size == cachedSize_ &&
      c1 == cachedColour1_ && c2 == cachedColour2_) {
    return;
  }
  coloursDirty_ = true;
  // Sine and cosine depend on the angle alone; a new size or colour reuses them.
  if (angleDirty_ || angle != cachedAngle_) {
    FastSinCos(angle, &sine_, &cosine_);
    cachedAngle_ = angle;
    angleDirty_ = false;
  }
  // Twice each corner's projection from the centre onto (sin, cos), y down,
  // in the corner order of Quad::FromRect.
  const float ws = size.w * sine_, hc = size.h * cosine_;
  // The order is bottom left, bottom right, top right, top left. With angle 0 and a size of 100 x
  // 50 this gives 50, 50, -50, -50, so the bottom corners get fraction 1 (colour 2) and the top
  // ones 0 (colour 1).
  const float p[4] = {-ws + hc, ws + hc, ws - hc, -ws - hc};
  const float low = *std::min_element(p, p + 4);
  // An empty rectangle has 0 at all four corners; the lower limit on high turns 0 / 0 into 0 /
  // FLT_MIN, and each corner takes colour 1.
  const float high = std::max(*std::max_element(p, p + 4), FLT_MIN);
  for (int i = 0; i < 4; ++i) cornerColours_[i] = LerpColor(c1, c2, (p[i] - low) / (high - low));
  cachedSize_ = size;
  cachedColour1_ = c1;
  cachedColour2_ = c2;
  coloursDirty_ = false;
  ++cornerUpdates_;
}

void VsLayoutGradientRect::Draw(Window* window) {
  const TSRect& bounds = GetBounds();
  UpdateCornerColours(angle_.GetCurrent(), bounds.size, colour1_.GetCurrent(),
                      colour2_.GetCurrent());
  window->FillQuadColors(Quad::FromRect(bounds), cornerColours_);
}

}  // namespace tesselo
