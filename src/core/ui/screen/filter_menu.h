// The filter of a channel layout: a text button showing the title of the
// current choice, which opens a drop-down list of all choices; picking one
// puts its title on the button, closes the list and runs the choice's
// action. The upper toolbar owns one per window; the layout's filter-menu
// element shows it. Its item count and size are published as the system
// properties "sys.filter-menu.items", "sys.filter-menu.width" and
// "sys.filter-menu.height", which the layout's filter-menu node measures.
#ifndef VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_
#define VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"
#include "core/ui/drop_down_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

class UIController;

// One choice of a filter, as the channels library describes a layout's
// filter item for the screen (which cannot read layouts).
struct FilterMenuItem {
  string16 value;  // the item's "filter" value
  string16 title;
  string16 tooltip;
  TSColor colour{1.0f, 1.0f, 1.0f, 1.0f};
  bool isDefault = false;
  // What choosing the item does; may be empty.
  std::function<void()> action;
};

struct FilterMenuSpec {
  std::vector<FilterMenuItem> items;
};

// Window pixels, origin the menu's top-left corner. A panel without frame
// art whose own empty area lets clicks through. Made hidden and empty.
// Main thread only.
class FilterMenu : public PanelLayer {
 public:
  static constexpr int kFontSize = 12;
  // The list sits this far right of the menu's left edge and this far below
  // the button image's height.
  static constexpr float kListLeft = 7.0f;
  static constexpr float kListGap = 10.0f;

  // The button with the current choice's title over the up or down art.
  class TextButton : public Button {
   public:
    static constexpr float kTitleLeft = 11.0f;
    static constexpr float kTitleTop = 2.0f;
    static constexpr float kAlpha = 0.8f;

    TextButton();
    ~TextButton() override;

    // An empty title drops the title and changes nothing else; another
    // renders it and sizes the button to the art's minimum width plus the
    // title's, by the art's minimum height.
    void SetTitle(const string16& title, const TSColor& colour);

    void Draw(Window* window) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    const BitmapPtr& title() const { return title_; }
    const ThreePartImage& up_image() const { return upImage_; }
    bool hovered() const { return hovered_; }

   private:
    void Redraw();

    int fontSize_ = kFontSize;
    BitmapPtr title_;
    ThreePartImage upImage_;
    ThreePartImage downImage_;
    bool hovered_ = false;
  };

  // `controller` (not owned, may be null) outlives the menu.
  explicit FilterMenu(UIController* controller);
  ~FilterMenu() override;

  // Fills the list, runs a default item's choice, toggles the list once,
  // shows the menu, sizes it and publishes its item count and size. A
  // filter with one default item ends with the list closed and its title on
  // the button; one without a default ends with row 0 marked and the list
  // open.
  void SetFilter(const FilterMenuSpec& filter);
  // Empties the list and publishes "0" three times; the menu stays as shown
  // and the button keeps its title.
  void Clear();
  // Of the selected item; empty when none is selected.
  string16 GetSelectedLabel() const { return list_->GetSelectedLabel(); }
  string16 GetSelectedValue() const { return list_->GetSelectedValue(); }
  // The button's click: the list opens or closes, the button pressed while
  // it is open.
  void OnButtonClick();
  // A row's choice (also a default item's while filling): the title goes on
  // the button, the list toggles, then the action runs.
  void OnItemSelected(const string16& title, const TSColor& colour,
                      const std::function<void()>& action);

  // The height the upper toolbar gives the navigation-bar layout beyond its
  // own.
  float GetHeight() const { return GetBounds().size.h; }

  // Width: the list's plus 7 or the button's, the larger; height: the art's
  // plus the list's plus 10.
  TSSize GetSize() override;
  bool IgnoresMouse() override { return true; }
  // A press outside the menu closes an open list.
  void Update(Window* window) override;
  void Layout() override;

  TextButton* button() const { return button_.get(); }
  DropDownLayer* list() const { return list_.get(); }

 private:
  void AddItem(const FilterMenuItem& item, size_t index);

  std::unique_ptr<TextButton> button_;
  std::unique_ptr<DropDownLayer> list_;
  [[maybe_unused]] UIController* controller_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_FILTER_MENU_H_
