// The detail view's strip of the feed's thumbnails in the lower bar: one
// cell per item of the feed's loaded range (advertisements have none), the
// selected item's cell glowing, two page-skip buttons, selection by click
// and wheel, and dragging an item out. The strip also asks the feed for the
// items around its visible part.
#ifndef VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_

#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/index_range.h"
#include "core/foundation/sigslot.h"
#include "core/render/animated_value.h"
#include "core/render/image_loader.h"
#include "core/render/layer_2d.h"
#include "core/ui/button.h"

namespace tesselo {

class FeedController;
class UIController;

// One item's thumbnail, drawn by the strip (not a layer). Geometry in strip
// coordinates: 0 is the start of the cell of feed index 0. Its image loads
// when it is first drawn and is released when the strip stops it. Main
// thread only.
class ThumbstripCell : public sigslot::has_slots<> {
 public:
  // The displayed size animates over this many seconds, and so does the
  // fade-in of a loaded image.
  static constexpr float kAnimationSeconds = 0.5f;

  explicit ThumbstripCell(const ContentItemPtr& item);
  ~ThumbstripCell() override;

  // The cell's box; the picture fits inside it (0.8 of it while loading).
  void SetSize(const TSSize& size);
  // Starts the load while idle (and the controller has a feed), then draws
  // the placeholder and the picture centred on the centre.
  void Draw(Window* window, FeedController* feeds);
  // Idle again: the picture is given up and fades in anew when reloaded.
  void StopLoading();
  // The frame drawn now: the centre minus half the displayed size.
  TSRect GetFrame();

  void OnImageDone(ImageLoaderBase* loader);

  const ContentItemPtr& item() const { return item_; }
  const TSPoint& center() const { return center_; }
  void set_center(const TSPoint& center) { center_ = center; }
  const TSSize& size() const { return size_; }
  int feed_index() const { return feedIndex_; }
  void set_feed_index(int index) { feedIndex_ = index; }
  AnimatedValue<TSSize>& displayed_size() { return displayed_; }
  AnimatedValue<float>& opacity() { return opacity_; }
  ImageLoader& loader() { return loader_; }

 private:
  bool IsLoaded() const;

  ContentItemPtr item_;
  TSPoint center_;
  TSSize size_;
  AnimatedValue<TSSize> displayed_;
  AnimatedValue<float> opacity_;
  ImageLoader loader_;
  int feedIndex_ = 0;
};

// A child of the lower bar, sized by it; strip units are the bar's. Main
// thread only.
class ThumbstripLayer : public Layer2D {
 public:
  static constexpr float kLeft = 50.0f;
  static constexpr float kTop = 10.0f;
  static constexpr float kStripHeight = 80.0f;
  static constexpr float kCellHeight = 80.0f;
  // nearest(106.66667).
  static constexpr float kCellWidth = 107.0f;
  // The gap used when fewer than two cells fit.
  static constexpr float kMinGap = 14.0f;
  // Cells this many positions beyond the visible ones keep their images,
  // and the feed is asked for this many items on either side.
  static constexpr int kLoadMargin = 15;
  static constexpr float kScrollSeconds = 0.5f;

  // The controller (not owned) outlives the strip.
  explicit ThumbstripLayer(UIController* controller);
  ~ThumbstripLayer() override;

  // Rebuilds the cells for `feed` (null: none), keeping those of items that
  // stay.
  void SetFeed(const ContentFeedPtr& feed);
  // Makes the item's cell current and scrolls it into view; null or an item
  // without a cell leaves no cell current.
  void ScrollToItem(const ContentItemPtr& item);
  // A page of cells on, or back; logged as the page buttons' clicks.
  void NextPage();
  void PreviousPage();
  // The scroll target becomes x (strip units), animated or at once; the
  // page buttons follow.
  void ScrollTo(float x, bool animate);

  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  // Selects the clicked cell's item unless it is the selected one.
  bool OnMouseDown(const WindowEvent& event) override;
  // A sideways drag of more than 9 pixels drags the current cell's item out.
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent&) override {}
  // Every five units of wheel (either axis) step the selection by one.
  bool OnScrollWheel(const WindowEvent& event) override;

  const std::vector<std::unique_ptr<ThumbstripCell>>& cells() const { return cells_; }
  ThumbstripCell* current_cell() const { return currentCell_; }
  int first_index() const { return firstIndex_; }
  const IndexRange& visible_range() const { return visibleRange_; }
  float visible_width() const { return visibleWidth_; }
  float gap() const { return gap_; }
  float pitch() const { return pitch_; }
  float content_width() const { return contentWidth_; }
  AnimatedValue<float>& scroll() { return scroll_; }
  Button* previous_page_button() { return &previousPage_; }
  Button* next_page_button() { return &nextPage_; }
  UIController* controller() const { return uiController_; }

 private:
  void PlaceCells();
  void UpdateButtons(float target);
  ThumbstripCell* FindCell(const ContentItemPtr& item) const;
  // Whether a cell centred at x is near enough the view at scroll s to be
  // drawn or hit.
  bool IsNearView(float center_x, float s) const;
  void SelectStep(FeedController* feeds, int step);

  UIController* uiController_;
  ContentFeedPtr feed_;
  std::vector<std::unique_ptr<ThumbstripCell>> cells_;
  ThumbstripCell* currentCell_ = nullptr;
  int firstIndex_ = 0;
  IndexRange visibleRange_;
  float visibleWidth_ = 0.0f;
  float gap_ = kMinGap;
  float pitch_ = kCellWidth + kMinGap;
  float contentWidth_ = 0.0f;
  AnimatedValue<float> scroll_;
  float wheelX_ = 0.0f;
  float wheelY_ = 0.0f;
  Button nextPage_;
  Button previousPage_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_THUMBSTRIP_LAYER_H_
