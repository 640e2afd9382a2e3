// The spinning busy sign a panel shows while it waits: twelve atlas frames
// ("spin0" to "spin11") turned one step per 0.075 s of frame time.
#ifndef VISTRAMA_CORE_UI_WORKING_INDICATOR_H_
#define VISTRAMA_CORE_UI_WORKING_INDICATOR_H_

#include "core/render/animated_value.h"
#include "core/render/geometry.h"
#include "core/render/ui_part.h"

namespace tesselo {

class Window;

// Not a layer: its owner places it (the owner's units) and draws it; it
// turns only while drawn. Main thread only.
class WorkingIndicator {
 public:
  static constexpr int kFrameCount = 12;
  static constexpr float kStepSeconds = 0.075f;

  // `position` is the top-left corner; the size is the first frame's.
  explicit WorkingIndicator(const TSPoint& position);
  virtual ~WorkingIndicator();

  // Starts a step when none runs, else advances a frame when the step has
  // ended; then draws the current frame. A missing frame draws nothing.
  void Draw(Window* window);

  int frame() const { return frame_; }
  const TSPoint& position() const { return position_; }
  void set_position(const TSPoint& position) { position_ = position; }
  const TSSize& size() const { return size_; }

 private:
  int frame_ = 0;
  AnimatedValue<float> step_;
  TSPoint position_;
  TSSize size_;
  UIPart frames_[kFrameCount];
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_WORKING_INDICATOR_H_
