// The wall's scroll control in the lower bar: a nub between two dotted
// strips. Pulling the nub sideways scrolls the wall every frame, faster the
// further it is pulled; it springs back when let go. A press on a strip
// pulls the nub towards it, or further out pages the wall. A rate control:
// it knows nothing of the wall's extent.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_SCROLLER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_SCROLLER_H_

#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/image_layer.h"

namespace tesselo {

class UIController;
class WallLayer;

// States: at rest, displaced (dragged, or pulled by a strip press) and
// springing back. While displaced by more than kDeadZone it scrolls the wall
// every frame. Geometry in window pixels. Main thread only.
class WallScroller : public Layer2D {
 public:
  // Farthest the nub moves from rest, either way.
  static constexpr float kMaxOffset = 56.0f;
  // Displacements up to this scroll nothing.
  static constexpr float kDeadZone = 3.0f;
  // Wall units a frame per unit of displacement, at viscosity 1.
  static constexpr float kRateFactor = 2.2f;
  // A far strip press pages the wall this far and nudges the nub this far.
  static constexpr float kPageUnits = 200.0f;
  static constexpr float kPageNudge = 12.0f;
  static constexpr float kSpringSeconds = 0.3f;

  class ScrollButton : public ImageLayer {
   public:
    ScrollButton(WallScroller* scroller, bool left);
    bool IgnoresMouse() override { return false; }
    void Update(Window*) override {}
    bool OnMouseDown(const WindowEvent& event) override;
    void OnMouseUp(const WindowEvent& event) override;
    bool pressed() const { return pressed_; }

   private:
    WallScroller* scroller_;
    UIPart normal_;
    UIPart pressedPart_;
    bool left_;
    bool pressed_ = false;
  };

  class Nub : public ImageLayer {
   public:
    explicit Nub(WallScroller* scroller);
    bool IgnoresMouse() override { return false; }
    // Scrolls the wall by the displacement.
    void Update(Window* window) override;
    bool OnMouseDown(const WindowEvent&) override { return true; }
    void OnMouseDrag(const WindowEvent& event) override;
    void OnMouseUp(const WindowEvent& event) override;

   private:
    WallScroller* scroller_;
  };

  // The controller (not owned) outlives the scroller.
  explicit WallScroller(UIController* controller);
  ~WallScroller() override;

  // The nub to rest + offset (clamped to +-kMaxOffset), at once or over
  // kSpringSeconds from where it is.
  void SetNubOffset(bool animate, float offset);
  // The nub's displacement from rest now.
  float GetNubOffset() const;

  void Update(Window* window) override;
  void Layout() override;

  // The wall's pace: its viscosity, or 1 when that is 0, negative or not a
  // number (which would scroll without end).
  static float SafeViscosity(float viscosity);

  ScrollButton* left_strip() { return &leftStrip_; }
  ScrollButton* right_strip() { return &rightStrip_; }
  Nub* nub() { return &nub_; }
  const TSRect& rest_frame() const { return restFrame_; }
  WallLayer* wall() const { return wall_; }
  UIController* controller() const { return uiController_; }

 private:
  void LogBackground(int type);

  UIController* uiController_;
  WallLayer* wall_ = nullptr;
  ScrollButton leftStrip_;
  ScrollButton rightStrip_;
  Nub nub_;
  AnimatedValue<TSPoint> nubMotion_;
  TSRect restFrame_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_SCROLLER_H_
