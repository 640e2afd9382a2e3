// The window-highlight interposer, libtesselohelper.so. Preloaded into a
// process (LD_PRELOAD), its IsWindowHilited comes before the window layer's
// in every lookup and answers true for the windows registered here; for any
// other window it gives the window layer's own answer.
//
// Nothing links the library. A program finds the two registration functions
// with dlsym(RTLD_DEFAULT, kAddHiliteWindowName) and
// dlsym(RTLD_DEFAULT, kRemoveHiliteWindowName): present exactly when the
// library was preloaded.
//
// Threads: one thread only (the helper's task thread); the set has no lock.
#ifndef VISTRAMA_INTERPOSER_HILITE_INTERPOSER_H_
#define VISTRAMA_INTERPOSER_HILITE_INTERPOSER_H_

#include "helper/window/helper_window.h"

#ifdef __cplusplus
extern "C" {
#endif

// Registers the window as highlighted. Already registered: answers 1 and
// changes nothing. Otherwise the set takes one retain on the window and the
// answer is non-zero. Null: answers 0, nothing registered.
VISTRAMA_HELPER_EXPORT int AddHiliteWindow(WindowRef window);

// Unregisters the window: releases the set's retain and answers 1. Not
// registered (null included): answers 0 and releases nothing.
VISTRAMA_HELPER_EXPORT int RemoveHiliteWindow(WindowRef window);

// The type of both, as dlsym gives them.
typedef int (*HiliteWindowFunction)(WindowRef window);

#ifdef __cplusplus
}  // extern "C"
#endif

static const char kAddHiliteWindowName[] = "AddHiliteWindow";
static const char kRemoveHiliteWindowName[] = "RemoveHiliteWindow";

#endif  // VISTRAMA_INTERPOSER_HILITE_INTERPOSER_H_
