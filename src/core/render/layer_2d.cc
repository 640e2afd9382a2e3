/*
 * Places a flat rectangle in its parent and maps it to window pixels. Bounds, position, anchor and
 * an optional transform are stored apart and combined on demand in ApplyTransform, which the base
 * class calls for hit-testing and accumulated matrices. Changes therefore show at the next walk of
 * the tree; only a size change also asks for layout.
 */
#include "core/render/layer_2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/window.h"

namespace tesselo {

Layer2D::Layer2D() = default;
Layer2D::~Layer2D() = default;

TSSize Layer2D::GetSize() { return bounds_.size; }

bool Layer2D::ContainsPoint(const TSPoint& local) {
  return bounds_.origin.x <= local.x && local.x < bounds_.origin.x + bounds_.size.w &&
         bounds_.origin.y <= local.y && local.y < bounds_.origin.y + bounds_.size.h;
}

void Layer2D::ApplyTransform(Transform3D& m) {
  m.Translate(positionX_, positionY_, positionZ_);
  if (hasTransform_) m = Transform3D::Multiply(transform_, m);
  float ax = bounds_.size.w * anchor_.x;
  float ay = bounds_.size.h * anchor_.y;
  // A width of 15 with anchor 0.5 gives 7.5, rounded down to 7, so a whole position and bounds
  // origin keep the left edge on a whole unit.
  if (pixelSnap_) {
    ax = std::floor(ax);
    ay = std::floor(ay);
  }
  m.Translate(-bounds_.origin.x - ax, -bounds_.origin.y - ay, 0.0f);
}

void Layer2D::SetBounds(const TSRect& bounds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (bounds == bounds_) return;
  if (bounds.size == bounds_.size) {
    bounds_ = bounds;
    return;
  }
  // Marking a layer inside its own layout pass would make LayoutIfNeeded run Layout() again,
  // without end if each run changed the size.
  Layer* parent = GetParent();
  if (parent != nullptr && !parent->IsInLayout()) parent->SetNeedsLayout();
  if (!IsInLayout()) SetNeedsLayout();
  bounds_ = bounds;
}

TSRect Layer2D::GetFrame() const {
  return TSRect{{positionX_ - bounds_.size.w * anchor_.x, positionY_ - bounds_.size.h * anchor_.y},
                bounds_.size};
}

void Layer2D::SetFrame(TSRect frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  positionX_ = frame.origin.x + frame.size.w * anchor_.x;
  positionY_ = frame.origin.y + frame.size.h * anchor_.y;
  SetBounds(TSRect{bounds_.origin, frame.size});
}

bool Layer2D::SetTransform(const Transform3D& m) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool identity = m == Transform3D::Identity;
  if (identity) {
    // transform_ keeps its old value here; hasTransform_ alone decides whether ApplyTransform uses
    // it.
    hasTransform_ = false;
  } else {
    transform_ = m;
    hasTransform_ = true;
  }
  return identity;
}

TSRect Layer2D::GetWindowRect() {
  Window* window = GetWindow();
  if (window == nullptr) return TSRect{};
  const Transform3D m = GetAccumulatedTransform(Transform3D::Identity);
  const Quad q = Transform3D::ProjectQuad(m, Quad::FromRect(bounds_));
  // A rotated layer projects to a tilted quad, so the extremes are taken over its corners.
  float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
  for (const Quad::Vertex& v : q.v) {
    // The division by the negative depth flipped the signs.
    const float x = -v.x;
    const float y = -v.y;
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  const float ratio = window->GetState().devicePixelRatio;
  return TSRect{window->CameraToPixel({min_x, min_y}),
                {(max_x - min_x) * ratio, (max_y - min_y) * ratio}};
}

}  // namespace tesselo
