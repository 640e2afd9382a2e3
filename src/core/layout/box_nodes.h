// Container nodes: boxes that place their children along one axis, and the
// stack that places them on top of each other.
#ifndef VISTRAMA_CORE_LAYOUT_BOX_NODES_H_
#define VISTRAMA_CORE_LAYOUT_BOX_NODES_H_

#include "core/layout/node.h"

namespace vistrama_layout {

// A box along one axis. "Main" is the box's direction, "cross" the other; the
// axis operations let one layout routine serve both directions.
class LinearLayout : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;

  virtual bool IsHorizontal() const = 0;
  virtual tesselo::TSSize MakeSize(float main, float cross) const = 0;
  virtual float MainSize(const tesselo::TSSize& size) const = 0;
  virtual float CrossSize(const tesselo::TSSize& size) const = 0;
  virtual tesselo::TSPoint MakePoint(float main, float cross) const = 0;
  virtual float MainPosition(const tesselo::TSPoint& point) const = 0;
  virtual float CrossPosition(const tesselo::TSPoint& point) const = 0;
};

// xul:hbox, and a box element of any namespace: main is x.
class HBox : public LinearLayout {
 public:
  bool IsHorizontal() const override { return true; }
  tesselo::TSSize MakeSize(float main, float cross) const override { return {main, cross}; }
  float MainSize(const tesselo::TSSize& size) const override { return size.w; }
  float CrossSize(const tesselo::TSSize& size) const override { return size.h; }
  tesselo::TSPoint MakePoint(float main, float cross) const override { return {main, cross}; }
  float MainPosition(const tesselo::TSPoint& point) const override { return point.x; }
  float CrossPosition(const tesselo::TSPoint& point) const override { return point.y; }
};

// xul:vbox: main is y.
class VBox : public LinearLayout {
 public:
  bool IsHorizontal() const override { return false; }
  tesselo::TSSize MakeSize(float main, float cross) const override { return {cross, main}; }
  float MainSize(const tesselo::TSSize& size) const override { return size.h; }
  float CrossSize(const tesselo::TSSize& size) const override { return size.w; }
  tesselo::TSPoint MakePoint(float main, float cross) const override { return {cross, main}; }
  float MainPosition(const tesselo::TSPoint& point) const override { return point.y; }
  float CrossPosition(const tesselo::TSPoint& point) const override { return point.x; }
};

// xul:stack.
class Stack : public Node {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_BOX_NODES_H_
