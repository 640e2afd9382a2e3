// The window functions of the window layer, without its highlight query.
#include "helper/window/helper_window.h"

struct HelperWindowRecord {
  int32_t retainCount = 1;
};

extern "C" {

WindowRef HelperWindowCreate(int32_t width, int32_t height) {
  return width > 0 && height > 0 ? new HelperWindowRecord : nullptr;
}

void HelperWindowRetain(WindowRef window) {
  if (window != nullptr) ++window->retainCount;
}

void HelperWindowRelease(WindowRef window) {
  if (window != nullptr && --window->retainCount == 0) delete window;
}

int32_t HelperWindowRetainCount(WindowRef window) {
  return window == nullptr ? 0 : window->retainCount;
}

}  // extern "C"
