// Creates windows of the window layer, registers some with the interposer
// when it was preloaded, and prints the answers of IsWindowHilited and the
// retain counts, one line per step. The registration functions are reached
// only through dlsym(RTLD_DEFAULT), as the helper reaches them: without the
// preload they are not found, whatever this program links.
//
//   hilite_probe plain      two windows, one registered and removed again
//   hilite_probe repeats    adds and removes repeated, unknown and null windows
//   hilite_probe thousand   1000 windows added and removed in random order
//
// Every run first prints whether the functions were found and which loaded
// objects define IsWindowHilited, in lookup order. Exit status 0, or 2 for a
// bad argument.

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "helper/window/helper_window.h"
#include "interposer/hilite_interposer.h"

namespace {

HiliteWindowFunction g_add = nullptr;
HiliteWindowFunction g_remove = nullptr;

// The file names (no folder) of the loaded objects that themselves define
// IsWindowHilited, in load order, which is the lookup order here.
std::string ObjectsDefiningQuery() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &paths);
  std::string names;
  for (const std::string& path : paths) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    // A handle's lookup goes on into the object's dependencies: count only
    // a definition of the object itself.
    void* symbol = dlsym(handle, "IsWindowHilited");
    Dl_info where;
    if (symbol != nullptr && dladdr(symbol, &where) != 0 && where.dli_fname != nullptr &&
        path == where.dli_fname) {
      if (!names.empty()) names += ' ';
      names += path.substr(path.rfind('/') + 1);
    }
    dlclose(handle);
  }
  return names.empty() ? "none" : names;
}

// The file the window functions this program calls come from.
std::string LayerPath() {
  Dl_info where;
  if (dladdr(reinterpret_cast<void*>(&HelperWindowCreate), &where) == 0 ||
      where.dli_fname == nullptr) {
    return "unknown";
  }
  return where.dli_fname;
}

void PrintWindow(const char* name, WindowRef window) {
  std::printf(" %s %d %d", name, IsWindowHilited(window) ? 1 : 0,
              static_cast<int>(HelperWindowRetainCount(window)));
}

// "<step> a <hilited> <count> b <hilited> <count>"
void PrintWindows(const char* step, WindowRef a, WindowRef b) {
  std::printf("%s", step);
  PrintWindow("a", a);
  PrintWindow("b", b);
  std::printf("\n");
}

void Plain() {
  WindowRef a = HelperWindowCreate(640, 480);
  WindowRef b = HelperWindowCreate(32, 32);
  PrintWindows("before", a, b);
  if (g_add != nullptr && g_remove != nullptr) {
    std::printf("add a %d\n", g_add(a));
    PrintWindows("registered", a, b);
    std::printf("remove a %d\n", g_remove(a));
    PrintWindows("removed", a, b);
  }
  HelperWindowRelease(a);
  HelperWindowRelease(b);
}

void Repeats() {
  if (g_add == nullptr || g_remove == nullptr) return;
  WindowRef a = HelperWindowCreate(100, 100);
  WindowRef b = HelperWindowCreate(100, 100);
  std::printf("add a %d\n", g_add(a) != 0 ? 1 : 0);
  std::printf("add a again %d\n", g_add(a));
  PrintWindows("added twice", a, b);
  std::printf("remove a %d\n", g_remove(a));
  PrintWindows("removed once", a, b);
  std::printf("remove a again %d\n", g_remove(a));
  std::printf("remove b %d\n", g_remove(b));
  PrintWindows("removed unknown", a, b);
  std::printf("add null %d\n", g_add(nullptr));
  std::printf("remove null %d\n", g_remove(nullptr));
  std::printf("null hilited %d\n", IsWindowHilited(nullptr) ? 1 : 0);
  // A window that outlives its owner's reference while registered: the set's
  // retain keeps it, and removing it frees it.
  WindowRef c = HelperWindowCreate(8, 8);
  g_add(c);
  HelperWindowRelease(c);
  std::printf("owner released c %d %d\n", IsWindowHilited(c) ? 1 : 0,
              static_cast<int>(HelperWindowRetainCount(c)));
  std::printf("remove c %d\n", g_remove(c));
  HelperWindowRelease(a);
  HelperWindowRelease(b);
}

// Random adds and removes (removes of windows not in the set included),
// each answer checked against a model of the set; then everything is
// removed and every count must be back at 1.
void Thousand() {
  if (g_add == nullptr || g_remove == nullptr) return;
  constexpr int kWindows = 1000;
  std::vector<WindowRef> windows;
  for (int i = 0; i < kWindows; ++i) windows.push_back(HelperWindowCreate(16, 16));
  std::set<WindowRef> model;
  std::mt19937 generator(89);
  int wrong_answers = 0;
  for (int step = 0; step < 20 * kWindows; ++step) {
    WindowRef window = windows[generator() % kWindows];
    const bool in_set = model.count(window) != 0;
    if (generator() % 2 == 0) {
      const int answer = g_add(window);
      if (answer == 0 || (in_set && answer != 1)) ++wrong_answers;
      model.insert(window);
    } else {
      if (g_remove(window) != (in_set ? 1 : 0)) ++wrong_answers;
      model.erase(window);
    }
  }
  int wrong_states = 0;
  for (WindowRef window : windows) {
    const bool in_set = model.count(window) != 0;
    if (IsWindowHilited(window) != in_set || HelperWindowRetainCount(window) != (in_set ? 2 : 1)) {
      ++wrong_states;
    }
  }
  std::printf("registered %d wrong answers %d wrong states %d\n", static_cast<int>(model.size()),
              wrong_answers, wrong_states);
  std::vector<WindowRef> order(windows);
  std::shuffle(order.begin(), order.end(), generator);
  for (WindowRef window : order) g_remove(window);
  int hilited = 0, counts_not_one = 0;
  for (WindowRef window : windows) {
    if (IsWindowHilited(window)) ++hilited;
    if (HelperWindowRetainCount(window) != 1) ++counts_not_one;
    HelperWindowRelease(window);
  }
  std::printf("after removal hilited %d counts not 1 %d\n", hilited, counts_not_one);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_add = reinterpret_cast<HiliteWindowFunction>(dlsym(RTLD_DEFAULT, kAddHiliteWindowName));
  g_remove = reinterpret_cast<HiliteWindowFunction>(dlsym(RTLD_DEFAULT, kRemoveHiliteWindowName));
  std::printf("preloaded %s %s\n", g_add != nullptr ? "add" : "-",
              g_remove != nullptr ? "remove" : "-");
  std::printf("query in %s\n", ObjectsDefiningQuery().c_str());
  std::printf("layer %s\n", LayerPath().c_str());
  const std::string scenario = argv[1];
  if (scenario == "plain") {
    Plain();
  } else if (scenario == "repeats") {
    Repeats();
  } else if (scenario == "thousand") {
    Thousand();
  } else {
    return 2;
  }
  return 0;
}
