#ifndef VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_
#define VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_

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

// A focusable control. Its layer joins the nearest container above it when
// it enters a window and leaves it when it leaves the window.
//
// Only the part the layer tree needs is here so far: the container link is
// kept, but containers do not yet keep a list of their controls.
class ControlFocusBehavior : public DefaultFocusBehavior {
 public:
  // The layer keeps ownership of this behaviour; `layer` must outlive it.
  explicit ControlFocusBehavior(Layer* layer) : layer_(layer) {}
  virtual ~ControlFocusBehavior() = default;

  int GetKind() const override { return kKindControl; }
  void ClearParent() override { container_ = nullptr; }
  Layer* GetLayer() const override { return layer_; }

  // Walks up from the layer's parent to the first layer whose behaviour is a
  // container and joins it; false (and no container) when there is none.
  bool AttachToContainer();
  // Leaves the container; false when there was none.
  bool DetachFromContainer();

  FocusBehavior* container() const { return container_; }

 private:
  Layer* layer_;
  FocusBehavior* container_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FOCUS_BEHAVIOR_H_
