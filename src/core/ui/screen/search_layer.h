// The search box of the upper toolbar: a one-line text field between a left
// cap that opens the list of search providers and a right cap, the chosen
// provider's icon in front of the text, a grey hint naming the provider
// while the field is empty, and a clear button at the right end. Return
// searches with the chosen provider; the up and down arrows step through the
// providers.
#ifndef VISTRAMA_CORE_UI_SCREEN_SEARCH_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_SEARCH_LAYER_H_

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"
#include "core/ui/image_layer.h"
#include "core/ui/screen/search_menu.h"
#include "core/ui/text_layer.h"

namespace tesselo {

class SearchProvider;
class UIController;

// Geometry in window pixels, origin the box's top-left corner; the upper
// toolbar gives the frame. Keyboard focus decides whether the menu is open,
// the text whether hint or clear button shows. Main thread only.
class SearchLayer : public Layer2D, public TextLayer::Listener, public sigslot::has_slots<> {
 public:
  static constexpr float kWidth = 248.0f;
  static constexpr float kHeight = 26.0f;
  static constexpr int kFontSize = 14;
  // The hint is cut to this width.
  static constexpr int kHintWidth = 200;
  static constexpr float kIconFit = 20.0f;

  // The controller (not owned, may be null: a box that searches nothing)
  // outlives the box. Nothing is attached until Init.
  explicit SearchLayer(UIController* controller);
  ~SearchLayer() override;

  SearchLayer(const SearchLayer&) = delete;
  SearchLayer& operator=(const SearchLayer&) = delete;

  // Once, by the owner: children, text, buttons; hidden when the service
  // configuration hides search.
  void Init();
  // Ends any edit; hint and clear button follow the text. No listener call.
  void SetSearchText(const string16& text);
  const string16& GetSearchText() { return text_.GetText(); }
  // The hint for `name` and the icon, fitted to 20 units, never enlarged.
  void ShowProvider(const UIPart& icon, const string16& name);
  // Searches with the trimmed text and the chosen provider; an empty text
  // does nothing (an open list stays open).
  void Submit();
  // Null when no provider is chosen.
  SearchProvider* GetCurrentProvider() const { return menu_.GetSelectedProvider(); }

  void ShowMenu();
  // Only while the list is shown.
  void HideMenu();
  // The left cap: opens the list (taking the keyboard) or closes it.
  void ToggleMenu();
  // The clear button: empties the field; a search layout's feed reopens
  // without search terms.
  void ClearSearch();
  void UpdateHint(const string16& name);
  void RebuildMenu();

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  // A press outside the box (the open list counts as inside) drops the
  // keyboard focus.
  void Update(Window* window) override;
  void Layout() override;
  // Presses that reach the box itself focus the field.
  bool OnMouseDown(const WindowEvent& event) override;
  // Up and down step through the providers, Return searches.
  bool OnKeyDown(const WindowEvent& event) override;

  // TextLayer::Listener; only the field's own calls count.
  void OnTextChanged(TextLayer* layer) override;
  void OnFocusChanged(TextLayer* layer, bool focused) override;
  void OnPressed(TextLayer* layer, bool down) override;

  UIController* controller() const { return controller_; }
  SearchMenu* GetSearchMenu() { return &menu_; }
  TextLayer* text() { return &text_; }
  Button* provider_button() { return &providerButton_; }
  Button* clear_button() { return &clearButton_; }
  const ImageLayer& hint() const { return hint_; }
  const ImageLayer& provider_icon() const { return providerIcon_; }
  const ImageLayer& background() const { return background_; }
  ImageLayer& right_cap() { return rightCap_; }

 private:
  // Hint and clear button by whether the field holds text.
  void ShowTextState(bool has_text);
  void Redraw();

  UIController* controller_;
  Button providerButton_;
  ImageLayer rightCap_;
  ImageLayer background_;
  ImageLayer providerIcon_;
  ImageLayer hint_;
  Button clearButton_;
  SearchMenu menu_;
  TextLayer text_;
  ContainerFocusBehavior focus_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SEARCH_LAYER_H_
