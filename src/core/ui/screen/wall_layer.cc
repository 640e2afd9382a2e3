// The wall's grid, preferences and frame, its selection and its side of the
// content layer's transitions.
//
// The selection lives in the feed controller: the wall asks it to select or
// clear and shows what it reports through ShowItem.
//
// Invariants: rows are 1 to kMaxRows once laid out; the ad margin is within
// [0, kMaxAdMargin]; the camera is given the grid's extent by every layout
// of the cells.
#include "core/ui/screen/wall_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/fade_layer.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_cell.h"

namespace tesselo {

namespace {

// Layout multiplies this by the row count and LayoutCells takes the gap off again: 3 rows make 600
// units, and each cell is 600 / 3 - 32 = 168 units high.
constexpr float kRowHeightUnits = 200.0f;
constexpr float kSelectedZoom = 0.33f;
constexpr double kSettleSeconds = 0.1;

void SetSystemProperty(const char16* name, int value) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, IntToString16(value), PropertyGroup::kChangeInternal);
  }
}

// floor(a / b) as an int, 0 when the quotient is not a finite int.
int FloorQuotient(float a, float b) {
  // A zero divisor gives infinity or NaN, which the finite test catches. The limits of 1e9 keep
  // the cast within int, where a larger float would be undefined behaviour. 168 / 0.67 is about
  // 250.7 and gives 250.
  const float q = std::floor(a / b);
  if (!std::isfinite(q) || q > 1e9f || q < -1e9f) return 0;
  return static_cast<int>(q);
}

}  // namespace

WallLayer::WallLayer(UIController* controller, ContentLayer* owner)
    : ContentDisplayLayer(owner),
      uiController_(controller),
      missingImagePart_("icon.notfound"),
      focus_(controller->GetFocusMgr(), this),
      fadeLayer_(std::make_unique<FadeLayer>(controller)),
      input_(this),
      thumbnails_(this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReadPreferences();
  // Paired with RemoveListener in the destructor; the listener list would otherwise keep a pointer
  // to a destroyed wall.
  Preferences::Instance()->AddListener(this);
  fadeLayer_->set_color(TSColor{0.0f, 0.0f, 0.0f, 1.0f});
  Transform3D behind = Transform3D::Identity;
  behind.Translate(0.0f, 0.0f, -1.0f);
  fadeLayer_->set_override_matrix(behind);
  AddChild(fadeLayer_.get());
  raisedLayers_.reserve(2048);
}

// The cells are cleared by hand, after the pointers to them, while the members are still alive.
// Left to member destruction, the input handler, the scheduler and the active list would go first,
// since they are declared after the cells, and a cell calling back into the wall as it goes would
// meet destroyed parts.
WallLayer::~WallLayer() {
  if (adRequest_ != nullptr) adRequest_->Destroy();
  adRequest_ = nullptr;
  Preferences::Instance()->RemoveListener(this);
  thumbnails_.StopAll();
  selectedCell_ = nullptr;
  input_.ForgetHover();
  active_.clear();
  cellsByItem_.clear();
  cells_.clear();
}

void WallLayer::SetRows(int rows) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  layoutRows_ = std::clamp(rows, 0, kMaxRows);
}

void WallLayer::ResetSettings() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  layoutRows_ = 0;
  ReadPreferences();
}

void WallLayer::ReadPreferences() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ReadPreference(kZoomKey);
  ReadPreference(kTiltKey);
  ReadPreference(kViscosityKey);
}

void WallLayer::ReadPreference(const char16* key) {
  // A value that is missing or does not parse gives the default.
  Preferences* preferences = Preferences::Instance();
  // The keys are compared as pointers, not as text, so callers must pass the class's own
  // constants. That is why OnPreferenceChanged matches the changed key by text and then passes on
  // its own name for it.
  if (key == kZoomKey) {
    bool enabled = true;
    preferences->GetBool(key, &enabled);
    camera_.set_zoom_enabled(enabled);
  } else if (key == kTiltKey) {
    float tilt = kDefaultTilt;
    // The default is assigned again on failure, so the result does not depend on what a failed
    // parse leaves in the variable.
    if (!GetFloatPreference(preferences, key, &tilt)) tilt = kDefaultTilt;
    camera_.set_max_tilt(tilt);
  } else if (key == kViscosityKey) {
    float viscosity = 1.0f;
    if (!GetFloatPreference(preferences, key, &viscosity)) viscosity = 1.0f;
    camera_.set_viscosity(viscosity);
  }
}

int WallLayer::GetRows() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int rows = 0;
  if (GetIntPreference(Preferences::Instance(), kRowsKey, &rows) && rows > 0) {
    return std::min(rows, kMaxRows);
  }
  if (uiController_->GetWindow() == nullptr) return 3;
  return GetWindowPixelSize().h >= 800.0f ? 3 : 2;
}

void WallLayer::OnPreferenceChanged(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (EqualsIgnoreCase(key, kRowsKey)) {
    // A row count set through SetRows outranks the preference. The cells keep their places until
    // LayoutCells runs again.
    if (layoutRows_ == 0) rows_ = GetRows();
    return;
  }
  for (const char16* name : {kZoomKey, kTiltKey, kViscosityKey}) {
    if (EqualsIgnoreCase(key, name)) ReadPreference(name);
  }
}

TSSize WallLayer::GetWindowPixelSize() const {
  Window* window = uiController_->GetWindow();
  return window != nullptr ? window->GetViewport().size : TSSize{};
}

TSRect WallLayer::GetHudWallRect(bool use_layout_rect) const {
  MainLayer* main = uiController_->GetMainLayer();
  // Without a main layer the area is empty, so callers must test its size before dividing by it,
  // as Layout does.
  if (main == nullptr) return TSRect{};
  // The HUD lays out after the content; its area must follow the window now.
  main->hud().LayoutIfNeeded();
  return main->hud().GetWallRect(use_layout_rect);
}

int WallLayer::GetAdMargin() const {
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  if (config == nullptr) return 0;
  return std::clamp(config->ad_placement().ad_column_margin_pixels(), 0, kMaxAdMargin);
}

void WallLayer::DidMoveToWindow(Window*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  backdrop_.OnJoinedWindow();
}

void WallLayer::WillMoveToWindow(Window*) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  backdrop_.OnLeavingWindow();
}

void WallLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WallBackdrop::View view;
  view.tilt = camera_.tilt();
  view.scroll = camera_.scroll();
  view.scrollTarget = camera_.scroll_target();
  view.pixelsPerUnit = camera_.pixels_per_unit();
  backdrop_.DrawBeforeCells(window, view, fadeLayer_.get());
}

void WallLayer::DrawAfterChildren(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  backdrop_.DrawAfterCells(window);
}

void WallLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  if (window == nullptr) return;
  const TSSize pixels = window->GetViewport().size;
  // A window this small hides the wall and drops the selection before any row or zoom is computed.
  // The camera's stored window size is left alone, so coming back to the earlier size does not by
  // itself lay the cells out again.
  if (pixels.h < 100.0f || pixels.w < 100.0f) {
    SetHidden(true);
    if (FeedController* feeds = uiController_->GetFeedController()) feeds->ClearSelection();
    return;
  }
  SetHidden(false);

  if (layoutRows_ == 0)
    rows_ = GetRows();
  else
    rows_ = layoutRows_;
  // Zero here means that no layout has set the height yet, which forces the reset below.
  const float previous_units = wallHeightUnits_;
  wallHeightUnits_ = static_cast<float>(rows_) * kRowHeightUnits;

  const TSRect free = GetHudWallRect(false);
  // The camera distance that shows the whole wall. 3 rows start from 3 * 0.19 + 0.1 = 0.67; if the
  // HUD leaves 600 pixels, 600 / 600 * 1.1 = 1.1 wins, and the 600 units then cover about 545
  // pixels, a little less than the free height. The test for at least 1 pixel avoids dividing by
  // an empty area.
  float candidate = static_cast<float>(rows_) * 0.19f + 0.1f;
  if (free.size.h >= 1.0f) candidate = std::max(candidate, wallHeightUnits_ / free.size.h * 1.1f);
  // SetBaseZoom must stay on the left of the ||: it has to run at every layout, and the short
  // circuit would skip it on the first one.
  const bool reset = camera_.SetBaseZoom(candidate) || previous_units == 0.0f;
  if (reset) {
    camera_.SetScrollY(wallHeightUnits_ * 0.5f);
    camera_.set_zoom_target(selectedCell_ != nullptr ? kSelectedZoom : camera_.base_zoom());
  }

  // The order matters. LayoutCells sets the cell positions and the grid's extent, UpdateView
  // derives the targets from them, and ArriveAtTarget then uses those targets. Storing the window
  // size last marks this size as done, so a layout with the same size and no reset skips the
  // block.
  if (!(pixels == camera_.window_size()) || reset) {
    camera_.SetView(window->GetState().devicePixelRatio, pixels.w);
    LayoutCells();
    UpdateView(false);
    camera_.ArriveAtTarget();
    camera_.set_window_size(pixels);
  }
  camera_.EndSlideIn();

  // Sizes are published in layout pixels, which are wall units divided by the layout scale. With 3
  // rows a cell is 224 by 168 units, so the selected size at a scale of about 0.2 is about 1120 by
  // 840.
  if (layoutScale_ > 0.0f) {
    SetSystemProperty(u"sys.wall-thumbnail-width", FloorQuotient(cellSize_.w, layoutScale_));
    SetSystemProperty(u"sys.wall-thumbnail-height", FloorQuotient(cellSize_.h, layoutScale_));
  }
  SetSystemProperty(u"sys.wall-selected-width", FloorQuotient(cellSize_.w, kSelectedLayoutScale));
  SetSystemProperty(u"sys.wall-selected-height", FloorQuotient(cellSize_.h, kSelectedLayoutScale));
}

void WallLayer::LayoutCells() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // With no height, rows or cells nothing is touched, so the camera keeps the extent of the last
  // layout.
  if (wallHeightUnits_ < FLT_EPSILON || rows_ <= 0 || cells_.empty()) return;
  const float h = std::round(wallHeightUnits_ / static_cast<float>(rows_) - kCellGap);
  const float w = std::round(h * 1.3333f);
  cellSize_ = TSSize{w, h};
  const float base_zoom = camera_.base_zoom();
  // Keeps a cell's layout at least 200 pixels high. A height of 168 at base zoom 0.67 gives about
  // 251, so the zoom itself is the scale; at base zoom 1.0 it would give 168, so the scale becomes
  // 168 * 0.005 = 0.84 and the layout is 200 high.
  layoutScale_ = h / base_zoom >= 200.0f ? base_zoom : h * 0.005f;

  // Floored division keeps the first row within [0, rows) for any index.
  int column = 0;
  int r = 0;
  float x = 0.0f;
  float y = 0.0f;
  float origin = 0.0f;
  if (firstIndex_ != 0) {
    // C++ division rounds toward zero, so a negative index with a remainder needs one column less.
    // For index -4 and 3 rows, -4 / 3 is -1 and becomes -2, and the row is -4 + 6 = 2. With cells
    // of 224 by 168 the first cell then starts at x -512, y 400.
    column = firstIndex_ / rows_;
    if (firstIndex_ % rows_ != 0 && firstIndex_ < 0) --column;
    r = firstIndex_ - column * rows_;
    origin = (kCellGap + w) * static_cast<float>(column);
    x = origin;
    y = (kCellGap + h) * static_cast<float>(r);
  }
  // The loop counts a column when it meets row 0. A first column that starts further down has no
  // row 0 here, so it is counted in advance.
  int columns = r != 0 ? 1 : 0;
  const float margin = static_cast<float>(GetAdMargin());
  float extra_width = 0.0f;
  bool column_ad = false;
  for (const std::unique_ptr<WallCell>& cell : cells_) {
    if (r == 0) {
      ++columns;
      // Kind 1 is the kind whose link OpenSelected follows. The cell in row 0 decides for its
      // whole column, and two ad columns side by side get one margin between them, not two.
      const bool is_ad = cell->item() != nullptr && cell->item()->kind_ == 1;
      // A margin goes before an ad column and before the column after it.
      if (is_ad || column_ad) {
        x += margin;
        extra_width += margin;
      }
      column_ad = is_ad;
    }
    // A cell's position is its centre; flooring the halves keeps the offset from the cell's corner
    // in whole units.
    cell->SetPosition(TSPoint{x + std::floor(w * 0.5f), y + std::floor(h * 0.5f)});
    // Rows and columns are counted from 1 here, the columns from the first one laid out, whatever
    // its index. The last argument marks the bottom row.
    cell->SetGridPosition(r + 1, columns, r == rows_ - 1);
    cell->UpdateLayout();
    ++r;
    if (r == rows_) {
      x += kCellGap + w;
      r = 0;
      y = 0.0f;
    } else {
      y += kCellGap + h;
    }
  }
  // Each column brings its own gap, so the last gap is taken off: 2 columns of 224 without ads are
  // 2 * 256 - 32 = 480 wide.
  camera_.SetWallExtent(origin,
                        static_cast<float>(columns) * (kCellGap + w) + extra_width - kCellGap);
  wallHeight_ = static_cast<float>(rows_) * (kCellGap + h) - kCellGap;

  Window* window = GetWindow();
  // While the wall is the window's active layer, a drag may hold the target past an end, so the
  // new extent does not pull it back. Otherwise the target is brought within the new ends at once.
  const bool dragging = window != nullptr && window->GetState().active == this;
  if (!dragging) camera_.set_scroll_target_x(RubberBand(false, camera_.scroll_target().x));
}

TSRect WallLayer::GetCellFrame(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSSize size = cell->GetBounds().size;
  if (VsLayoutLayer* layer = cell->layout_layer()) size = layer->GetSize();
  // The factor 1.4 is the same 1.0 + 0.4 that kSelectedLayoutScale divides by. A selected cell of
  // 224 by 168 has a frame of 313.6 by 235.2, still around the same centre.
  if (cell == selectedCell_) {
    size.w *= 1.4f;
    size.h *= 1.4f;
  }
  const TSPoint p = cell->GetPosition();
  return TSRect{{p.x - size.w * 0.5f, p.y - size.h * 0.5f}, size};
}

float WallLayer::GetCellLayoutScale(bool selected) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return selected ? kSelectedLayoutScale : layoutScale_;
}

float WallLayer::RubberBand(bool overshoot, float x) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selectedCell_ != nullptr) return x;
  return camera_.RubberBand(overshoot, x);
}

float WallLayer::ClampZoom(float z) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selectedCell_ == nullptr) return camera_.ClampZoom(z, nullptr);
  const TSRect frame = GetCellFrame(selectedCell_);
  return camera_.ClampZoom(z, &frame);
}

void WallLayer::UpdateView(bool /*animate*/) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float half_units = wallHeightUnits_ * 0.5f;
  // Without a selection only the height is aimed, at the middle of the rows; the sideways target
  // stays where scrolling left it.
  if (selectedCell_ == nullptr) {
    camera_.set_scroll_target_y(half_units);
    return;
  }
  const TSSize pixels = GetWindowPixelSize();
  TSRect free_area = GetHudWallRect(true);
  // Moves the free area's origin from the window's corner to its centre: in a window 1280 pixels
  // wide, an area starting at x 0 now starts at -640.
  free_area.origin.x -= pixels.w * 0.5f;
  free_area.origin.y -= pixels.h * 0.5f;
  camera_.AimAtCell(selectedCell_->GetPosition().x, GetCellFrame(selectedCell_), half_units,
                    free_area);
}

void WallLayer::ConfigureCellLayout(VsLayoutLayer* layer, int state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A scale of zero would divide by zero below.
  if (layer == nullptr || layoutScale_ <= 0.0f) return;
  TSSize size;
  float scale = layoutScale_;
  switch (state) {
    case 1:
    case 2:
    case 3:
    case 5:
      // Layout size times scale gives wall units, so the layer covers its cell: 224 by 168 at
      // scale 0.67 is laid out at about 334 by 251.
      size = TSSize{cellSize_.w / layoutScale_, cellSize_.h / layoutScale_};
      break;
    case 4: {
      scale = kSelectedLayoutScale;
      // The cell's shape is first fitted to the HUD's layout area, then divided by the selected
      // scale, so this size depends on the HUD as well as on the grid.
      const TSSize fitted = ScaleToFit(cellSize_, GetHudWallRect(true).size, false, 1.0f);
      size = TSSize{fitted.w / kSelectedLayoutScale, fitted.h / kSelectedLayoutScale};
      break;
    }
    case 6:
      size = GetWindowPixelSize();
      break;
    default:
      return;
  }
  layer->SetLayoutSize(size);
  layer->SetScale(scale);
  layer->SetActive(true);
  layer->SetDisplayState(state);
}

void WallLayer::ApplyTransform(Transform3D& m) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  camera_.ApplyTransform(m);
}

void WallLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (window == nullptr) return;
  // The camera moves first, so that visibility and hover are worked out for the view of this frame
  // and not the last one.
  camera_.Animate(window->GetState().dt);

  // Second half of BeginTransitionOut, which froze the layer: it is released once the wall stands
  // nearly level. OnSelectedLayoutChanged does the same when the layout becomes ready with the
  // tilt already at 0.
  if (interactive_ && std::fabs(camera_.tilt()) < 0.05f && selectedCell_ != nullptr) {
    if (VsLayoutLayer* layer = selectedCell_->layout_layer()) layer->SetFrozen(false);
  }

  UpdateVisibility(window);
  input_.UpdateHover(window);

  // Asks for another frame while the camera reports motion, which keeps the animation running
  // without input.
  if (camera_.MeasureMotion()) window->SetNeedsRedraw();
}

void WallLayer::RefreshView() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ++refreshCount_;
  UpdateView(false);
}

VsLayoutLayer* WallLayer::GetTransitionLayer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return selectedCell_ != nullptr ? selectedCell_->layout_layer() : nullptr;
}

void WallLayer::PrepareTransitionLayer(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ConfigureCellLayout(layer, 4);
}

void WallLayer::OnSelectedLayoutChanged(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VsLayoutLayer* layer = cell->layout_layer();
  if (layer == nullptr) return;
  switch (layer->phase()) {
    case VsLayoutLayer::kPhaseLoadingMedia:
      contentLayer_->OnItemLayoutsKnown(layer);
      break;
    case VsLayoutLayer::kPhaseReady:
      if (interactive_ && camera_.tilt() == 0.0f) layer->SetFrozen(false);
      break;
    case VsLayoutLayer::kPhaseShowing:
      if (!interactive_) {
        // No transition is waiting, so the view is just aimed again, as the shown layout may have
        // another size than the one aimed at before.
        UpdateView(true);
      } else {
        // Cleared before the call, so that a further notice of this phase does not continue the
        // same switch twice.
        interactive_ = false;
        contentLayer_->ContinueTransition(this);
      }
      break;
    default:
      break;
  }
}

void WallLayer::AddArmedCell(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A cell is listed once, however often it is armed, and so hears each change once.
  if (std::find(armedCells_.begin(), armedCells_.end(), cell) != armedCells_.end()) return;
  if (!listensToMode_) {
    // Without a manager the cell is still listed, and the connection is tried again when the next
    // cell arms.
    if (InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr()) {
      mgr->changed.connect(this, &WallLayer::OnInteractiveModeChanged);
      listensToMode_ = true;
    }
  }
  armedCells_.push_back(cell);
}

void WallLayer::RemoveArmedCell(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  armedCells_.erase(std::remove(armedCells_.begin(), armedCells_.end(), cell), armedCells_.end());
}

void WallLayer::OnInteractiveModeChanged(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A cell may disarm, or go, while the others hear of the change.
  const std::vector<WallCell*> cells = armedCells_;
  for (WallCell* cell : cells) {
    // The copy may hold cells that are gone by now, so each pointer is looked up in the live list
    // before it is used. Cells armed during the loop do not hear of this change.
    if (std::find(armedCells_.begin(), armedCells_.end(), cell) != armedCells_.end()) {
      cell->OnInteractiveModeChanged(on);
    }
  }
}

// ---- Input ----

bool WallLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return input_.OnMouseDown(event);
}

void WallLayer::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  input_.OnMouseDrag(event);
}

void WallLayer::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  input_.OnMouseUp(event);
}

void WallLayer::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  input_.OnMouseEnter();
}

bool WallLayer::OnScrollWheel(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return input_.OnScrollWheel(event);
}

bool WallLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return input_.OnKeyDown(event);
}

void WallLayer::ScrollBy(float delta) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  input_.ScrollBy(delta);
}

// ---- Selection ----

void WallLayer::SelectCell(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds != nullptr && cell->item() != nullptr) feeds->SetSelectedItem(cell->item());
}

void WallLayer::MoveSelection(int delta) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  if (feeds == nullptr) return;
  if (selectedCell_ != nullptr) {
    // Added in 64 bits, so a large delta cannot overflow. A step past either end does nothing and
    // does not wrap: with 10 cells, 9 + 1 is refused.
    const int64_t target = int64_t{selectedCell_->index()} + delta;
    if (target < 0 || target >= static_cast<int64_t>(cells_.size())) return;
    feeds->SetSelectedItem(cells_[static_cast<size_t>(target)]->item());
    return;
  }
  // With nothing selected the delta is ignored, and the first step selects the centre cell.
  if (firstVisible_ < endVisible_) {
    if (WallCell* center = GetCenterCell()) feeds->SetSelectedItem(center->item());
  }
}

WallCell* WallLayer::GetCenterCell() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (cells_.empty()) return nullptr;
  if (selectedCell_ != nullptr) return selectedCell_;
  // At the wall's left end the selection starts from the first cell, not from the middle of the
  // window.
  if (firstVisible_ == firstIndex_) return cells_.front().get();
  if (firstVisible_ >= endVisible_ || rows_ <= 0) return nullptr;
  // Takes the middle of the visible range as a list position, then the second row of its column.
  // With 3 rows, first index 0 and cells 3 to 11 visible, m is (12 + 3 - 1) / 2 = 7 and the result
  // is 7 + 1 - 1 = 7; m of 6 or 8 gives 7 too. The clamp covers a last column that has no second
  // row.
  const int64_t m = (int64_t{endVisible_} + firstVisible_ - 1) / 2 - firstIndex_;
  const int64_t at =
      std::clamp<int64_t>(m + 1 - m % rows_, 0, static_cast<int64_t>(cells_.size()) - 1);
  return cells_[static_cast<size_t>(at)].get();
}

ContentItemPtr WallLayer::GetCenterItem() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WallCell* cell = GetCenterCell();
  return cell != nullptr ? cell->item() : nullptr;
}

void WallLayer::ShowItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // When no cell shows the item, the null result clears the selection.
  SetSelectedCell(GetCellForItem(item));
}

void WallLayer::OpenSelected() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selectedCell_ == nullptr) return;
  const ContentItemPtr item = selectedCell_->item();
  if (item != nullptr && item->kind_ == 1) {
    FollowAdLink(item);
  } else {
    uiController_->ShowDetail();
  }
}

void WallLayer::OpenSelectedOnDoubleClick() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (StatsLog* log = GetStatsLog()) {
    // Set before OpenSelected, so that the mode is in place when the view changes.
    log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
  }
  OpenSelected();
}

void WallLayer::FollowAdLink(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SharedStatsLog::Get()->RecordFeatureUse(
      UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
  if (StatsLog* log = GetStatsLog()) {
    log->LogItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink);
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseAttribution);
  }
  // OpenUrl refuses what an ad may not open (scripts, files, script feeds).
  uiController_->OpenUrl(item->link_, string16(), false, 0);
}

void WallLayer::SetSelectedCell(WallCell* cell) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Repeated reports of the same selection end here, so they log nothing and do not aim the camera
  // again.
  if (cell == selectedCell_) return;
  if (WallCell* old = selectedCell_) {
    LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectWall);
    // Deselected first, so that the state change sees no selection.
    selectedCell_ = nullptr;
    old->SetState(old->thumbnail() != nullptr ? WallCell::kStateThumbnail
                                              : WallCell::kStatePlaceholder);
    VsLayoutLayer* layer = old->layout_layer();
    // The state is read again after SetState, and a hidden cell logs no thumbnail. The tracker
    // flag is cleared before the reload, so that the images count as not yet loaded for the new
    // showing.
    if (layer != nullptr && old->state() >= WallCell::kStateThumbnail && !old->IsHidden()) {
      LogItem(old, UserActivityLog_ItemEvent_ItemEventType_kItemShowThumbnail);
      layer->clear_tracker_images_loaded();
      layer->ReloadImages();
    }
  }
  selectedCell_ = cell;
  if (cell != nullptr) {
    // The selected cell must be visited by the per-frame passes even when it lies outside the
    // visible band.
    MarkActive(cell);
    LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemHideThumbnail);
    LogItem(cell, UserActivityLog_ItemEvent_ItemEventType_kItemShowSelectedWall);
    // Starts the settle timer, 0.1 seconds after this frame. A transition sets the time back to 0.
    settleTime_ = Window::GetFrameTime() + kSettleSeconds;
    input_.UpdateCursor();
    camera_.set_zoom_target(kSelectedZoom);
    UpdateView(true);
  } else {
    camera_.set_zoom_target(camera_.base_zoom());
    UpdateView(true);
    // While a cell was selected the target could lie past the wall's ends. RubberBand limits it
    // again now because selectedCell_ is already null; run earlier, it would return x unchanged.
    camera_.set_scroll_target_x(RubberBand(false, camera_.scroll_target().x));
    input_.ResetWheel();
  }
}

// ---- Transitions ----

void WallLayer::BeginTransitionOut() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  VsLayoutLayer* layer = selectedCell_ != nullptr ? selectedCell_->layout_layer() : nullptr;
  // Without a layout to carry, or with one that failed, no notice would ever
  // continue the switch.
  if (layer == nullptr || layer->phase() == VsLayoutLayer::kPhaseFailed) {
    contentLayer_->ContinueTransition(this);
    return;
  }
  // From here the switch goes on through notices: the layer stays frozen until the wall is level,
  // and its showing phase then makes OnSelectedLayoutChanged continue the transition.
  settleTime_ = 0.0;
  interactive_ = true;
  layer->SetFrozen(true);
}

void WallLayer::CancelTransitionOut() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A showing notice that still arrives after this aims the view again and no longer continues the
  // switch.
  interactive_ = false;
  if (selectedCell_ == nullptr) return;
  if (VsLayoutLayer* layer = selectedCell_->layout_layer()) {
    ConfigureCellLayout(layer, WallCell::kStateSelected);
    layer->SetFrozen(false);
  }
}

void WallLayer::TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (selectedCell_ != nullptr) {
    LogItem(selectedCell_, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectWall);
    if (VsLayoutLayer* own = selectedCell_->layout_layer()) {
      // The rectangle is read while the layer still sits in the cell, as detaching takes it out of
      // the wall's transform.
      frame = own->GetWindowRect();
      VsLayoutLayer* taken = selectedCell_->DetachLayoutLayer();
      // The caller's earlier layer is replaced and so deleted, unless it is the very one just
      // detached. The caller owns the result; without a selected layout, both arguments stay as
      // they were.
      if (layer != taken) delete layer;
      layer = taken;
    }
  }
  input_.ForgetHover();
}

void WallLayer::PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FeedController* feeds = uiController_->GetFeedController();
  // The item comes from the feed controller because the wall's own selection may lag behind it
  // here.
  WallCell* cell = feeds != nullptr ? GetCellForItem(feeds->GetSelectedItem()) : nullptr;
  if (cell == nullptr) return;
  // The cell's position and the layout scale must be current before the camera is aimed at it.
  LayoutIfNeeded();
  camera_.set_zoom_target(kSelectedZoom);
  MarkActive(cell);
  cell->SetState(WallCell::kStateSelected);
  settleTime_ = 0.0;
  if (layer != nullptr) {
    // The cell gives up its own layout first, so that GetCellFrame uses the bounds set next. The
    // caller's layer lends its size and frame style and stays with the caller.
    cell->AdoptLayoutLayer(nullptr);
    cell->SetBounds(TSRect{{0.0f, 0.0f}, layer->GetSize()});
    cell->set_frame_style(layer->window_frame_style());
  }
  cell->ResetHighlight();
  UpdateView(false);
  // The camera jumps before the frame is read, so the caller gets the cell's final place in the
  // window and not a point on the way.
  camera_.JumpToTargets();
  frame = cell->GetWindowRect();
}

void WallLayer::AdoptTransitionLayer(VsLayoutLayer*& layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The layer goes to a cell showing its own item. The selected cell may be
  // stale here: the wall hears of selections made elsewhere only after the
  // switch.
  WallCell* cell = nullptr;
  if (layer != nullptr) {
    cell = selectedCell_ != nullptr && selectedCell_->item() == layer->item()
               ? selectedCell_
               : GetCellForItem(layer->item());
  }
  if (cell != nullptr) {
    VsLayoutLayer* taken = layer;
    // Cleared before the cell takes the layer, which tells the caller that ownership has moved.
    // When no cell shows the item, the pointer is left set and the layer stays with the caller.
    layer = nullptr;
    cell->AdoptLayoutLayer(taken);
    MarkActive(cell);
  }
  InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr();
  fadeLayer_->set_active(mgr != nullptr && mgr->IsInteractive());
}

}  // namespace tesselo
