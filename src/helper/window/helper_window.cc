/*
 * Allocates window records and counts their references; the release that takes the count from 1 to
 * 0 deletes the record.
 */
#include "helper/window/helper_window.h"

#include <atomic>
#include <new>

struct HelperWindowRecord {
  std::atomic<int32_t> retainCount{1};
  int32_t width = 0;
  int32_t height = 0;
};

extern "C" {

WindowRef HelperWindowCreate(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  // The nothrow form turns a failed allocation into null, so no exception crosses the C interface.
  WindowRef window = new (std::nothrow) HelperWindowRecord;
  if (window == nullptr) return nullptr;
  window->width = width;
  window->height = height;
  return window;
}

void HelperWindowRetain(WindowRef window) {
  // Relaxed order is enough: the caller must already hold a reference, which keeps the record
  // alive during the add.
  if (window != nullptr) window->retainCount.fetch_add(1, std::memory_order_relaxed);
}

void HelperWindowRelease(WindowRef window) {
  if (window == nullptr) return;
  // Acquire-release so that the thread that frees sees every other thread's
  // last use.
  if (window->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete window;
}

int32_t HelperWindowRetainCount(WindowRef window) {
  return window == nullptr ? 0 : window->retainCount.load(std::memory_order_relaxed);
}

bool IsWindowHilited(WindowRef window) { return false; }

}  // extern "C"
