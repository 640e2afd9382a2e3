// The set of highlighted windows and the replacement highlight query.
//
// Invariants: each window in the set holds exactly one retain, taken when it
// was added and given back when it is removed; null is never in the set. The
// set is made by the library's one static initializer (nothing else runs at
// load) and never destroyed, so a query made while the process exits (from
// another object's destructor) still finds it. Until the initializer has run,
// or if it ran out of memory, the set is null and counts as empty.
#include "interposer/hilite_interposer.h"

#include <dlfcn.h>

#include <new>
#include <unordered_set>

namespace {

// Hash and equality are the pointer's, as for any window reference.
using HiliteWindowSet = std::unordered_set<WindowRef>;

HiliteWindowSet* MakeHiliteWindowSet() {
  try {
    return new HiliteWindowSet(100);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HiliteWindowSet* const g_hilite_windows = MakeHiliteWindowSet();

using HiliteQuery = bool (*)(WindowRef);

// The definition this library comes before in the lookup order: the window
// layer's, or null in a process without one. Looked up on the first query,
// once.
HiliteQuery NextIsWindowHilited() {
  static const HiliteQuery next =
      reinterpret_cast<HiliteQuery>(dlsym(RTLD_NEXT, "IsWindowHilited"));
  return next;
}

}  // namespace

extern "C" {

int AddHiliteWindow(WindowRef window) {
  if (window == nullptr || g_hilite_windows == nullptr) return 0;
  try {
    if (!g_hilite_windows->insert(window).second) return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  HelperWindowRetain(window);
  return 1;
}

int RemoveHiliteWindow(WindowRef window) {
  if (g_hilite_windows == nullptr) return 0;
  const auto found = g_hilite_windows->find(window);
  if (found == g_hilite_windows->end()) return 0;
  // Out of the set before the release, which may free the window.
  g_hilite_windows->erase(found);
  HelperWindowRelease(window);
  return 1;
}

bool IsWindowHilited(WindowRef window) {
  if (window != nullptr && g_hilite_windows != nullptr && g_hilite_windows->contains(window)) {
    return true;
  }
  const HiliteQuery next = NextIsWindowHilited();
  return next != nullptr && next(window);
}

}  // extern "C"
