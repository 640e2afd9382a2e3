// The wall: a grid of item cells a few rows high, filled column by column,
// seen through a perspective camera that scrolls sideways, zooms in on the
// selected cell and tilts while it travels.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_

#include <deque>
#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/preferences.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/thread_check.h"
#include "core/render/focus_behavior.h"
#include "core/render/geometry.h"
#include "core/render/layer.h"
#include "core/render/stats_log.h"
#include "core/render/ui_part.h"
#include "core/ui/screen/ad_request.h"
#include "core/ui/screen/content_display_layer.h"
#include "core/ui/screen/wall_backdrop.h"
#include "core/ui/screen/wall_camera.h"
#include "core/ui/screen/wall_input_handler.h"
#include "core/ui/screen/wall_thumbnail_scheduler.h"

namespace tesselo {

class FadeLayer;
class UIController;
class WallCell;

// Geometry: wall units. At camera distance 1 one wall unit covers one window
// pixel; at distance z it covers 1 / z pixels. A cell's position is its
// centre; the first column starts at the wall origin, the top row at y 0.
//
// Cells: one per item of the covered feed range plus the placed ad items, in
// wall order, so their x positions never decrease along the list. Per-frame
// work visits only the cells near the visible band (found by binary search)
// and the "active" cells: those shown, holding a layout layer, a thumbnail or
// a loader slot.
//
// The wall coordinates its parts: the camera (WallCamera), the input
// (WallInputHandler) and the thumbnail loads (WallThumbnailScheduler), each
// owned by the wall; feed updates are planned by PlanWallCells and applied
// here.
//
// Owned by the content layer. Main thread only.
class WallLayer : public Layer,
                  public ContentDisplayLayer,
                  public AdRequest::Listener,
                  public Preferences::Listener,
                  public sigslot::has_slots<> {
 public:
  static constexpr char16 kRowsKey[] = u"com.vistrama.wall.rows";
  static constexpr char16 kZoomKey[] = u"com.vistrama.wall.zoom";
  static constexpr char16 kTiltKey[] = u"com.vistrama.wall.tilt";
  static constexpr char16 kViscosityKey[] = u"com.vistrama.wall.viscosity";
  // Gap between cells, both directions.
  static constexpr float kCellGap = 32.0f;
  // Layout scale of the selected cell: (0.33 - 0.05) / (1.0 + 0.4).
  static constexpr float kSelectedLayoutScale = (0.33f - 0.05f) / (1.0f + 0.4f);
  // Rows beyond this count are taken as this count.
  static constexpr int kMaxRows = 100;
  // The tilt preference's default, degrees.
  static constexpr float kDefaultTilt = WallCamera::kDefaultTilt;
  // Ad margins are kept within [0, kMaxAdMargin] wall units.
  static constexpr int kMaxAdMargin = 4096;
  // Thumbnails and layout layers are given up this far beyond the band.
  static constexpr float kUnloadDistance = 15000.0f;

  // The controller and the content layer are not owned and outlive the wall.
  WallLayer(UIController* controller, ContentLayer* owner);
  ~WallLayer() override;

  // ---- Rows and preferences ----
  // Rows imposed by the channel layout; 0 (or a negative count) returns to
  // automatic rows. Takes effect at the next layout.
  void SetRows(int rows);
  // Layout rows back to automatic, preferences read again.
  void ResetSettings();
  void ReadPreferences();
  // The automatic rule: the rows preference when above 0, else 3 for a
  // window at least 800 pixels high or no window, else 2.
  int GetRows() const;
  void OnPreferenceChanged(const string16& key) override;

  // ---- Grid and camera ----
  // Lays the cells out column by column from the first index.
  void LayoutCells();
  // The cell's frame in wall units: its layout layer's size (its own bounds'
  // without one), 1.4 times that for the selected cell, centred on its
  // position.
  TSRect GetCellFrame(WallCell* cell);
  float GetCellLayoutScale(bool selected) const;
  // Keeps a camera x within the wall's ends (WallCamera::RubberBand); any x
  // while a cell is selected.
  float RubberBand(bool overshoot, float x) const;
  // Raises z to the distance at which the selected cell fits the free area,
  // then keeps it within [WallCamera::kMinZoom, maximum zoom].
  float ClampZoom(float z);
  // The camera targets for the selection (or none).
  void UpdateView(bool animate);
  // Gives `layer` the layout size, scale and display state of a cell in
  // `state`; other states than 1 to 6 leave it alone. The caller keeps the
  // layer.
  void ConfigureCellLayout(VsLayoutLayer* layer, int state);

  // ---- Layer ----
  bool ContainsPoint(const TSPoint&) override { return true; }
  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  // Tilt about the vertical axis, wall units to camera units, then the
  // camera position.
  void ApplyTransform(Transform3D& m) override;
  void Update(Window* window) override;
  void Layout() override;
  // The background before the cells and the motion blur after them
  // (WallBackdrop); its effects live while the wall is in a window.
  void DidMoveToWindow(Window* window) override;
  void WillMoveToWindow(Window* window) override;
  void Draw(Window* window) override;
  void DrawAfterChildren(Window* window) override;
  // Handed to the input handler.
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override {}
  bool OnScrollWheel(const WindowEvent& event) override;
  bool OnKeyDown(const WindowEvent& event) override;

  // ---- ContentDisplayLayer ----
  Layer* GetLayer() override { return this; }
  void RefreshView() override;
  // Makes the cells for the feed (null: none), reusing the cells of items
  // that stay, with ads in their columns.
  void SetFeed(const ContentFeedPtr& feed) override;
  void ShowItem(const ContentItemPtr& item) override;
  VsLayoutLayer* GetTransitionLayer() override;
  void PrepareTransitionLayer(VsLayoutLayer* layer) override;
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override;
  void TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) override;
  void PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) override;
  void AdoptTransitionLayer(VsLayoutLayer*& layer) override;

  // ---- Ads ----
  void OnAdsAvailable(AdRequest* request) override;
  // Feed items between the starts of two ad columns; 0 or less: no ads.
  int GetAdPeriod() const;
  // Whole ad columns the covered range lacks before and after the feed's
  // items.
  void GetMissingAdColumns(int* before, int* after) const;
  void TakeAdColumns();
  void ResetAds();

  // ---- Cells and loading ----
  WallCell* GetCellForItem(const ContentItemPtr& item) const;
  // Deletes every cell and gives the camera a fresh start, the new wall
  // sliding in from the right.
  void TearDownCells();
  // The visible range, the feed's range, thumbnail loads, unloading and the
  // settle timer.
  void UpdateLoading(Window* window);
  // The cell joins the cells the per-frame passes visit, unless it is there;
  // cells that hold nothing leave again at the end of a frame.
  void MarkActive(WallCell* cell);

  // ---- Selection ----
  // Cells armed for interactive mode hear of its changes through the wall,
  // in the order they were armed (one connection for the wall, none per
  // cell).
  void AddArmedCell(WallCell* cell);
  void RemoveArmedCell(WallCell* cell);
  void OnInteractiveModeChanged(bool on);
  // From the selected cell's layout listener, before the cell reacts.
  void OnSelectedLayoutChanged(WallCell* cell);
  void OpenSelectedOnDoubleClick();
  // The feed controller selects the cell's item.
  void SelectCell(WallCell* cell);
  void MoveSelection(int delta);
  // The cell a selection starts from; null when none.
  WallCell* GetCenterCell() const;
  ContentItemPtr GetCenterItem() const;
  void OpenSelected();
  // Moves the scroll target by `delta` wall units (with overshoot past the
  // ends), dropping the selection first; the wall scroller drives it.
  void ScrollBy(float delta);
  void FollowAdLink(const ContentItemPtr& item);
  void SetSelectedCell(WallCell* cell);

  // ---- Statistics ----
  // Null without a log.
  StatsLog* GetStatsLog() const;
  // The event for the cell's item, when there is a log.
  void LogItem(WallCell* cell, ItemEventType type);

  // ---- Parts ----
  WallCamera& camera() { return camera_; }
  const WallCamera& camera() const { return camera_; }
  WallInputHandler& input() { return input_; }
  const WallInputHandler& input() const { return input_; }
  const WallThumbnailScheduler& thumbnails() const { return thumbnails_; }
  const WallBackdrop& backdrop() const { return backdrop_; }

  UIController* controller() const { return uiController_; }
  const ContentFeedPtr& feed() const { return feed_; }
  WallCell* selected_cell() const { return selectedCell_; }
  const std::vector<std::unique_ptr<WallCell>>& cells() const { return cells_; }
  int first_index() const { return firstIndex_; }
  int first_visible() const { return firstVisible_; }
  int end_visible() const { return endVisible_; }
  // The load window, cell positions; empty when last < first.
  int load_first() const { return loadFirst_; }
  int load_last() const { return loadLast_; }
  const std::vector<WallCell*>& active_cells() const { return active_; }
  AdRequest* ad_request() const { return adRequest_; }
  const std::deque<ContentItemPtr>& ads() const { return ads_; }
  int covered_first() const { return coveredFirst_; }
  int covered_end() const { return coveredEnd_; }
  double settle_time() const { return settleTime_; }
  int rows() const { return rows_; }
  int layout_rows() const { return layoutRows_; }
  // The grid's left end and width, kept by the camera.
  float wall_origin() const { return camera_.wall_origin(); }
  float wall_width() const { return camera_.wall_width(); }
  float wall_height() const { return wallHeight_; }
  float wall_height_units() const { return wallHeightUnits_; }
  TSSize cell_size() const { return cellSize_; }
  float layout_scale() const { return layoutScale_; }
  // A channel layout's wall settings, kept by the camera; ResetSettings
  // reads the preferences again.
  float max_tilt() const { return camera_.max_tilt(); }
  float viscosity() const { return camera_.viscosity(); }
  bool zoom_enabled() const { return camera_.zoom_enabled(); }
  void set_max_tilt(float degrees) { camera_.set_max_tilt(degrees); }
  void set_viscosity(float viscosity) { camera_.set_viscosity(viscosity); }
  void set_zoom_enabled(bool enabled) { camera_.set_zoom_enabled(enabled); }
  // The camera's scroll target (wall units).
  TSPoint scroll_target() const { return camera_.scroll_target(); }
  void set_scroll_target(const TSPoint& target) { camera_.set_scroll_target(target); }
  bool interactive() const { return interactive_; }
  void set_interactive(bool interactive) {
    VISTRAMA_DCHECK_ON_MAIN_THREAD();
    interactive_ = interactive;
  }
  const UIPart& missing_image_part() const { return missingImagePart_; }
  FadeLayer* fade_layer() const { return fadeLayer_.get(); }
  const std::vector<Layer*>& raised_layers() const { return raisedLayers_; }
  int refresh_count() const { return refreshCount_; }

 private:
  // One of the zoom, tilt and viscosity keys.
  void ReadPreference(const char16* key);
  // The HUD's free area for the wall, window pixels; empty without one.
  TSRect GetHudWallRect(bool use_layout_rect) const;
  // The window's pixel size; empty without a window.
  TSSize GetWindowPixelSize() const;
  int GetAdMargin() const;
  // Ads are placed: the configuration has them with a positive spacing and
  // period.
  bool AdsEnabled() const;
  // Sets the covered range for the feed's loaded items and the ads taken;
  // false while the wall waits for the ads it asked for.
  bool CoverFeedRange();
  // Replaces the cells by those of `items` (wall order) as PlanWallCells
  // plans it: kept cells move to their new positions, the others are made or
  // deleted.
  void ApplyCellPlan(const std::vector<ContentItemPtr>& items);
  // The cell is about to go: no list of the wall's parts keeps it.
  void ForgetCell(WallCell* cell);
  bool HoldsSomething(WallCell* cell) const;
  // Visibility, statistics and raised layers.
  void UpdateVisibility(Window* window);
  void HideCell(WallCell* cell);
  void ShowCell(WallCell* cell);
  // Drops the cell's layout layer and thumbnail (state 0).
  void UnloadCell(WallCell* cell);
  // The first cell position whose x position reaches `x`.
  int LowerBoundX(float x) const;

  UIController* uiController_;
  // Declared before the cells, which leave it as they go.
  std::vector<WallCell*> armedCells_;
  bool listensToMode_ = false;
  ContentFeedPtr feed_;
  WallCell* selectedCell_ = nullptr;
  int firstIndex_ = 0;
  std::vector<std::unique_ptr<WallCell>> cells_;

  // The grid.
  int rows_ = 0;
  int layoutRows_ = 0;
  float wallHeight_ = 0.0f;
  float wallHeightUnits_ = 0.0f;
  TSSize cellSize_;
  float layoutScale_ = 1.0f;

  int firstVisible_ = 0;
  int endVisible_ = 0;
  float cellSpread_ = 0.0f;
  UIPart missingImagePart_;
  ContainerFocusBehavior focus_;
  std::unique_ptr<FadeLayer> fadeLayer_;
  WallBackdrop backdrop_;
  bool interactive_ = false;
  double settleTime_ = 0.0;
  std::vector<Layer*> raisedLayers_;
  int refreshCount_ = 0;

  ContentFeedPtr adFeed_;
  AdRequest* adRequest_ = nullptr;
  std::deque<ContentItemPtr> ads_;
  int coveredFirst_ = 0;
  int coveredEnd_ = 0;

  // The cells sorted by item object, then position, so that the first cell
  // of an item shown twice is found first.
  std::vector<WallCell*> cellsByItem_;
  // Cells shown or holding a layout layer, a thumbnail or a slot.
  std::vector<WallCell*> active_;
  // The widest half frame among the active cells of the last frame.
  float maxHalfFrame_ = 0.0f;
  int loadFirst_ = 0;
  int loadLast_ = -1;

  WallCamera camera_;
  WallInputHandler input_;
  WallThumbnailScheduler thumbnails_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
