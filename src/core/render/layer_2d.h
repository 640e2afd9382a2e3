#ifndef VISTRAMA_CORE_RENDER_LAYER_2D_H_
#define VISTRAMA_CORE_RENDER_LAYER_2D_H_

#include "core/render/layer.h"

namespace tesselo {

// A layer with two-dimensional geometry in the manner of a core-animation
// layer. All geometry is in the parent's units unless said otherwise.
// Main thread only.
class Layer2D : public Layer {
 public:
  Layer2D();
  ~Layer2D() override;

  // The bounds size.
  TSSize GetSize() override;
  // bounds.x <= x < bounds.x + w and bounds.y <= y < bounds.y + h, in the
  // layer's own coordinates; non-finite points are never inside.
  bool ContainsPoint(const TSPoint& local) override;
  // Position, then the optional transform about the anchor point, then the
  // anchor offset (whole units with pixel snap) and the bounds origin.
  void ApplyTransform(Transform3D& m) override;

  // The size of the layer and, in its origin, the offset of its own
  // coordinate system (a scroll offset). A size change marks the layer and
  // its parent for layout (each unless inside its own layout pass); an
  // origin change marks nothing.
  const TSRect& GetBounds() const { return bounds_; }
  void SetBounds(const TSRect& bounds);

  // Where the anchor point lies in the parent's coordinates; z lifts the
  // layer out of its parent's plane.
  TSPoint GetPosition() const { return TSPoint{positionX_, positionY_}; }
  float GetPositionZ() const { return positionZ_; }
  void SetPosition(const TSPoint& position) {
    positionX_ = position.x;
    positionY_ = position.y;
  }
  void SetPosition(float x, float y, float z) {
    positionX_ = x;
    positionY_ = y;
    positionZ_ = z;
  }

  // The point of the layer, as a fraction of its size, that sits at the
  // position: (0, 0) top-left, (0.5, 0.5) the centre.
  const TSPoint& GetAnchorPoint() const { return anchor_; }
  void SetAnchorPoint(const TSPoint& anchor) { anchor_ = anchor; }

  // The layer's rectangle in its parent's coordinates.
  TSRect GetFrame() const;
  // Moves the position so that the frame lands at frame.origin (z kept) and
  // sets the bounds size, keeping the bounds origin.
  void SetFrame(TSRect frame);

  // A transform applied about the anchor point. The identity switches it off.
  // Returns whether m was the identity.
  bool SetTransform(const Transform3D& m);
  bool HasTransform() const { return hasTransform_; }
  const Transform3D& GetTransform() const { return transform_; }

  // When on (the default) the anchor offset is rounded down to whole units,
  // so that a centred layer still draws on whole units.
  bool GetPixelSnap() const { return pixelSnap_; }
  void SetPixelSnap(bool snap) { pixelSnap_ = snap; }

  // The bounding rectangle of the layer on its window, in pixels (origin
  // top-left); all zero when detached.
  TSRect GetWindowRect();

 private:
  Transform3D transform_ = Transform3D::Zero;
  TSRect bounds_;
  float positionX_ = 0.0f;
  float positionY_ = 0.0f;
  float positionZ_ = 0.0f;
  TSPoint anchor_;
  bool hasTransform_ = false;
  bool pixelSnap_ = true;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_LAYER_2D_H_
