// The helper's window layer: off-screen windows of the hosted plug-in,
// reference counted, and the highlight query the plug-in asks of them.
// Plain C, exported by libtesselowindow.so.
//
// Windows are never shown, so the layer's own IsWindowHilited answers false
// for every window. The interposer (interposer/hilite_interposer.h), when
// preloaded, answers true for the windows registered with it.
//
// A WindowRef is an opaque pointer: two references are the same window
// exactly when the pointers are equal, and a window's hash is its pointer's.
//
// Threads: the helper uses windows on its task thread; the reference count is
// atomic, so retain and release are safe from any thread.
#ifndef VISTRAMA_HELPER_WINDOW_HELPER_WINDOW_H_
#define VISTRAMA_HELPER_WINDOW_HELPER_WINDOW_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The names a shared object of the helper exports (it is built with hidden
// visibility, and its version script lists them).
#define VISTRAMA_HELPER_EXPORT __attribute__((visibility("default")))

typedef struct HelperWindowRecord* WindowRef;

// A new window of width x height pixels with a retain count of 1, owned by
// the caller (HelperWindowRelease frees it); null when either size is not
// positive or memory runs out.
VISTRAMA_HELPER_EXPORT WindowRef HelperWindowCreate(int32_t width, int32_t height);

// Adds one to the window's retain count. Null: nothing.
VISTRAMA_HELPER_EXPORT void HelperWindowRetain(WindowRef window);

// Takes one from the retain count and frees the window when it reaches 0.
// Null: nothing.
VISTRAMA_HELPER_EXPORT void HelperWindowRelease(WindowRef window);

// The current retain count; 0 for null.
VISTRAMA_HELPER_EXPORT int32_t HelperWindowRetainCount(WindowRef window);

// Whether the window is highlighted: false for every window, null included.
VISTRAMA_HELPER_EXPORT bool IsWindowHilited(WindowRef window);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VISTRAMA_HELPER_WINDOW_HELPER_WINDOW_H_
