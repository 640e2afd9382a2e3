// The pop-up list of the search box's providers and of the filter menu: a
// column of rows, each with an optional icon, a one-line label and a
// highlight bar, over a framed background that reaches beyond the list's
// bounds. The list never shows or hides itself: its owner does, and decides
// in each row's on-select function what a choice means.
#ifndef VISTRAMA_CORE_UI_DROP_DOWN_LAYER_H_
#define VISTRAMA_CORE_UI_DROP_DOWN_LAYER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"

namespace tesselo {

// Geometry in the list's own units (window pixels), origin its top-left
// corner. Made hidden and transparent, like every panel; neither movable nor
// resizable. Main thread only.
class DropDownLayer : public PanelLayer, public sigslot::has_slots<> {
 public:
  static constexpr size_t kNoSelection = static_cast<size_t>(-1);
  // Icons are shrunk to fit this many units, never enlarged.
  static constexpr float kIconFit = 20.0f;
  // Opacity of the highlight of a hovered row that is not the selected one.
  static constexpr float kHoverAlpha = 0.6f;

  // Told when a row's icon bitmap arrives. Not owned; no virtual destructor.
  class Listener {
   public:
    virtual void OnItemIconLoaded(size_t index) = 0;

   protected:
    ~Listener() = default;
  };

  // One row: highlight behind icon and label. Its tooltip is its layer's.
  class Item : public Layer2D, public Bitmap::Delegate {
   public:
    Item(DropDownLayer* owner, size_t index);
    ~Item() override;

    // A part without a bitmap is ignored; a bitmap still loading is
    // observed and replaces the icon, whole, when it arrives.
    void SetIcon(const UIPart& icon);
    // Renders a non-empty text as one line; an empty one keeps the previous
    // image.
    void SetLabel(const string16& label);
    // Selects the row in its list, then runs its on-select function.
    void Activate();

    void Layout() override;
    bool OnMouseDown(const WindowEvent& event) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnBitmapLoaded(Bitmap* bitmap) override;

    size_t index() const { return index_; }
    const string16& value() const { return value_; }
    const string16& label() const { return label_; }
    bool selected() const { return selected_; }
    const ImageLayer& icon() const { return icon_; }
    const ImageLayer& label_image() const { return labelImage_; }
    const ImageLayer& highlight() const { return highlight_; }

   private:
    friend class DropDownLayer;

    void Redraw();
    void SetSelected(bool selected);

    // Null once the row was taken out of its list.
    DropDownLayer* owner_;
    size_t index_;
    string16 value_;
    string16 label_;
    TSColor labelColour_{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize_ = 0.0f;
    std::function<void()> onSelect_;
    bool selected_ = false;
    ImageLayer icon_;
    ImageLayer labelImage_;
    ImageLayer highlight_;
  };

  DropDownLayer();
  ~DropDownLayer() override;

  // Appends a row (its index is the row count before) and sets the bounds to
  // {0, 0, preferred size}. `on_select` may be empty.
  void AddItem(const UIPart& icon, const string16& value, const string16& label,
               const TSColor& label_colour, const string16& tooltip,
               std::function<void()> on_select, float font_size);
  // Icon and label of row `index`; ignored past the rows.
  void SetItem(size_t index, const UIPart& icon, const string16& label);
  // Takes every row out; no selection, bounds 0 by 0. The rows are deleted
  // on the next turn of the main queue: a row's on-select function may
  // empty the list while the row's press is still being handled.
  void Clear();
  // Marks row `index` selected (nothing past the rows or when it already
  // is); runs no on-select function.
  void SetSelectedIndex(size_t index);
  size_t GetSelectedIndex() const { return selectedIndex_; }
  // The selected row's icon; the empty part without a selection.
  const UIPart& GetSelectedIcon() const;
  // Empty without a selection.
  string16 GetSelectedLabel() const;
  string16 GetSelectedValue() const;

  // Width: the fixed width, or the widest label plus 22; height: 1 plus
  // each row's label height plus 8.
  TSSize GetSize() override;
  void Layout() override;
  // The background 7 units beyond each side and 11 beyond top and bottom.
  void Draw(Window* window) override;

  size_t item_count() const { return items_.size(); }
  Item* item(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

  // Told of late icons; not owned, null for none.
  Listener* listener() const { return listener_; }
  void SetListener(Listener* listener);
  // A width imposed on the list; 0: as wide as its labels.
  float fixed_width() const { return fixedWidth_; }
  void SetFixedWidth(float width);

 private:
  Listener* listener_ = nullptr;
  float fixedWidth_ = 0.0f;
  void RequestLayout();

  size_t selectedIndex_ = kNoSelection;
  NinePartImage background_;
  std::vector<std::unique_ptr<Item>> items_;
  // Rows taken out by Clear, out of the tree, until the posted deletion (or
  // the list's end).
  std::vector<std::unique_ptr<Item>> retired_;
  WeakPtrFactory<DropDownLayer> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_DROP_DOWN_LAYER_H_
