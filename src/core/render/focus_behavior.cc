/*
 * Moves keyboard focus between the controls of a window and keeps the links between controls,
 * containers and the manager consistent. Tab enters at FocusNextContainer, which picks a container
 * that can take focus; the container finds its next child and hands that child's layer to
 * SetFocus, which updates the window. The container's current index and the manager's both change
 * on the way, so SetFocus clears the old ones before it selects the new. The lists hold bare
 * pointers, so each destructor unlinks its object from the other side.
 */
#include "core/render/focus_behavior.h"

#include <algorithm>

#include "core/foundation/thread_check.h"
#include "core/render/layer.h"
#include "core/render/window.h"

// Focus links:
// - A control is in at most one container's children, and its container link
//   names that container; a container is in at most one manager's list, and
//   its manager link names it. Destroying either side clears the other's link.
// - A container's current index is -1 or was a valid index when it was set;
//   removing a child before it does not shift it (it then names the next
//   child). The same holds for the manager's current container.

namespace tesselo {

namespace {

template <typename T>
bool EraseFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <typename T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// ---- ControlFocusBehavior ----

ControlFocusBehavior::~ControlFocusBehavior() {
  // True keeps the container from taking the focus away through the manager while this control is
  // being destroyed.
  if (container_ != nullptr) container_->RemoveChild(this, true);
}

void ControlFocusBehavior::SetDisabled(bool disabled) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  flags_ = disabled ? flags_ | kFlagDisabled : flags_ & ~kFlagDisabled;
}

bool ControlFocusBehavior::CanTakeFocus(bool) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return !layer_->IsHiddenInTree() && !IsDisabled();
}

bool ControlFocusBehavior::SetFocused(bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  flags_ = focused ? flags_ | kFlagFocused : flags_ & ~kFlagFocused;
  return true;
}

// Detach before attaching again: nothing here leaves an earlier container and AddChild accepts
// duplicates, so the control would be listed twice. Children are ordered by when they attached,
// not by their place in the layer tree.
bool ControlFocusBehavior::AttachToContainer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (Layer* l = layer_->GetParent(); l != nullptr; l = l->GetParent()) {
    FocusBehavior* behavior = l->GetFocusBehavior();
    if (behavior != nullptr && behavior->GetKind() == kKindContainer) {
      container_ = static_cast<ContainerFocusBehavior*>(behavior);
      container_->AddChild(this);
      return true;
    }
  }
  container_ = nullptr;
  return false;
}

bool ControlFocusBehavior::DetachFromContainer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (container_ == nullptr) return false;
  container_->RemoveChild(this, false);
  container_ = nullptr;
  return true;
}

// ---- ContainerFocusBehavior ----

ContainerFocusBehavior::ContainerFocusBehavior(FocusMgr* manager, Layer* layer)
    : manager_(manager), layer_(layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (manager_ != nullptr) manager_->AddContainer(this);
}

ContainerFocusBehavior::~ContainerFocusBehavior() {
  // Leaving the manager may take the focus away, so it happens while the children are still
  // linked. Clearing their links then keeps a child that outlives this container from calling
  // RemoveChild on it.
  if (manager_ != nullptr) manager_->RemoveContainer(this);
  for (ControlFocusBehavior* child : children_) child->ClearParent();
}

void ContainerFocusBehavior::SetDisabled(bool disabled) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  flags_ = disabled ? flags_ | kFlagDisabled : flags_ & ~kFlagDisabled;
}

void ContainerFocusBehavior::SetWrapAround(bool wrap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  flags_ = wrap ? flags_ | kFlagWrapAround : flags_ & ~kFlagWrapAround;
}

void ContainerFocusBehavior::SetReverseOrder(bool reverse) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  flags_ = reverse ? flags_ | kFlagReverseOrder : flags_ & ~kFlagReverseOrder;
}

// Tells the manager whether traversal can go on inside this container, without moving the current
// index. With wrap-around the answer is yes without asking the children, so a later FocusNext can
// still fail. Reverse order swaps the search: backward then uses FindNext.
bool ContainerFocusBehavior::CanTakeFocus(bool backward) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if ((flags_ & kFlagDisabled) != 0 || children_.empty()) return false;
  if (layer_ != nullptr && layer_->IsHiddenInTree()) return false;
  if ((flags_ & kFlagWrapAround) != 0) return true;
  if ((flags_ & kFlagReverseOrder) != 0) backward = !backward;
  return (backward ? FindPrevious(false) : FindNext(false)) != nullptr;
}

bool ContainerFocusBehavior::SetFocused(bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (focused) {
    flags_ |= kFlagFocused;
  } else {
    flags_ &= ~kFlagFocused;
    // Without an index, the next traversal enters from the first or last child.
    current_ = -1;
  }
  return true;
}

bool ContainerFocusBehavior::SelectChild(FocusBehavior* child) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i] == child) {
      current_ = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool ContainerFocusBehavior::FocusNext() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Traverse(true);
}
bool ContainerFocusBehavior::FocusPrevious() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Traverse(false);
}

bool ContainerFocusBehavior::Traverse(bool forward) {
  if (manager_ == nullptr) return false;
  if ((flags_ & kFlagReverseOrder) != 0) forward = !forward;
  // The search commits the new index; SetFocus then resets it and sets it again through
  // SelectChild.
  ControlFocusBehavior* child = forward ? FindNext(true) : FindPrevious(true);
  if (child == nullptr) return false;
  if (!child->SetFocused(true)) return false;
  return manager_->SetFocus(child->GetLayer());
}

bool ContainerFocusBehavior::RemoveChild(ControlFocusBehavior* child, bool destroying) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  if (current_ >= 0 && static_cast<size_t>(current_) < children_.size() &&
      children_[current_] == child) {
    if (!destroying && manager_ != nullptr) manager_->SetFocus(nullptr);
    current_ = -1;
  }
  children_.erase(std::find(children_.begin(), children_.end(), child));
  if (children_.empty()) current_ = -1;
  return true;
}

// Steps forward from the current child and gives up on coming back to it, so that child itself is
// never returned. With three children, wrap-around and current 2, it tries 0, then 1, then stops.
ControlFocusBehavior* ContainerFocusBehavior::FindNext(bool commit) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int count = static_cast<int>(children_.size());
  if (count == 0) return nullptr;
  const bool wrap = (flags_ & kFlagWrapAround) != 0;
  int start = current_;
  int i = current_;
  for (;;) {
    // Removals can leave the index at or past the end. Without this test, 3 of 3 would step to 4,
    // miss the i == count test and read outside the list.
    if (i >= count) return nullptr;
    ++i;
    if (i == count) {
      if (!wrap) return nullptr;
      i = 0;
    }
    if (i == start) return nullptr;
    // With no current child the loop begins at 0, and start must follow so that a wrapped search
    // ends after one round.
    if (start == -1) start = 0;
    if (children_[i]->CanTakeFocus(false)) {
      if (commit) current_ = i;
      return children_[i];
    }
  }
}

ControlFocusBehavior* ContainerFocusBehavior::FindPrevious(bool commit) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int count = static_cast<int>(children_.size());
  if (count == 0) return nullptr;
  const bool wrap = (flags_ & kFlagWrapAround) != 0;
  // A current index left beyond the end by removals counts as none.
  int start = current_ < count ? current_ : -1;
  int i = start;
  for (;;) {
    --i;
    if (i < 0) {
      // With no current child, the first step below zero is the way in from the end and needs no
      // wrap-around. Start then becomes count - 1, so a second such step ends the search.
      if (!wrap && start != -1) return nullptr;
      i = count - 1;
    }
    if (i == start) return nullptr;
    if (start == -1) start = count - 1;
    if (children_[i]->CanTakeFocus(true)) {
      if (commit) current_ = i;
      return children_[i];
    }
  }
}

// ---- FocusMgr ----

FocusMgr::~FocusMgr() {
  // A container that outlives the manager must not call RemoveContainer on it.
  for (ContainerFocusBehavior* container : containers_) container->ClearParent();
}

bool FocusMgr::RemoveContainer(ContainerFocusBehavior* container) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto it = std::find(containers_.begin(), containers_.end(), container);
  if (it == containers_.end()) return false;
  const int index = static_cast<int>(it - containers_.begin());
  // SetFocus uses currentContainer_ to index the list, so it must run before the erase.
  if (index == currentContainer_) SetFocus(nullptr);
  EraseFirst(containers_, container);
  if (containers_.empty()) currentContainer_ = -1;
  return true;
}

bool FocusMgr::SetFocus(Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr) return false;
  FocusBehavior* behavior = nullptr;
  if (layer != nullptr) {
    // Refusals come before any change of state, so the old focus survives them.
    if (window_->GetState().focus == layer) return false;
    behavior = layer->GetFocusBehavior();
    if (behavior == nullptr || !behavior->CanTakeFocus(false)) return false;
  }
  // The old container is reset before SelectChild runs: when it also holds the new child, the
  // opposite order would wipe the new index.
  if (currentContainer_ >= 0 && currentContainer_ < static_cast<int>(containers_.size())) {
    containers_[currentContainer_]->SetFocused(false);
  }
  currentContainer_ = -1;
  if (layer == nullptr) {
    window_->SetFocusLayer(nullptr);
    return true;
  }
  // A control in no container still gets the focus; currentContainer_ then stays -1.
  for (size_t i = 0; i < containers_.size(); ++i) {
    if (containers_[i]->SelectChild(behavior)) {
      currentContainer_ = static_cast<int>(i);
      break;
    }
  }
  behavior->SetFocused(true);
  window_->SetFocusLayer(layer);
  return true;
}

void FocusMgr::ClearFocusIf(Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer != nullptr && window_ != nullptr && window_->GetState().focus == layer) {
    SetFocus(nullptr);
  }
}

bool FocusMgr::HasFocus(Layer* layer) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return window_ != nullptr && layer != nullptr && window_->GetState().focus == layer;
}

// Looks from the current container to the end, then from the first up to the starting one.
// Containers passed over forget their current child. With a single container in plain order, no
// wrap-around and the focus on its last child, this clears the focus and returns false, and the
// next Tab begins at the first child that can take focus.
bool FocusMgr::FocusNextContainer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr || containers_.empty()) return false;
  const int count = static_cast<int>(containers_.size());
  if (currentContainer_ < 0 || currentContainer_ >= count) currentContainer_ = 0;
  const int start = currentContainer_;
  ContainerFocusBehavior* chosen = nullptr;
  while (currentContainer_ < count) {
    ContainerFocusBehavior* c = containers_[currentContainer_];
    if (c->CanTakeFocus(false)) {
      chosen = c;
      break;
    }
    c->SetFocused(false);
    ++currentContainer_;
  }
  if (chosen == nullptr) {
    currentContainer_ = 0;
    while (currentContainer_ != start) {
      ContainerFocusBehavior* c = containers_[currentContainer_];
      if (c->CanTakeFocus(false)) {
        chosen = c;
        break;
      }
      c->SetFocused(false);
      ++currentContainer_;
    }
  }
  if (chosen == nullptr || !chosen->FocusNext()) {
    window_->SetFocusLayer(nullptr);
    return false;
  }
  return true;
}

bool FocusMgr::FocusPreviousContainer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window_ == nullptr || containers_.empty()) return false;
  const int count = static_cast<int>(containers_.size());
  if (currentContainer_ < 1 || currentContainer_ >= count) currentContainer_ = count - 1;
  const int start = currentContainer_;
  ContainerFocusBehavior* chosen = nullptr;
  while (currentContainer_ >= 0) {
    ContainerFocusBehavior* c = containers_[currentContainer_];
    if (c->CanTakeFocus(true)) {
      chosen = c;
      break;
    }
    c->SetFocused(false);
    --currentContainer_;
  }
  if (chosen == nullptr) {
    currentContainer_ = count - 1;
    // Runs from the last container down to the starting one, which is not tried twice; nothing is
    // left to try when the search began at the last.
    while (currentContainer_ != start) {
      ContainerFocusBehavior* c = containers_[currentContainer_];
      if (c->CanTakeFocus(true)) {
        chosen = c;
        break;
      }
      c->SetFocused(false);
      --currentContainer_;
    }
  }
  if (chosen == nullptr || !chosen->FocusPrevious()) {
    window_->SetFocusLayer(nullptr);
    return false;
  }
  return true;
}

}  // namespace tesselo
