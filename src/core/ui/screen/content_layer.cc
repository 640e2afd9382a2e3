#include "core/ui/screen/content_layer.h"

#include "core/render/window.h"

namespace tesselo {

void ContentLayer::ShowDisplay(Display display) {
  if (display == display_) return;
  display_ = display;
  transitionEnd_ = Window::GetFrameTime() + kTransitionSeconds;
  SetNeedsLayout();
}

void ContentLayer::SetDisplay(Display display) {
  display_ = display;
  transitionEnd_ = 0.0;
  SetNeedsLayout();
}

bool ContentLayer::IsInTransition() const { return Window::GetFrameTime() < transitionEnd_; }

}  // namespace tesselo
