// The attachment grid of a message being written: small thumbnail cells that
// fade their picture in over a placeholder, wrap into rows, show a remove
// button under the mouse and can be dragged out of the grid.
#ifndef VISTRAMA_CORE_UI_CONTENT_GRID_VIEW_H_
#define VISTRAMA_CORE_UI_CONTENT_GRID_VIEW_H_

#include <memory>
#include <vector>

#include "core/feeds/content_item.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/animated_value.h"
#include "core/render/image_loader.h"
#include "core/render/layer_2d.h"
#include "core/ui/button.h"

namespace tesselo {

class ContentGridView;
class ToolkitOwner;

// A thumbnail loaded through its own loader, drawn fitted into the bounds;
// until it has faded in a grey placeholder shows. Main thread only.
class MiniImageCell : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr float kFadeSeconds = 0.2f;

  MiniImageCell();
  ~MiniImageCell() override;

  // Loads the picture from `urls` (tried from the last) at the thumbnail
  // size. A picture already cached shows at once, without fading.
  void SetUrls(const std::vector<string16>& urls);
  // The picture's rectangle: the bitmap fitted into the bounds and centred,
  // kept once known; zero while there is no bitmap.
  TSRect GetImageRect();

  // The frame art around `rect`, drawn under the placeholder and the picture.
  virtual void DrawFrame(Window* window, const TSRect& rect);
  virtual void OnImageLoaded(ImageLoaderBase* loader);

  void Update(Window* window) override;
  void Draw(Window* window) override;

  ImageLoader& loader() { return loader_; }
  float GetFadeLevel() { return fade_.GetCurrent(); }
  bool IsFading() const { return fade_.IsRunning(); }
  bool drawn_once() const { return drawnOnce_; }

 protected:
  void RequestRedraw();

 private:
  ImageLoader loader_;
  AnimatedValue<float> fade_;
  bool showPlaceholder_ = true;
  bool drawnOnce_ = false;
  TSRect imageRect_;
};

// One attached item in the grid. Main thread only.
class ContentGridCell : public MiniImageCell {
 public:
  // `view` owns the cell. Loading starts at once.
  ContentGridCell(ContentGridView* view, const ContentItemPtr& item);
  ~ContentGridCell() override;

  // The frame the grid gives (animated over 0.2 s on request); the remove
  // button overlaps the picture's top right corner.
  void SetFrame(const TSRect& frame, bool animate);
  // Logged, then the grid removes the cell once the click has been handled.
  void OnRemoveClicked();

  // The glow when the item is the window's selected one, else the shadow.
  void DrawFrame(Window* window, const TSRect& rect) override;
  void Update(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  // More than 9 pixels sideways starts dragging the cell out of the grid.
  void OnMouseDrag(const WindowEvent& event) override;

  const ContentItemPtr& item() const { return item_; }
  // Null in a grid that cannot be edited.
  Button* remove_button() { return removeButton_.get(); }
  const TSRect& frame_target() const { return frame_.to; }

 private:
  ContentGridView* view_;
  ContentItemPtr item_;
  AnimatedValue<TSRect> frame_;
  std::unique_ptr<Button> removeButton_;
};

// Cells placed in rows, spaced evenly across the width. The grid owns its
// cells; its height is the bottom of the last cell. Main thread only.
class ContentGridView : public Layer2D {
 public:
  static constexpr float kMargin = 10.0f;

  class Listener {
   public:
    // A layout pass placed the cells.
    virtual void OnGridLayout(ContentGridView* view) = 0;
    // A cell was pressed.
    virtual void OnItemClicked(ContentGridView* view, const ContentItemPtr& item) = 0;

   protected:
    ~Listener() = default;
  };

  // An editable grid gives its cells remove buttons and loses a cell that is
  // dragged out. `owner` (not owned, may be null) is asked for the selected
  // item, the usage log and drags; it outlives the grid.
  ContentGridView(bool editable, ToolkitOwner* owner);
  ~ContentGridView() override;

  // A cell for the item; an item without thumbnails (CanShow false), or one
  // whose picture has already failed, adds nothing. False when nothing was
  // added.
  bool AddItem(const ContentItemPtr& item);
  // False for an item the grid refuses before trying its picture: none, or
  // one without thumbnail URLs.
  static bool CanShow(const ContentItemPtr& item);
  // Destroys the cell now, or from the main queue when `deferred` (its own
  // button is still handling the click). Cells not in the grid are ignored.
  void RemoveCell(ContentGridCell* cell, bool deferred);
  std::vector<ContentItemPtr> GetItems() const;
  void OnCellPressed(ContentGridCell* cell);
  // The item and its picture handed to the window's drag; an editable grid
  // then lets the cell go, once the cell's own event handling has returned.
  void StartDrag(ContentGridCell* cell);

  void SetCellSize(float width, float height);
  float GetMargin() const { return kMargin; }

  // Width 0, height the bottom of the last cell.
  TSSize GetSize() override;
  void Layout() override;

  void set_listener(Listener* listener) { listener_ = listener; }
  bool editable() const { return editable_; }
  ToolkitOwner* owner() const { return owner_; }
  float cell_width() const { return cellWidth_; }
  float cell_height() const { return cellHeight_; }
  const std::vector<std::unique_ptr<ContentGridCell>>& cells() const { return cells_; }

 private:
  void RequestRedraw();

  Listener* listener_ = nullptr;
  ToolkitOwner* owner_;
  std::vector<std::unique_ptr<ContentGridCell>> cells_;
  bool editable_;
  float cellWidth_ = 80.0f;
  float cellHeight_ = 60.0f;
  WeakPtrFactory<ContentGridView> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_CONTENT_GRID_VIEW_H_
