// The dimming behind the selected item while interactive mode is on; a click
// on the dimmed area ends the mode.
#ifndef VISTRAMA_CORE_UI_FADE_LAYER_H_
#define VISTRAMA_CORE_UI_FADE_LAYER_H_

#include "core/foundation/sigslot.h"
#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"
#include "core/render/transform3d.h"

namespace tesselo {

class ToolkitOwner;

// Hidden until interactive mode switches on. The maker sets its colour, its
// bounds and, optionally, a matrix that replaces the accumulated transform.
// Main thread only.
class FadeLayer : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr float kDarkLevel = 0.7f;
  static constexpr float kDarkenSeconds = 2.5f;
  static constexpr float kLightenSeconds = 0.3f;

  // Connects to the owner's interactive-mode switch and hides the layer.
  explicit FadeLayer(ToolkitOwner* owner);
  ~FadeLayer() override;

  void OnInteractiveModeChanged(bool on);

  void ApplyTransform(Transform3D& m) override;
  void Update(Window* window) override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;

  void set_color(const TSColor& color) { color_ = color; }
  // All zeros: no override.
  void set_override_matrix(const Transform3D& m) { overrideMatrix_ = m; }
  // Set by the wall after it received a feed or took over a carried layer;
  // the next update then shows the level's target at once.
  void set_active(bool active) { active_ = active; }
  bool active() const { return active_; }
  // Read by the sidebar menu to fade along.
  AnimatedValue<float>& level() { return level_; }

 private:
  ToolkitOwner* owner_;
  TSColor color_{1.0f, 1.0f, 1.0f, 1.0f};
  Transform3D overrideMatrix_ = Transform3D::Zero;
  AnimatedValue<float> level_;
  bool active_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FADE_LAYER_H_
