// What the wall draws around its cells: a shader background that turns with
// the wall, and a motion-blur pass that smears the wall sideways while it
// travels fast under a held mouse button. The wall holds one and calls it
// from its window and drawing operations.
//
// States: no window (no effects); joined (effects pending, made at the next
// draw by the window's effects level); drawn (effects as the level allows).
// Leaving the window deletes them. While a blur pass is pending, everything
// drawn between the two halves goes into the render buffer.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_BACKDROP_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_BACKDROP_H_

#include <memory>

#include "core/render/geometry.h"

namespace tesselo {

class GpuEffect;
class Layer2D;
class RenderBuffer;
class Window;

// Main thread only; the effects need the window's context current, as while
// drawing.
class WallBackdrop {
 public:
  // The preference that names a background drawn elsewhere; while it is set
  // the wall draws none.
  static constexpr char16 kBackgroundKey[] = u"com.vistrama.gfx.background";
  // Above this wall speed the blur pass runs.
  static constexpr float kBlurSpeed = 0.05f;

  // What of the wall the drawing reads; wall units.
  struct View {
    float tilt = 0.0f;
    TSPoint scroll;
    TSPoint scrollTarget;
    // Window pixels per wall unit; 0 or less draws no blur.
    float pixelsPerUnit = 0.0f;
  };

  WallBackdrop();
  ~WallBackdrop();
  WallBackdrop(const WallBackdrop&) = delete;
  WallBackdrop& operator=(const WallBackdrop&) = delete;

  // The wall joined a window: the effects are made at the next draw.
  void OnJoinedWindow() { resourcesPending_ = true; }
  // The wall leaves its window: the effects and the render buffer go.
  void OnLeavingWindow();

  // Before the cells: makes pending effects, sizes `fade_layer` (may be null)
  // to the camera bounds, flushes the transform, draws the background and
  // starts the blur pass when the wall travels fast enough.
  void DrawBeforeCells(Window* window, const View& view, Layer2D* fade_layer);
  // After the cells: draws the blur pass the first half started.
  void DrawAfterCells(Window* window);

  bool has_background() const { return background_ != nullptr; }
  bool has_motion_blur() const { return motionBlur_ != nullptr; }
  bool blur_pending() const { return blurPending_; }
  float blur_strength() const { return blurStrength_; }
  float wall_speed() const { return wallSpeed_; }

 private:
  void MakeEffects(Window* window);
  void DrawBackground(Window* window, const View& view);

  std::unique_ptr<GpuEffect> background_;
  std::unique_ptr<GpuEffect> motionBlur_;
  std::unique_ptr<RenderBuffer> blurBuffer_;
  // The effects level the background was made for (2 or 3).
  int backgroundLevel_ = 0;
  bool resourcesPending_ = false;
  bool blurPending_ = false;
  float blurStrength_ = 0.0f;
  float wallSpeed_ = 0.0f;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_BACKDROP_H_
