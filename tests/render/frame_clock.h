// Sets the process-wide frame time (Window::GetFrameTime) from a test, without
// a window of the test's own: the clock moves only in Window::Tick, and only
// for a window with a root, so a throw-away recording window with an empty
// root ticks once at the given time. Main thread, as the frame clock.
#ifndef VISTRAMA_TESTS_RENDER_FRAME_CLOCK_H_
#define VISTRAMA_TESTS_RENDER_FRAME_CLOCK_H_

#include "core/render/layer.h"
#include "render/fake_window.h"

namespace tesselo {
namespace testing_support {

inline void SetFrameTime(double seconds) {
  Layer root;
  RecordingWindow window;
  window.now = seconds;
  window.SetRootLayer(&root);
  window.Tick();
  window.SetRootLayer(nullptr);
}

// Moves the frame time by `seconds` from where it is.
inline void AdvanceFrameTime(double seconds) { SetFrameTime(Window::GetFrameTime() + seconds); }

// The frame clock as before any window ticked: the next window made starts
// it at the wall clock. A fixture whose windows run on a clock of their own
// calls it first, so that they do not start from the time an earlier test of
// the program left (which would read as a jump of the clock).
inline void ResetFrameTime() { SetFrameTime(0.0); }

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_RENDER_FRAME_CLOCK_H_
