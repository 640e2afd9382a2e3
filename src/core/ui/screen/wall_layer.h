// The wall: a grid of item cells a few rows high, filled column by column,
// seen through a perspective camera that scrolls sideways, zooms in on the
// selected cell and tilts while it travels.
#ifndef VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_

#include <memory>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/preferences.h"
#include "core/foundation/sigslot.h"
#include "core/render/focus_behavior.h"
#include "core/render/geometry.h"
#include "core/render/layer.h"
#include "core/render/ui_part.h"
#include "core/ui/screen/content_display_layer.h"

namespace tesselo {

class FadeLayer;
class UIController;
class WallCell;

// Geometry: wall units. At camera distance 1 one wall unit covers one window
// pixel; at distance z it covers 1 / z pixels. A cell's position is its
// centre; the first column starts at the wall origin, the top row at y 0.
//
// Owned by the content layer. Main thread only.
class WallLayer : public Layer,
                  public ContentDisplayLayer,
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
  static constexpr float kMinZoom = 0.2f;
  // Rows beyond this count are taken as this count.
  static constexpr int kMaxRows = 100;
  static constexpr float kDefaultTilt = 45.0f;
  // Ad margins are kept within [0, kMaxAdMargin] wall units.
  static constexpr int kMaxAdMargin = 4096;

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
  // Keeps a camera x within the wall's ends; past them, with overshoot, by
  // the 0.75 power of the excess.
  float RubberBand(bool overshoot, float x) const;
  // Raises z to the distance at which the selected cell fits the free area,
  // then keeps it within [kMinZoom, maximum zoom].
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
  void OnMouseLeave() override {}

  // ---- ContentDisplayLayer ----
  Layer* GetLayer() override { return this; }
  void RefreshView() override;
  void SetFeed(const ContentFeedPtr& feed) override { feed_ = feed; }
  void ShowItem(const ContentItemPtr&) override {}
  VsLayoutLayer* GetTransitionLayer() override;
  void PrepareTransitionLayer(VsLayoutLayer* layer) override;
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override {}
  void BeginTransitionOut() override;
  void CancelTransitionOut() override {}
  void TakeTransitionLayer(VsLayoutLayer*&, TSRect&) override {}
  void PlaceTransitionLayer(VsLayoutLayer*, TSRect&) override {}
  void AdoptTransitionLayer(VsLayoutLayer*&) override {}

  // From the selected cell's layout listener, before the cell reacts.
  void OnSelectedLayoutChanged(WallCell* cell);
  // A double click on a cell: the least opening, the detail view, while the
  // wall's input is not built.
  void OpenSelectedOnDoubleClick();
  // The feed controller selects the cell's item.
  void SelectCell(WallCell* cell);

  // The item of the centre cell; null when none.
  ContentItemPtr GetCenterItem() const { return centerItem_; }
  void SetCenterItem(const ContentItemPtr& item) { centerItem_ = item; }

  // Tests only, until the wall makes its cells from its feed: the wall takes
  // the cells (from the feed index `first_index` on) and their ownership.
  void SetCellsForTesting(std::vector<std::unique_ptr<WallCell>> cells, int first_index);
  // Tests only, until the wall's selection is built: the selected cell (one
  // of the wall's, or null).
  void SetSelectedCellForTesting(WallCell* cell) { selectedCell_ = cell; }

  UIController* controller() const { return uiController_; }
  const ContentFeedPtr& feed() const { return feed_; }
  WallCell* selected_cell() const { return selectedCell_; }
  const std::vector<std::unique_ptr<WallCell>>& cells() const { return cells_; }
  int rows() const { return rows_; }
  int layout_rows() const { return layoutRows_; }
  float wall_origin() const { return wallOrigin_; }
  float wall_width() const { return wallWidth_; }
  float wall_height() const { return wallHeight_; }
  float wall_height_units() const { return wallHeightUnits_; }
  TSSize cell_size() const { return cellSize_; }
  float layout_scale() const { return layoutScale_; }
  float base_zoom() const { return baseZoom_; }
  float max_zoom() const { return maxZoom_; }
  float zoom() const { return zoom_; }
  // Moves the camera to the distance at once (the target follows).
  void set_zoom(float zoom) { zoom_ = zoomTarget_ = zoom; }
  float zoom_target() const { return zoomTarget_; }
  void set_zoom_target(float zoom) { zoomTarget_ = zoom; }
  float tilt() const { return tilt_; }
  float max_tilt() const { return maxTilt_; }
  float viscosity() const { return viscosity_; }
  bool zoom_enabled() const { return zoomEnabled_; }
  TSPoint scroll() const { return scroll_; }
  TSPoint scroll_target() const { return scrollTarget_; }
  void set_scroll_target(const TSPoint& target) { scrollTarget_ = target; }
  float nudge() const { return nudge_; }
  float nudge_target() const { return nudgeTarget_; }
  float pixels_per_unit() const { return pixelsPerUnit_; }
  float view_width() const { return viewWidth_; }
  const TSRect& free_area() const { return freeArea_; }
  bool interactive() const { return interactive_; }
  void set_interactive(bool interactive) { interactive_ = interactive; }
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

  UIController* uiController_;
  ContentFeedPtr feed_;
  WallCell* selectedCell_ = nullptr;
  WallCell* hoveredCell_ = nullptr;
  int firstIndex_ = 0;
  std::vector<std::unique_ptr<WallCell>> cells_;
  int rows_ = 0;
  int layoutRows_ = 0;
  float wallOrigin_ = 0.0f;
  float wallWidth_ = 0.0f;
  float wallHeight_ = 0.0f;
  TSSize windowSize_;
  float pixelsPerUnit_ = 0.0f;
  float viewWidth_ = 0.0f;
  float wallHeightUnits_ = 0.0f;
  float viscosity_ = 1.0f;
  TSSize cellSize_;
  float tilt_ = 0.0f;
  float maxTilt_ = 45.0f;
  TSPoint scroll_;
  TSPoint scrollTarget_;
  float zoom_ = 1.0f;
  float zoomTarget_ = 1.0f;
  int firstVisible_ = 0;
  int endVisible_ = 0;
  TSRect freeArea_;
  float nudgeTarget_ = 0.0f;
  float nudge_ = 0.0f;
  float cellSpread_ = 0.0f;
  float maxZoom_ = 1.0f;
  float baseZoom_ = 1.0f;
  float layoutScale_ = 1.0f;
  float dragStart_ = 0.0f;
  float wheelSum_ = 0.0f;
  bool zoomEnabled_ = true;
  UIPart missingImagePart_;
  ContainerFocusBehavior focus_;
  std::unique_ptr<FadeLayer> fadeLayer_;
  bool interactive_ = false;
  double settleTime_ = 0.0;
  bool dragging_ = false;
  int cursor_ = 0;
  std::vector<Layer*> raisedLayers_;
  ContentItemPtr centerItem_;
  int refreshCount_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_WALL_LAYER_H_
