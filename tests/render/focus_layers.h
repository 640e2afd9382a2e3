// Layers for the focus tests: one whose behaviour is a focusable control, and
// one that groups controls. Main thread only, as layers are.
#ifndef VISTRAMA_TESTS_RENDER_FOCUS_LAYERS_H_
#define VISTRAMA_TESTS_RENDER_FOCUS_LAYERS_H_

#include <string>
#include <utility>

#include "core/render/focus_behavior.h"
#include "core/render/layer.h"

namespace tesselo::testing_support {

class ControlLayer : public Layer {
 public:
  explicit ControlLayer(std::string name = "") : name(std::move(name)) {}
  FocusBehavior* GetFocusBehavior() override { return &control; }
  ControlFocusBehavior control{this};
  std::string name;
};

// `manager` is the focus manager it registers with, none for a container that
// only collects the controls below it.
class ContainerLayer : public Layer {
 public:
  explicit ContainerLayer(FocusMgr* manager = nullptr) : container(manager, this) {}
  FocusBehavior* GetFocusBehavior() override { return &container; }
  ContainerFocusBehavior container;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_RENDER_FOCUS_LAYERS_H_
