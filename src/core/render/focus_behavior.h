#ifndef VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_
#define VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_

#include <cstdint>
#include <vector>

namespace tesselo {

class Layer;

// How a layer takes part in keyboard focus: not at all (DefaultFocusBehavior,
// embedded in every layer), as a control, or as a container of controls.
// Main thread only. Behaviours are owned by their layers.
class FocusBehavior {
 public:
  // GetKind values.
  enum Kind { kKindDefault = 1, kKindControl = 2, kKindContainer = 4 };

  virtual void SetDisabled(bool disabled) = 0;
  virtual void SetWrapAround(bool wrap) = 0;
  virtual void SetReverseOrder(bool reverse) = 0;
  virtual int GetKind() const = 0;
  virtual void ClearParent() = 0;
  virtual bool CanTakeFocus(bool backward) = 0;
  virtual bool SetFocused(bool focused) = 0;
  virtual bool SelectChild(FocusBehavior* child) = 0;
  virtual bool FocusNext() = 0;
  virtual bool FocusPrevious() = 0;
  virtual Layer* GetLayer() const = 0;

 protected:
  // Not deleted through this interface.
  ~FocusBehavior() = default;
};

// Takes no part in focus.
class DefaultFocusBehavior : public FocusBehavior {
 public:
  void SetDisabled(bool) override {}
  void SetWrapAround(bool) override {}
  void SetReverseOrder(bool) override {}
  int GetKind() const override { return kKindDefault; }
  void ClearParent() override {}
  bool CanTakeFocus(bool) override { return false; }
  bool SetFocused(bool) override { return false; }
  bool SelectChild(FocusBehavior*) override { return false; }
  bool FocusNext() override { return false; }
  bool FocusPrevious() override { return false; }
  Layer* GetLayer() const override { return nullptr; }
};

class ContainerFocusBehavior;
class FocusMgr;
class Window;

// A focusable control. Its layer joins the nearest container above it when
// it enters a window and leaves it when it leaves the window (or when the
// behaviour is destroyed).
class ControlFocusBehavior : public DefaultFocusBehavior {
 public:
  // Flag bits.
  static constexpr uint32_t kFlagDisabled = 16;
  static constexpr uint32_t kFlagFocused = 32;

  // The layer keeps ownership of this behaviour; `layer` must outlive it.
  explicit ControlFocusBehavior(Layer* layer) : layer_(layer) {}
  // Leaves its container (as a child being destroyed).
  virtual ~ControlFocusBehavior();

  void SetDisabled(bool disabled) override;
  int GetKind() const override { return kKindControl; }
  void ClearParent() override { container_ = nullptr; }
  // Not hidden in the tree and not disabled.
  bool CanTakeFocus(bool backward) override;
  bool SetFocused(bool focused) override;
  Layer* GetLayer() const override { return layer_; }

  // Walks up from the layer's parent to the first layer whose behaviour is a
  // container and joins it as its last child; false (and no container) when
  // there is none.
  bool AttachToContainer();
  // Leaves the container; false when there was none.
  bool DetachFromContainer();

  ContainerFocusBehavior* container() const { return container_; }
  bool IsDisabled() const { return (flags_ & kFlagDisabled) != 0; }
  bool IsFocused() const { return (flags_ & kFlagFocused) != 0; }

 private:
  uint32_t flags_ = kKindControl;
  Layer* layer_;
  ContainerFocusBehavior* container_ = nullptr;
};

// Orders the controls below its layer for Tab traversal and registers with
// the wall's focus manager (in registration order, the order of traversal
// between containers).
class ContainerFocusBehavior : public DefaultFocusBehavior {
 public:
  static constexpr uint32_t kFlagWrapAround = 8;
  static constexpr uint32_t kFlagDisabled = 16;
  static constexpr uint32_t kFlagFocused = 32;
  static constexpr uint32_t kFlagReverseOrder = 0x80000000u;

  // Registers with manager when it is not null. Neither is owned.
  ContainerFocusBehavior(FocusMgr* manager, Layer* layer);
  // Leaves the manager and clears the container link of each child.
  virtual ~ContainerFocusBehavior();

  void SetDisabled(bool disabled) override;
  void SetWrapAround(bool wrap) override;
  void SetReverseOrder(bool reverse) override;
  int GetKind() const override { return kKindContainer; }
  void ClearParent() override { manager_ = nullptr; }
  bool CanTakeFocus(bool backward) override;
  // False also forgets the current child.
  bool SetFocused(bool focused) override;
  bool SelectChild(FocusBehavior* child) override;
  bool FocusNext() override;
  bool FocusPrevious() override;
  Layer* GetLayer() const override { return layer_; }

  void AddChild(ControlFocusBehavior* child) { children_.push_back(child); }
  // False when it is not a child. Removing the current child takes the focus
  // away unless the child is being destroyed.
  bool RemoveChild(ControlFocusBehavior* child, bool destroying);
  // The next (previous) child that can take focus, from the current one;
  // with commit it becomes current.
  ControlFocusBehavior* FindNext(bool commit);
  ControlFocusBehavior* FindPrevious(bool commit);

  int current() const { return current_; }
  const std::vector<ControlFocusBehavior*>& children() const { return children_; }
  FocusMgr* manager() const { return manager_; }

 private:
  bool Traverse(bool forward);

  uint32_t flags_ = kKindContainer;
  int current_ = -1;
  FocusMgr* manager_;
  Layer* layer_;
  std::vector<ControlFocusBehavior*> children_;
};

// The focus manager of one wall window: keeps the containers in registration
// order, remembers the current one and performs every focus change. Owned by
// the wall controller. Main thread only.
class FocusMgr {
 public:
  FocusMgr() = default;
  // Clears the manager link of each container.
  ~FocusMgr();
  FocusMgr(const FocusMgr&) = delete;
  FocusMgr& operator=(const FocusMgr&) = delete;

  // The window whose focus this manager changes; not owned.
  void SetWindow(Window* window) { window_ = window; }
  Window* GetWindow() const { return window_; }

  void AddContainer(ContainerFocusBehavior* container) { containers_.push_back(container); }
  // False when it is not registered; removing the current container takes
  // the focus away.
  bool RemoveContainer(ContainerFocusBehavior* container);

  // Gives focus to layer (none removes it). False without a window, when the
  // layer already has focus or cannot take it.
  bool SetFocus(Layer* layer);
  void ClearFocusIf(Layer* layer);
  bool HasFocus(Layer* layer) const;

  // Tab and Shift-Tab.
  bool FocusNextContainer();
  bool FocusPreviousContainer();

  int current_container() const { return currentContainer_; }
  const std::vector<ContainerFocusBehavior*>& containers() const { return containers_; }

 private:
  Window* window_ = nullptr;
  int currentContainer_ = -1;
  std::vector<ContainerFocusBehavior*> containers_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_
