// Placeholder of the upper bar's filter menu: it records whether a layout's
// filter items were handed to it and takes no room yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_
#define VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_

#include "core/foundation/string16.h"
#include "core/render/layer_2d.h"

namespace tesselo {

// The channels library's description of a layout's filter items.
class LayoutFilter;

// Main thread only.
class FilterMenu : public Layer2D {
 public:
  void Fill(const LayoutFilter&) {
    filled_ = true;
    SetNeedsLayout();
  }
  void Clear() {
    filled_ = false;
    SetNeedsLayout();
  }
  // The height the bar makes room for below the navigation-bar layout.
  float GetHeight() const { return 0.0f; }
  bool filled() const { return filled_; }
  // The selected entry's label; the placeholder has no entries.
  string16 GetSelectedLabel() const { return string16(); }

 private:
  bool filled_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_
