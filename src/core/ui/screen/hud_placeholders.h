// Placeholders of the search box and its menu the HUD holds: each keeps
// the state the window controller, the main layer and the HUD set and read,
// and draws nothing yet. Geometry in window pixels.
#ifndef VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_
#define VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_

#include <memory>

#include "core/foundation/string16.h"
#include "core/render/layer_2d.h"

namespace tesselo {

class SearchProvider;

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

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_HUD_PLACEHOLDERS_H_
