#include "core/ui/working_indicator.h"

#include <string>

#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/ui/part_drawing.h"

namespace tesselo {

WorkingIndicator::WorkingIndicator(const TSPoint& position) : position_(position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (int i = 0; i < kFrameCount; ++i) frames_[i] = UIPart("spin" + std::to_string(i));
  size_ = frames_[0].size;
}

WorkingIndicator::~WorkingIndicator() = default;

void WorkingIndicator::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!step_.IsRunning()) {
    step_.from = 0.0f;
    step_.to = 1.0f;
    step_.startTime = Window::GetFrameTime();
    step_.duration = kStepSeconds;
  } else {
    // A read at or after the end makes the step idle; the next draw starts
    // another.
    step_.GetProgress();
    if (!step_.IsRunning()) frame_ = (frame_ + 1) % kFrameCount;
  }
  DrawUIPartIn(window, TSRect{position_, size_}, frames_[frame_]);
}

}  // namespace tesselo
