// The wall's grid and camera.
//
// The camera eases towards its targets each frame (zoom in log space, scroll,
// nudge and tilt linearly) and asks for a redraw only while the sum of the
// remaining motion exceeds 0.001, so an idle wall costs no frames.
//
// Invariants: rows are 1 to kMaxRows once laid out; the zoom target lies in
// [kMinZoom, 6 x base zoom] after ClampZoom; the ad margin is within
// [0, kMaxAdMargin]; camera values stay finite whatever the preferences say.
#include "core/ui/screen/wall_layer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/string_utils.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/image_size.h"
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

constexpr float kRowHeightUnits = 200.0f;
constexpr float kMinApproachStep = 0.0001f;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Tilt per wall unit the camera still has to travel.
constexpr float kTiltPerUnit = 0.0008726647f;

void SetSystemProperty(const char16* name, int value) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, IntToString16(value), PropertyGroup::kChangeInternal);
  }
}

// floor(a / b) as an int, 0 when the quotient is not a finite int.
int FloorQuotient(float a, float b) {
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
      fadeLayer_(std::make_unique<FadeLayer>(controller)) {
  ReadPreferences();
  Preferences::Instance()->AddListener(this);
  fadeLayer_->set_color(TSColor{0.0f, 0.0f, 0.0f, 1.0f});
  Transform3D behind = Transform3D::Identity;
  behind.Translate(0.0f, 0.0f, -1.0f);
  fadeLayer_->set_override_matrix(behind);
  AddChild(fadeLayer_.get());
  for (LoaderSlot& slot : slots_) {
    slot.loader = std::make_unique<ImageLoader>();
    slot.loader->SignalDone.connect(this, &WallLayer::OnThumbnailLoaded);
  }
  raisedLayers_.reserve(2048);
}

WallLayer::~WallLayer() {
  if (adRequest_ != nullptr) adRequest_->Destroy();
  adRequest_ = nullptr;
  Preferences::Instance()->RemoveListener(this);
  for (LoaderSlot& slot : slots_) {
    slot.cell = nullptr;
    slot.loader.reset();
  }
  selectedCell_ = nullptr;
  hoveredCell_ = nullptr;
  active_.clear();
  cellsByItem_.clear();
  cells_.clear();
}

void WallLayer::SetRows(int rows) { layoutRows_ = std::clamp(rows, 0, kMaxRows); }

void WallLayer::ResetSettings() {
  layoutRows_ = 0;
  ReadPreferences();
}

void WallLayer::ReadPreferences() {
  ReadPreference(kZoomKey);
  ReadPreference(kTiltKey);
  ReadPreference(kViscosityKey);
}

void WallLayer::ReadPreference(const char16* key) {
  // A value that is missing or does not parse gives the default.
  Preferences* preferences = Preferences::Instance();
  if (key == kZoomKey) {
    zoomEnabled_ = true;
    preferences->GetBool(key, &zoomEnabled_);
  } else if (key == kTiltKey) {
    maxTilt_ = kDefaultTilt;
    if (!GetFloatPreference(preferences, key, &maxTilt_)) maxTilt_ = kDefaultTilt;
  } else if (key == kViscosityKey) {
    viscosity_ = 1.0f;
    if (!GetFloatPreference(preferences, key, &viscosity_)) viscosity_ = 1.0f;
  }
}

int WallLayer::GetRows() const {
  int rows = 0;
  if (GetIntPreference(Preferences::Instance(), kRowsKey, &rows) && rows > 0) {
    return std::min(rows, kMaxRows);
  }
  if (uiController_->GetWindow() == nullptr) return 3;
  return GetWindowPixelSize().h >= 800.0f ? 3 : 2;
}

void WallLayer::OnPreferenceChanged(const string16& key) {
  if (EqualsIgnoreCase(key, kRowsKey)) {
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
  if (main == nullptr) return TSRect{};
  // The HUD lays out after the content; its area must follow the window now.
  main->hud_.LayoutIfNeeded();
  return main->hud_.GetWallRect(use_layout_rect);
}

int WallLayer::GetAdMargin() const {
  FargroveFeedConfig* config = uiController_->GetFeedConfig();
  if (config == nullptr) return 0;
  return std::clamp(config->ad_placement().ad_column_margin_pixels(), 0, kMaxAdMargin);
}

void WallLayer::DidMoveToWindow(Window*) { backdrop_.OnJoinedWindow(); }

void WallLayer::WillMoveToWindow(Window*) { backdrop_.OnLeavingWindow(); }

void WallLayer::Draw(Window* window) {
  WallBackdrop::View view;
  view.tilt = tilt_;
  view.scroll = scroll_;
  view.scrollTarget = scrollTarget_;
  view.pixelsPerUnit = pixelsPerUnit_;
  backdrop_.DrawBeforeCells(window, view, fadeLayer_.get());
}

void WallLayer::DrawAfterChildren(Window* window) { backdrop_.DrawAfterCells(window); }

void WallLayer::Layout() {
  Window* window = GetWindow();
  if (window == nullptr) return;
  const TSSize pixels = window->GetViewport().size;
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
  const float previous_units = wallHeightUnits_;
  wallHeightUnits_ = static_cast<float>(rows_) * kRowHeightUnits;

  const TSRect free = GetHudWallRect(false);
  float candidate = static_cast<float>(rows_) * 0.19f + 0.1f;
  if (free.size.h >= 1.0f) candidate = std::max(candidate, wallHeightUnits_ / free.size.h * 1.1f);
  bool reset = false;
  if (std::fabs(candidate - baseZoom_) > 0.00001f) {
    baseZoom_ = candidate;
    maxZoom_ = 6.0f * baseZoom_;
    reset = true;
  } else {
    maxZoom_ = 6.0f * baseZoom_;
    reset = previous_units == 0.0f;
  }
  if (reset) {
    scroll_.y = scrollTarget_.y = wallHeightUnits_ * 0.5f;
    zoomTarget_ = selectedCell_ != nullptr ? 0.33f : baseZoom_;
  }

  if (!(pixels == windowSize_) || reset) {
    pixelsPerUnit_ = window->GetState().devicePixelRatio;
    viewWidth_ = pixels.w;
    LayoutCells();
    UpdateView(false);
    scroll_ = scrollTarget_;
    scroll_.x -= slideIn_;
    windowSize_ = pixels;
  }
  slideIn_ = 0.0f;

  if (layoutScale_ > 0.0f) {
    SetSystemProperty(u"sys.wall-thumbnail-width", FloorQuotient(cellSize_.w, layoutScale_));
    SetSystemProperty(u"sys.wall-thumbnail-height", FloorQuotient(cellSize_.h, layoutScale_));
  }
  SetSystemProperty(u"sys.wall-selected-width", FloorQuotient(cellSize_.w, kSelectedLayoutScale));
  SetSystemProperty(u"sys.wall-selected-height", FloorQuotient(cellSize_.h, kSelectedLayoutScale));
}

void WallLayer::LayoutCells() {
  if (wallHeightUnits_ < FLT_EPSILON || rows_ <= 0 || cells_.empty()) return;
  const float h = std::round(wallHeightUnits_ / static_cast<float>(rows_) - kCellGap);
  const float w = std::round(h * 1.3333f);
  cellSize_ = TSSize{w, h};
  layoutScale_ = h / baseZoom_ >= 200.0f ? baseZoom_ : h * 0.005f;

  // Floored division keeps the first row within [0, rows) for any index.
  int column = 0;
  int r = 0;
  float x = 0.0f;
  float y = 0.0f;
  wallOrigin_ = 0.0f;
  if (firstIndex_ != 0) {
    column = firstIndex_ / rows_;
    if (firstIndex_ % rows_ != 0 && firstIndex_ < 0) --column;
    r = firstIndex_ - column * rows_;
    wallOrigin_ = (kCellGap + w) * static_cast<float>(column);
    x = wallOrigin_;
    y = (kCellGap + h) * static_cast<float>(r);
  }
  int columns = r != 0 ? 1 : 0;
  const float margin = static_cast<float>(GetAdMargin());
  float extra_width = 0.0f;
  bool column_ad = false;
  for (const std::unique_ptr<WallCell>& cell : cells_) {
    if (r == 0) {
      ++columns;
      const bool is_ad = cell->item() != nullptr && cell->item()->kind_ == 1;
      // A margin goes before an ad column and before the column after it.
      if (is_ad || column_ad) {
        x += margin;
        extra_width += margin;
      }
      column_ad = is_ad;
    }
    cell->SetPosition(TSPoint{x + std::floor(w * 0.5f), y + std::floor(h * 0.5f)});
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
  wallWidth_ = static_cast<float>(columns) * (kCellGap + w) + extra_width - kCellGap;
  wallHeight_ = static_cast<float>(rows_) * (kCellGap + h) - kCellGap;

  Window* window = GetWindow();
  const bool dragging = window != nullptr && window->GetState().active == this;
  if (!dragging) scrollTarget_.x = RubberBand(false, scrollTarget_.x);
}

TSRect WallLayer::GetCellFrame(WallCell* cell) {
  TSSize size = cell->GetBounds().size;
  if (VsLayoutLayer* layer = cell->layout_layer()) size = layer->GetSize();
  if (cell == selectedCell_) {
    size.w *= 1.4f;
    size.h *= 1.4f;
  }
  const TSPoint p = cell->GetPosition();
  return TSRect{{p.x - size.w * 0.5f, p.y - size.h * 0.5f}, size};
}

float WallLayer::GetCellLayoutScale(bool selected) const {
  return selected ? kSelectedLayoutScale : layoutScale_;
}

float WallLayer::RubberBand(bool overshoot, float x) const {
  if (selectedCell_ != nullptr) return x;
  const float half = 0.5f * windowSize_.w;
  const float left = 0.5f * viewWidth_ + wallOrigin_ - half;
  const float span = std::max(1.0f, wallWidth_ - viewWidth_ + 2.0f * half);
  const float right = left + span;
  if (x < left) return overshoot ? left - std::pow(left - x, 0.75f) : left;
  if (x > right) return overshoot ? right + std::pow(x - right, 0.75f) : right;
  return x;
}

float WallLayer::ClampZoom(float z) {
  if (selectedCell_ != nullptr && freeArea_.size.w >= FLT_EPSILON &&
      freeArea_.size.h >= FLT_EPSILON) {
    const TSRect frame = GetCellFrame(selectedCell_);
    const float fit =
        std::max(frame.size.h / freeArea_.size.h, frame.size.w / freeArea_.size.w) + 0.05f;
    if (std::isfinite(fit)) z = std::max(z, fit);
  }
  if (!std::isfinite(z)) z = baseZoom_;
  return std::max(kMinZoom, std::min(z, maxZoom_));
}

void WallLayer::UpdateView(bool /*animate*/) {
  const float half_units = wallHeightUnits_ * 0.5f;
  if (selectedCell_ == nullptr) {
    scrollTarget_.y = half_units;
    return;
  }
  scrollTarget_.x = selectedCell_->GetPosition().x;
  const TSRect frame = GetCellFrame(selectedCell_);
  const float fx = frame.origin.x - scrollTarget_.x;
  const float fy = frame.origin.y - half_units;
  const TSSize pixels = GetWindowPixelSize();
  freeArea_ = GetHudWallRect(true);
  freeArea_.origin.x -= pixels.w * 0.5f;
  freeArea_.origin.y -= pixels.h * 0.5f;
  zoomTarget_ = ClampZoom(zoomTarget_);
  const float k = zoomTarget_ - 0.05f;

  const float top = k * freeArea_.origin.y;
  float dy = 0.0f;
  if (fy < top) {
    dy = fy - top;
  } else {
    const float bottom = top + k * freeArea_.size.h;
    dy = std::max(0.0f, fy + frame.size.h - bottom);
  }
  scrollTarget_.y = dy + half_units;

  const float left = k * freeArea_.origin.x;
  if (fx < left) {
    nudgeTarget_ = left - fx;
  } else {
    const float right = left + k * freeArea_.size.w;
    nudgeTarget_ = fx + frame.size.w > right ? right - (fx + frame.size.w) : 0.0f;
  }
}

void WallLayer::ConfigureCellLayout(VsLayoutLayer* layer, int state) {
  if (layer == nullptr || layoutScale_ <= 0.0f) return;
  TSSize size;
  float scale = layoutScale_;
  switch (state) {
    case 1:
    case 2:
    case 3:
    case 5:
      size = TSSize{cellSize_.w / layoutScale_, cellSize_.h / layoutScale_};
      break;
    case 4: {
      scale = kSelectedLayoutScale;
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
  m.Rotate(tilt_, 0.0f, 1.0f, 0.0f);
  if (pixelsPerUnit_ > 0.0f) m.Scale(1.0f / pixelsPerUnit_, 1.0f / pixelsPerUnit_, 1.0f);
  m.Translate(nudge_ - scroll_.x, -scroll_.y, -zoom_);
}

void WallLayer::Update(Window* window) {
  if (window == nullptr) return;
  const float dt = window->GetState().dt;
  const float a = std::min(1.0f, 2.0f * dt);
  const float b = std::min(1.0f, 2.5f * dt);
  const float c = std::min(1.0f, 1.5f * dt);

  if (zoom_ > 0.0f && zoomTarget_ > 0.0f) {
    float log_zoom = std::log(zoom_);
    ApproachValue(&log_zoom, a, std::log(zoomTarget_), kMinApproachStep);
    zoom_ = std::exp(log_zoom);
  } else {
    zoom_ = zoomTarget_;
  }
  ApproachValue(&scroll_.x, c, scrollTarget_.x, kMinApproachStep);
  ApproachValue(&scroll_.y, b, scrollTarget_.y, kMinApproachStep);
  ApproachValue(&nudge_, c, nudgeTarget_, kMinApproachStep);

  const float limit = std::min(std::fabs(maxTilt_), 180.0f) * kDegreesToRadians;
  const float tilt_target = std::clamp((scrollTarget_.x - scroll_.x) * kTiltPerUnit, -limit, limit);
  ApproachValue(&tilt_, c, tilt_target, kMinApproachStep);

  if (interactive_ && std::fabs(tilt_) < 0.05f && selectedCell_ != nullptr) {
    if (VsLayoutLayer* layer = selectedCell_->layout_layer()) layer->SetFrozen(false);
  }

  UpdateVisibility(window);
  UpdateHover(window);

  const float motion = 2.0f * std::fabs(tilt_) + std::fabs(scrollTarget_.x - scroll_.x) +
                       std::fabs(scrollTarget_.y - scroll_.y) + std::fabs(nudgeTarget_ - nudge_) +
                       std::fabs(zoom_ - zoomTarget_);
  cameraMoving_ = motion > 0.001f;
  if (cameraMoving_) window->SetNeedsRedraw();
}

void WallLayer::RefreshView() {
  ++refreshCount_;
  UpdateView(false);
}

VsLayoutLayer* WallLayer::GetTransitionLayer() {
  return selectedCell_ != nullptr ? selectedCell_->layout_layer() : nullptr;
}

void WallLayer::PrepareTransitionLayer(VsLayoutLayer* layer) { ConfigureCellLayout(layer, 4); }

void WallLayer::OnSelectedLayoutChanged(WallCell* cell) {
  VsLayoutLayer* layer = cell->layout_layer();
  if (layer == nullptr) return;
  switch (layer->phase()) {
    case VsLayoutLayer::kPhaseLoadingMedia:
      contentLayer_->OnItemLayoutsKnown(layer);
      break;
    case VsLayoutLayer::kPhaseReady:
      if (interactive_ && tilt_ == 0.0f) layer->SetFrozen(false);
      break;
    case VsLayoutLayer::kPhaseShowing:
      if (!interactive_) {
        UpdateView(true);
      } else {
        interactive_ = false;
        contentLayer_->ContinueTransition(this);
      }
      break;
    default:
      break;
  }
}

void WallLayer::AddArmedCell(WallCell* cell) {
  if (std::find(armedCells_.begin(), armedCells_.end(), cell) != armedCells_.end()) return;
  if (!listensToMode_) {
    if (InteractiveModeMgr* mgr = uiController_->GetInteractiveModeMgr()) {
      mgr->changed.connect(this, &WallLayer::OnInteractiveModeChanged);
      listensToMode_ = true;
    }
  }
  armedCells_.push_back(cell);
}

void WallLayer::RemoveArmedCell(WallCell* cell) {
  armedCells_.erase(std::remove(armedCells_.begin(), armedCells_.end(), cell), armedCells_.end());
}

void WallLayer::OnInteractiveModeChanged(bool on) {
  // A cell may disarm, or go, while the others hear of the change.
  const std::vector<WallCell*> cells = armedCells_;
  for (WallCell* cell : cells) {
    if (std::find(armedCells_.begin(), armedCells_.end(), cell) != armedCells_.end()) {
      cell->OnInteractiveModeChanged(on);
    }
  }
}

}  // namespace tesselo
