// The element layers that paint rectangles: filled, outlined and with a
// linear gradient at an angle. Each colour, width or angle setter jumps on
// its first call and animates over the owner's transition afterwards.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_RECTS_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_RECTS_H_

#include <string>

#include "core/layout/layer/vs_layout_element.h"

namespace tesselo {

// sin and cos of the angle wrapped into [-pi, pi], by polynomials of degree
// 6 (cos) and 7 (sin), good to about 3e-3.
void FastSinCos(float radians, float* sine, float* cosine);

class VsLayoutFillRect : public VsLayoutElement {
 public:
  void SetColor(const TSColor& colour);

  // Ends the colour animation too.
  void FinishAnimation() override;
  // Only once a colour was set, and while it is fully opaque.
  bool IsOpaque() override;
  Type GetKind() override;
  std::string GetClassName() override;
  void Update(Window* window) override;
  // The current colour over the bounds.
  void Draw(Window* window) override;

  AnimatedValue<TSColor> colour() const { return colour_; }

 private:
  bool colourSet_ = false;
  AnimatedValue<TSColor> colour_{TSColor{1, 1, 1, 1}, TSColor{1, 1, 1, 1}};
};

class VsLayoutOutlineRect : public VsLayoutElement {
 public:
  void SetColor(const TSColor& colour);
  // Layer units.
  void SetWidth(float width);

  // Ends the colour animation; the line width keeps animating.
  void FinishAnimation() override;
  Type GetKind() override;
  // Both ends of the line width animation.
  void Rescale(float factor) override;
  std::string GetClassName() override;
  void Update(Window* window) override;
  // Four quads inside the bounds: the full-height sides, then the top and
  // bottom between them.
  void Draw(Window* window) override;

  AnimatedValue<float> line_width() const { return lineWidth_; }
  AnimatedValue<TSColor> colour() const { return colour_; }

 private:
  bool lineWidthSet_ = false;
  AnimatedValue<float> lineWidth_;
  bool colourSet_ = false;
  AnimatedValue<TSColor> colour_{TSColor{1, 1, 1, 1}, TSColor{1, 1, 1, 1}};
};

// Angle 0 runs from colour 1 along the top edge to colour 2 along the bottom,
// pi/2 from colour 1 on the left to colour 2 on the right.
class VsLayoutGradientRect : public VsLayoutElement {
 public:
  void SetColor1(const TSColor& colour);
  void SetColor2(const TSColor& colour);
  void SetAngle(float radians);

  // Ends the angle and colour animations too.
  void FinishAnimation() override;
  // Both colours set and fully opaque.
  bool IsOpaque() override;
  Type GetKind() override;
  std::string GetClassName() override;
  void Update(Window* window) override;
  // One quad with a colour per corner.
  void Draw(Window* window) override;

  AnimatedValue<float> angle() const { return angle_; }
  AnimatedValue<TSColor> colour1() const { return colour1_; }
  AnimatedValue<TSColor> colour2() const { return colour2_; }
  // In the corner order of Quad::FromRect, as last drawn.
  const TSColor* corner_colours() const { return cornerColours_; }
  // How often the corner colours were computed.
  int corner_updates() const { return cornerUpdates_; }

 private:
  // Recomputes the corner colours when an input changed.
  void UpdateCornerColours(float angle, const TSSize& size, const TSColor& c1, const TSColor& c2);

  bool angleSet_ = false;
  AnimatedValue<float> angle_;
  bool colour1Set_ = false;
  AnimatedValue<TSColor> colour1_{TSColor{1, 1, 1, 1}, TSColor{1, 1, 1, 1}};
  bool colour2Set_ = false;
  AnimatedValue<TSColor> colour2_{TSColor{1, 1, 1, 1}, TSColor{1, 1, 1, 1}};

  TSColor cornerColours_[4];
  float cachedAngle_ = 0.0f;
  TSSize cachedSize_;
  TSColor cachedColour1_;
  TSColor cachedColour2_;
  float sine_ = 0.0f;
  float cosine_ = 1.0f;
  bool coloursDirty_ = true;
  bool angleDirty_ = true;
  int cornerUpdates_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_RECTS_H_
