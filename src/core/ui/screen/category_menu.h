// The list of categories inside a sidebar section: one row per item of the
// selected group of a channel layout, each with an optional icon on either
// side of its text, a band that glides to the selected row and a fainter
// one under the mouse. A press and release on another row chooses it.
#ifndef VISTRAMA_CORE_UI_SCREEN_CATEGORY_MENU_H_
#define VISTRAMA_CORE_UI_SCREEN_CATEGORY_MENU_H_

#include <memory>
#include <vector>

#include "core/render/bitmap.h"
#include "core/render/ft_font.h"
#include "core/render/ui_part.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

class Button;
class SidebarMenu;

// Window pixels, origin the menu's top-left corner. A panel without frame
// art, made hidden; its section shows and hides it. Main thread only.
class CategoryMenu : public PanelLayer, public Bitmap::Delegate {
 public:
  // Told the chosen row's index (or the row a link names).
  class Listener {
   public:
    virtual void OnCategorySelected(int index) = 0;

   protected:
    ~Listener() = default;
  };

  struct Row {
    CategoryMenu* owner = nullptr;
    BitmapPtr textImage;  // none while the menu was not in a window
    int index = 0;
    int link = -1;
    float y = 0.0f;
    std::shared_ptr<Button> leftIcon;
    std::shared_ptr<Button> rightIcon;
    float indent = 0.0f;
    float gapBefore = 0.0f;
    float gapAfter = 0.0f;
    bool pinRight = false;
  };

  // Pixels of the interface font the rows are set in.
  static constexpr int kTextPixels = 13;
  // Share of the remaining distance the band covers per second.
  static constexpr float kGlideRate = 10.0f;
  static constexpr float kGlideMinStep = 0.0001f;

  // `menu` (may be null) limits the width of the rows' text.
  explicit CategoryMenu(SidebarMenu* menu = nullptr);
  ~CategoryMenu() override;

  // Renders the text (when in a window) cut with "..." to the room the
  // sidebar allows; the icons become hidden children that the menu draws.
  void AddRow(int index, int link, const FtFont::TextList& text, std::shared_ptr<Button> left_icon,
              std::shared_ptr<Button> right_icon, bool pin_right, float indent, float gap_before,
              float gap_after);
  void Clear();
  // The band heads for the row (at once when nothing was selected); -1 lets
  // it fade out.
  void SetSelectedIndex(int index);

  void set_listener(Listener* listener) { listener_ = listener; }
  int selected_index() const { return selectedIndex_; }
  const std::vector<Row>& rows() const { return rows_; }
  float highlight_y() const { return highlightY_; }
  float highlight_target_y() const { return highlightTargetY_; }
  float highlight_alpha() const { return highlightAlpha_; }
  // The band's height, which is every row's.
  float GetRowHeight() const { return highlight_.minHeight; }

  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnBitmapLoaded(Bitmap* bitmap) override;

 private:
  // Selects row `index` of rows_ as a press does; the band jumps when
  // nothing was selected.
  void MoveSelection(int index, bool allow_jump);
  // The row under a point of the menu, limited to the rows.
  int RowAt(const TSPoint& local) const;
  void Redraw();

  SidebarMenu* menu_;
  Listener* listener_ = nullptr;
  std::vector<Row> rows_;
  int selectedIndex_ = -1;
  float highlightY_ = 0.0f;
  float highlightTargetY_ = 0.0f;
  float highlightAlpha_ = 0.0f;
  ThreePartImage highlight_;
  bool pressedOnSelection_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CATEGORY_MENU_H_
