#include "core/render/layer.h"

#include <algorithm>

#include "core/foundation/thread_check.h"
#include "core/render/window.h"

// Invariants of the tree:
// - A layer is in its parent's children exactly once, and parent links and
//   child lists agree.
// - A layer's window link equals its parent's window link, except for a
//   window's root (parentless, attached by the window itself).
// - child-needs-layout is set on every ancestor of a layer that needs layout
//   (marking stops at the first ancestor that already has it). It may also be
//   left set where nothing below needs layout; that costs one idle walk.
// - A layer that has just been detached does not need layout.
// - No cycles: a layer is never added below itself.

namespace tesselo {

namespace {

// Opacity below one step of an 8-bit channel is not hit (nor drawn).
constexpr float kMinVisibleOpacity = 0.003921569f;

}  // namespace

Layer::Layer() = default;

Layer::~Layer() {
  RemoveFromParent();
  // Still attached without a parent: a window's root (or a child orphaned by
  // its parent's destruction). Its subtree leaves the window state, and the
  // window forgets it as root, so no window link outlives the layer.
  if (window_ != nullptr) {
    if (window_->GetRootLayer() == this) {
      window_->SetRootLayer(nullptr);
    } else {
      SetWindow(nullptr);
    }
  }
  for (Layer* child : children_) child->parent_ = nullptr;
}

TSSize Layer::GetSize() { return TSSize{}; }

Layer* Layer::HitTest(const TSPoint& point, const Transform3D& parent_matrix) {
  if (hidden_ || opacity_ < kMinVisibleOpacity) return nullptr;
  Transform3D m = parent_matrix;
  ApplyTransform(m);
  const TSPoint local = Transform3D::UnprojectToPlane(m.Inverse(), point);
  if (ClipsChildHits() && !ContainsPoint(local)) return nullptr;
  for (size_t i = children_.size(); i-- > 0;) {
    if (Layer* hit = children_[i]->HitTest(point, m)) return hit;
  }
  if (ContainsPoint(local) && !IgnoresMouse()) return this;
  return nullptr;
}

bool Layer::ClipsChildHits() { return false; }
bool Layer::IgnoresMouse() { return false; }
bool Layer::ContainsPoint(const TSPoint&) { return false; }
FocusBehavior* Layer::GetFocusBehavior() { return &focusBehavior_; }
void Layer::ApplyTransform(Transform3D&) {}
void Layer::Update(Window*) {}
void Layer::Layout() {}
void Layer::Draw(Window*) {}
void Layer::DrawAfterChildren(Window*) {}
void Layer::OnNeedsLayout() {}
bool Layer::OnMouseDown(const WindowEvent&) { return false; }
void Layer::OnMouseDrag(const WindowEvent&) {}
void Layer::OnMouseUp(const WindowEvent&) {}
void Layer::OnMouseMove(const WindowEvent&) {}
void Layer::OnMouseEnter() {}
void Layer::OnMouseLeave() {}
bool Layer::OnScrollWheel(const WindowEvent&) { return false; }
bool Layer::AcceptFocus() { return true; }
bool Layer::ResignFocus() { return true; }
bool Layer::OnKeyDown(const WindowEvent&) { return false; }
bool Layer::OnKeyUp(const WindowEvent&) { return false; }
void Layer::OnTextInput(const WindowEvent&) {}
void Layer::DidMoveToWindow(Window*) {}
void Layer::WillMoveToWindow(Window*) {}

void Layer::AddChild(Layer* child) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (child == nullptr || child->HasAncestor(this)) return;
  // Adding this layer or an ancestor would close a cycle that every walk of
  // the tree would then loop on.
  if (child == this || HasAncestor(child)) return;
  child->RemoveFromParent();
  child->parent_ = this;
  children_.push_back(child);
  child->SetWindow(window_);
  if (child->needsLayout_ || child->childNeedsLayout_) {
    for (Layer* l = this; l != nullptr; l = l->parent_) l->childNeedsLayout_ = true;
  }
  SetNeedsLayout();
}

void Layer::RemoveFromParent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end()) return;
  siblings.erase(it);
  parent_->SetNeedsLayout();
  parent_ = nullptr;
  SetWindow(nullptr);
}

void Layer::BringToFront() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  if (!siblings.empty() && siblings.back() == this) return;
  auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end()) return;
  std::rotate(it, it + 1, siblings.end());
}

void Layer::MoveBefore(Layer* sibling) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  const auto self = std::find(siblings.begin(), siblings.end(), this);
  if (self == siblings.end()) return;
  const size_t from = self - siblings.begin();
  const size_t to = std::find(siblings.begin(), siblings.end(), sibling) - siblings.begin();
  if (from == to) return;
  // Insert at the sibling's index, then drop the old entry.
  if (from < to) {
    std::rotate(siblings.begin() + from, siblings.begin() + from + 1, siblings.begin() + to);
  } else {
    std::rotate(siblings.begin() + to, siblings.begin() + from, siblings.begin() + from + 1);
  }
}

void Layer::MoveAbove(Layer* sibling) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  if (!siblings.empty() && siblings.back() == sibling) {
    BringToFront();
    return;
  }
  auto it = std::find(siblings.begin(), siblings.end(), sibling);
  if (it == siblings.end()) return;
  MoveBefore(*(it + 1));
}

bool Layer::HasAncestor(const Layer* other) const {
  for (const Layer* l = parent_; l != nullptr; l = l->parent_) {
    if (l == other) return true;
  }
  return false;
}

bool Layer::IsHiddenInTree() const {
  for (const Layer* l = this; l != nullptr; l = l->parent_) {
    if (l->hidden_) return true;
  }
  return false;
}

bool Layer::IsHovered() const {
  if (window_ == nullptr) return false;
  const Layer* hit = window_->GetState().hit;
  return hit != nullptr && (hit == this || hit->HasAncestor(this));
}

void Layer::SetNeedsLayout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (needsLayout_) return;
  needsLayout_ = true;
  OnNeedsLayout();
  for (Layer* l = parent_; l != nullptr && !l->childNeedsLayout_; l = l->parent_) {
    l->childNeedsLayout_ = true;
    l->OnNeedsLayout();
  }
}

void Layer::LayoutIfNeeded() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!needsLayout_ && !childNeedsLayout_) return;
  inLayout_ = true;
  for (;;) {
    if (needsLayout_) {
      needsLayout_ = false;
      Layout();
      if (!childNeedsLayout_) continue;
    }
    if (!needsLayout_ && !childNeedsLayout_) break;
    childNeedsLayout_ = false;
    // By index: a child's layout may add or remove siblings.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->LayoutIfNeeded();
  }
  inLayout_ = false;
}

void Layer::SetWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window == window_) return;
  FocusBehavior* behavior = GetFocusBehavior();
  ControlFocusBehavior* control =
      (behavior != nullptr && behavior->GetKind() == FocusBehavior::kKindControl)
          ? static_cast<ControlFocusBehavior*>(behavior)
          : nullptr;
  if (window_ != nullptr) {
    if (control != nullptr) control->DetachFromContainer();
    WillMoveToWindow(window);
    WindowState& state = window_->GetState();
    if (state.hit == this) state.hit = nullptr;
    if (state.active == this) state.active = nullptr;
    if (state.focus == this) state.focus = nullptr;
    for (WindowState::LayerWatch* w = state.watches; w != nullptr; w = w->outer) {
      if (w->layer == this) w->layer = nullptr;
    }
    if (window_->GetDefaultKeyLayer() == this) window_->SetDefaultKeyLayer(nullptr);
  }
  window_ = window;
  SetNeedsLayout();
  if (window != nullptr) {
    DidMoveToWindow(window);
    if (control != nullptr) control->AttachToContainer();
  } else {
    needsLayout_ = false;
    childNeedsLayout_ = false;
    inLayout_ = false;
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetWindow(window);
}

void Layer::SetFocused(bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr) return;
  if (focused) {
    window_->SetFocus(this);
  } else if (window_->GetState().focus == this) {
    window_->SetFocus(nullptr);
  }
}

Transform3D Layer::GetAccumulatedTransform(const Transform3D& base) {
  // Recursion keeps the walk free of allocation; trees are shallow.
  Transform3D m = parent_ != nullptr ? parent_->GetAccumulatedTransform(base) : base;
  ApplyTransform(m);
  return m;
}

TSPoint Layer::LocalToWindow(const TSPoint& p) {
  if (window_ == nullptr) return TSPoint{};
  const Transform3D m = GetAccumulatedTransform(window_->GetHitTestMatrix());
  const float point[3] = {p.x, p.y, 0.0f};
  return Transform3D::ProjectPoint(m, point);
}

TSPoint Layer::WindowToLocal(const TSPoint& p) {
  if (window_ == nullptr) return TSPoint{};
  const Transform3D m = GetAccumulatedTransform(window_->GetHitTestMatrix());
  return Transform3D::UnprojectToPlane(m.Inverse(), p);
}

}  // namespace tesselo
