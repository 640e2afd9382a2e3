// The content under one sidebar header: a row of buttons per group of the
// channel layout shown for it, and under the row of the selected group that
// group's categories in a scrolling viewport. The sidebar opens and closes
// it by telling it the height it may take and the share of it shown.
#ifndef VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_SECTION_H_
#define VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_SECTION_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/render/layer_2d.h"
#include "core/ui/screen/category_menu.h"
#include "core/ui/screen/sidebar_list.h"
#include "core/ui/scroll_layer.h"

namespace tesselo {

class Button;
class Layout;
class LayoutManager;
class SidebarMenu;

// Window pixels, origin the section's top-left corner. Main thread only.
class SidebarMenuSection : public Layer2D, public CategoryMenu::Listener {
 public:
  static constexpr size_t kNoRow = static_cast<size_t>(-1);

  // A row of buttons, each at its own offset after the one before.
  class ButtonVec : public Layer2D {
   public:
    ButtonVec(SidebarMenuSection* owner, const TSPoint& lead, bool stretch_last);
    ~ButtonVec() override;
    // Takes ownership.
    void AddButton(Button* button, const TSPoint& offset);
    // The widest button is not counted when stretched.
    float GetContentWidth() const;
    // The tallest button.
    float GetContentHeight() const;
    void Layout() override;

    const TSPoint& lead() const { return lead_; }
    bool stretch_last() const { return stretchLast_; }
    const std::vector<std::unique_ptr<Button>>& buttons() const { return buttons_; }

   private:
    SidebarMenuSection* owner_;
    std::vector<std::unique_ptr<Button>> buttons_;
    std::vector<TSPoint> offsets_;
    TSPoint lead_;
    bool stretchLast_;
  };

  // Neither is owned; the layout manager (may be null) receives category
  // choices.
  SidebarMenuSection(LayoutManager* layout_manager, SidebarMenu* menu);
  ~SidebarMenuSection() override;

  // Rebuilds the rows and categories from the layout's list; an empty list
  // changes nothing.
  void Fill(const tesselo::Layout& layout);
  void Fill(const SidebarListSpec& list);
  void Clear();
  bool IsEmpty() const;
  ButtonVec* AddButtonRow(const TSPoint& lead, bool stretch_last);
  // A button dressed from the first description of the group; null for an
  // empty group.
  std::shared_ptr<Button> MakeIconButton(const std::vector<SidebarButtonSpec>& group);
  // The category list's visible size: its width, and its height within what
  // the rows leave of the maximum height.
  TSSize GetMenuSize();

  void OnCategorySelected(int index) override;

  TSSize GetSize() override;
  bool ClipsChildHits() override { return true; }
  void Layout() override;
  void Draw(Window* window) override;
  void DrawAfterChildren(Window* window) override;

  void set_max_height(float height) { maxHeight_ = height; }
  float max_height() const { return maxHeight_; }
  void set_shown_fraction(float fraction) { shownFraction_ = fraction; }
  float shown_fraction() const { return shownFraction_; }
  CategoryMenu* categories() { return &categories_; }
  ScrollLayer* scroller() { return &scroller_; }
  const std::vector<std::unique_ptr<ButtonVec>>& rows() const { return rows_; }
  size_t category_row() const { return categoryRow_; }

 private:
  LayoutManager* layoutManager_;
  SidebarMenu* menu_;
  std::vector<std::unique_ptr<ButtonVec>> rows_;
  CategoryMenu categories_;
  ScrollLayer scroller_;
  size_t categoryRow_ = kNoRow;
  float maxHeight_ = 0.0f;
  float shownFraction_ = 0.0f;
  bool clipPushed_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_SECTION_H_
