// Placeholders of the bars the HUD holds: each keeps the
// state the window controller, the main layer and the HUD set and read, and
// draws nothing yet. Geometry in window pixels.
#ifndef VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_
#define VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_

#include <memory>

#include "core/foundation/string16.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/layer_2d.h"

namespace tesselo {

class FocusMgr;
class SearchProvider;
class ToolkitOwner;
class Window;

// The search box's menu of providers: which provider it shows as chosen.
// Providers are the channels library's, handled by pointer.
class SearchMenu : public Layer2D {
 public:
  // Without logging the choice.
  void SelectProvider(SearchProvider* provider) {
    selected_ = provider;
    selectedName_.clear();
  }
  void SelectProviderByName(const string16& name) {
    selected_ = nullptr;
    selectedName_ = name;
  }
  SearchProvider* selected_provider() const { return selected_; }
  const string16& selected_name() const { return selectedName_; }

 private:
  SearchProvider* selected_ = nullptr;
  string16 selectedName_;
};

// The search box of the upper bar, 248 by 26.
class SearchLayer : public Layer2D {
 public:
  static constexpr float kWidth = 248.0f;
  static constexpr float kHeight = 26.0f;

  SearchLayer() {
    SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
    AddChild(&searchMenu_);
  }
  void SetSearchText(const string16& text) { text_ = text; }
  const string16& GetSearchText() const { return text_; }
  SearchMenu* GetSearchMenu() { return &searchMenu_; }

 private:
  SearchMenu searchMenu_;
  string16 text_;
};

// The upper bar, 36 high: its back and forward buttons show only in full
// screen.
class UpperNavLayer : public Layer2D {
 public:
  static constexpr float kHeight = 36.0f;

  UpperNavLayer() {
    // The content layer hands it the "nav-bar" framing layout.
    layout_.autoCreate_ = false;
    AddChild(&layout_);
    AddChild(&searchLayer_);
  }
  // The layer of the bar's framing layout; the bar keeps it.
  VsLayoutLayer* GetLayoutLayer() { return &layout_; }
  float GetHeight() const { return kHeight; }
  void SetNavButtonsHidden(bool hidden) { navButtonsHidden_ = hidden; }
  bool AreNavButtonsHidden() const { return navButtonsHidden_; }
  void SetNavButtonsEnabled(bool back, bool forward) {
    backEnabled_ = back;
    forwardEnabled_ = forward;
  }
  bool IsBackEnabled() const { return backEnabled_; }
  bool IsForwardEnabled() const { return forwardEnabled_; }
  SearchLayer* GetSearchLayer() { return &searchLayer_; }

 private:
  VsLayoutLayer layout_;
  SearchLayer searchLayer_;
  bool navButtonsHidden_ = true;
  bool backEnabled_ = false;
  bool forwardEnabled_ = false;
};

// The lower bar, told whether the window is in full screen: 43 high in the
// wall view, 101 in the detail view.
class LowerNavLayer : public Layer2D {
 public:
  static constexpr float kWallHeight = 43.0f;
  static constexpr float kDetailHeight = 101.0f;

  static float GetHeight(bool detail) { return detail ? kDetailHeight : kWallHeight; }
  // The height the bar has now.
  float current_height() const { return currentHeight_; }
  void set_current_height(float height) { currentHeight_ = height; }
  // Drawn by the HUD under its children; nothing yet.
  void DrawBackground(Window* window) {}
  void SetFullScreen(bool full_screen) { fullScreen_ = full_screen; }
  bool IsFullScreen() const { return fullScreen_; }

 private:
  float currentHeight_ = kWallHeight;
  bool fullScreen_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_
