#ifndef VISTRAMA_CORE_RENDER_LAYER_H_
#define VISTRAMA_CORE_RENDER_LAYER_H_

#include <vector>

#include "core/foundation/string16.h"
#include "core/render/aligned.h"
#include "core/render/focus_behavior.h"
#include "core/render/geometry.h"
#include "core/render/transform3d.h"

namespace tesselo {

class Window;
struct WindowEvent;

// A node of the drawn layer tree. The tree holds raw pointers and owns
// nothing: whoever creates a layer deletes it. Children are drawn first to
// last (the last on top) and hit-tested last to first.
//
// Heap instances are 16-byte aligned (subclasses hold Transform3D members).
// Main thread only; nothing is locked.
class Layer : public Aligned<16u> {
 public:
  Layer();
  // Removes the layer from its parent (detaching its subtree) and clears its
  // children's parent links; the children are neither deleted nor detached
  // further. A parentless window root must be taken off its window first.
  virtual ~Layer();

  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // Size of the layer in its own units; (0, 0) for a plain layer.
  virtual TSSize GetSize();

  // The layer hit at `point` (camera units, the mouse space), given the
  // matrix that maps the parent's coordinates there; null when none. The
  // topmost child wins; a layer is hit only where none of its children is.
  virtual Layer* HitTest(const TSPoint& point, const Transform3D& parent_matrix);
  // True: children are not hit outside this layer's own area.
  virtual bool ClipsChildHits();
  // True: hits fall through to siblings below and then to the parent.
  virtual bool IgnoresMouse();
  // Whether a point in the layer's own coordinates lies on it. False for a
  // plain layer, which is never hit itself but passes hits to its children.
  virtual bool ContainsPoint(const TSPoint& local);
  // The behaviour that decides how the layer takes focus; the layer keeps
  // ownership. Default: the embedded behaviour that takes no part.
  virtual FocusBehavior* GetFocusBehavior();
  // Multiplies the layer's placement in its parent into m (in m's local
  // frame). Nothing for a plain layer.
  virtual void ApplyTransform(Transform3D& m);

  // Frame hooks called by the window.
  virtual void Update(Window* window);
  virtual void Layout();
  virtual void Draw(Window* window);
  virtual void DrawAfterChildren(Window* window);
  // Runs when the layer gets needs-layout or child-needs-layout.
  virtual void OnNeedsLayout();

  // Input, dispatched by the window. The bool results say "handled".
  virtual bool OnMouseDown(const WindowEvent& event);
  virtual void OnMouseDrag(const WindowEvent& event);
  virtual void OnMouseUp(const WindowEvent& event);
  virtual void OnMouseMove(const WindowEvent& event);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual bool OnScrollWheel(const WindowEvent& event);
  virtual bool AcceptFocus();
  virtual bool ResignFocus();
  virtual bool OnKeyDown(const WindowEvent& event);
  virtual bool OnKeyUp(const WindowEvent& event);
  virtual void OnTextInput(const WindowEvent& event);

  // Attach hooks: DidMoveToWindow after attaching to a window,
  // WillMoveToWindow (with the new window or none) before leaving one.
  virtual void DidMoveToWindow(Window* window);
  virtual void WillMoveToWindow(Window* window);

  // Tree structure. The layer keeps raw pointers; callers keep ownership.
  // Appends child as the last child, taking it from its old parent and
  // attaching it to this layer's window. Nothing for null, for a child
  // already anywhere in this subtree, and for this layer or one of its
  // ancestors (which would make a cycle).
  void AddChild(Layer* child);
  void RemoveFromParent();
  // Reordering needs a parent; a layer without one is left unchanged.
  void BringToFront();
  // Directly before sibling in drawing order; at the end when sibling is not
  // a child of the same parent.
  void MoveBefore(Layer* sibling);
  // Directly after sibling; nothing when sibling is not a child of the same
  // parent.
  void MoveAbove(Layer* sibling);
  // True when other is a strict ancestor.
  bool HasAncestor(const Layer* other) const;
  bool IsHiddenInTree() const;
  // True when attached and the window's hit layer is this layer or one of its
  // descendants.
  bool IsHovered() const;

  // Layout flags and the layout pass, which runs only along flagged paths.
  void SetNeedsLayout();
  void LayoutIfNeeded();
  bool NeedsLayout() const { return needsLayout_; }
  bool ChildNeedsLayout() const { return childNeedsLayout_; }
  bool IsInLayout() const { return inLayout_; }

  // Attaches (or with none detaches) the whole subtree. The window does not
  // own the layers.
  void SetWindow(Window* window);
  // True asks the window for keyboard focus; false gives it up, but only when
  // this layer holds it. Nothing when detached.
  void SetFocused(bool focused);

  // The transform from this layer's own coordinates through every ancestor
  // onto base.
  Transform3D GetAccumulatedTransform(const Transform3D& base);
  // Own coordinates to the window's camera units and back; (0, 0) when
  // detached.
  TSPoint LocalToWindow(const TSPoint& p);
  TSPoint WindowToLocal(const TSPoint& p);

  Window* GetWindow() const { return window_; }
  Layer* GetParent() const { return parent_; }
  const std::vector<Layer*>& GetChildren() const { return children_; }

  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  // Multiplied into the window's opacity while the subtree is drawn.
  float GetOpacity() const { return opacity_; }
  void SetOpacity(float opacity) { opacity_ = opacity; }
  // Shown by the tooltip manager while the layer is hovered; empty: none.
  const string16& GetTooltip() const { return tooltip_; }
  void SetTooltip(const string16& tooltip) { tooltip_ = tooltip; }
  // Seconds at which the hover began; kept for the tooltip manager.
  double GetHoverStartTime() const { return hoverStartTime_; }
  void SetHoverStartTime(double seconds) { hoverStartTime_ = seconds; }

 private:
  Window* window_ = nullptr;
  Layer* parent_ = nullptr;
  std::vector<Layer*> children_;
  DefaultFocusBehavior focusBehavior_;
  float opacity_ = 1.0f;
  bool hidden_ = false;
  bool needsLayout_ = false;
  bool childNeedsLayout_ = false;
  bool inLayout_ = false;
  string16 tooltip_;
  double hoverStartTime_ = 0.0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_LAYER_H_
