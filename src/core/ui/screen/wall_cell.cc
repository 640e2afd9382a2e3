// A wall cell.
//
// Display states: 0 nothing -> 1 placeholder (loading) -> 2 thumbnail <-> 3
// hovered; 2 or 3 -> 4 selected and back; any -> 0 when the wall unloads it.
// A layout that fails falls back by a fixed table (6 -> 4 -> 2 -> 1 -> 0).
//
// Invariants: the cell is a child of the wall exactly while it holds a
// layout layer, and has empty bounds without one; it listens to window
// events only while interactive mode is armed and it has a layout layer;
// arming happens only in state 4 with the selected layout fully loaded.
#include "core/ui/screen/wall_cell.h"

#include <cfloat>
#include <cmath>

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/window.h"
#include "core/ui/cell_frames.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/part_drawing.h"
#include "core/ui/progress_bars.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {

namespace {

constexpr float kMinApproachStep = 0.0001f;
constexpr float kIndicatorSeconds = 0.3f;
// Strips of the reflection: the window tints a texture with one colour, so
// the fade from the top edge's colour to the bottom's is drawn in steps.
constexpr int kReflectionStrips = 16;

// Made again when another atlas is installed.
const ProgressBarParts& BusyParts() {
  // The cache is allocated once and never deleted, so no destructor runs for it at exit.
  static auto* const parts =
      new CachedAtlasImage<ProgressBarParts>([] { return ProgressBarParts(); });
  return parts->Get();
}

const MiniProgressBarParts& MiniParts() {
  static auto* const parts =
      new CachedAtlasImage<MiniProgressBarParts>([] { return MiniProgressBarParts(); });
  return parts->Get();
}

// Stands in for the animated values of a cell that has no extras, so the accessors can return a
// reference without creating any.
const AnimatedValue<float>& IdleValue() {
  static const AnimatedValue<float> idle;
  return idle;
}

// Ended (once read) at 0.
bool AtRestAtZero(AnimatedValue<float>& value) {
  return value.GetCurrent() == 0.0f && !value.IsRunning();
}

}  // namespace

// OnLayoutPhaseChanged stores these names in the item's state property. Both thumbnail states
// share one name, and an unknown state gives an empty string rather than null.
const char16* WallCell::GetStateName(int state) {
  switch (state) {
    case kStatePlaceholder:
      return u"placeholder";
    case kStateThumbnail:
    case kStateThumbnail2:
      return u"thumbnail";
    case kStateThumbnailHover:
      return u"thumbnail-hover";
    case kStateSelected:
      return u"selected";
    case kStateFullScreen:
      return u"full-screen";
    default:
      return u"";
  }
}

int WallCell::GetFallbackState(int state) {
  static constexpr int kFallback[] = {0, 0, 1, 2, 2, 2, 4};
  // The table is indexed by state and must reach kStateFullScreen, so a new state needs an entry
  // here too. States 3, 4 and 5 all fall back to 2.
  if (state < 0 || state > kStateFullScreen) return kStateNone;
  return kFallback[state];
}

WallCell::WallCell(WallLayer* wall, const ContentItemPtr& item) : wall_(wall), item_(item) {
  SetAnchorPoint(TSPoint{0.5f, 0.5f});
  SetPixelSnap(false);
  // The cell starts almost transparent, and Update fades it in once its layout has a size. The
  // centred anchor lets the highlight scale grow the cell about its middle.
  SetOpacity(0.03f);
  SetHidden(true);
}

WallCell::~WallCell() {
  // StopListening finds the window through the tree, so it comes before RemoveFromParent. The
  // wall's armed list is cleared of this cell as well, or it would keep a dangling pointer.
  StopListening();
  if (extras_ != nullptr) {
    if (extras_->interactiveArmed) wall_->RemoveArmedCell(this);
    if (extras_->hasFocus) extras_->focus.DetachFromContainer();
  }
  layoutLayer_.reset();
  RemoveFromParent();
}

WallCell::Extras& WallCell::GetExtras() {
  if (extras_ == nullptr) extras_ = std::make_unique<Extras>(this);
  return *extras_;
}

// Frees the extras once nothing in them is in use. An indicator that rests at 1 or is still
// running keeps them, as do a thumbnail, focus or arming. References taken earlier from GetExtras
// or the accessors dangle after the reset.
void WallCell::DropIdleExtras() {
  if (extras_ == nullptr) return;
  Extras& extras = *extras_;
  if (extras.thumbnail != nullptr || extras.hasFocus || extras.interactiveArmed ||
      !AtRestAtZero(extras.busyIndicator) || !AtRestAtZero(extras.progressBar) ||
      !AtRestAtZero(extras.overlay)) {
    return;
  }
  extras_.reset();
}

// The reference may point into the extras, so don't hold it across DropIdleExtras or SetThumbnail.
const BitmapPtr& WallCell::thumbnail() const {
  static const BitmapPtr none;
  return extras_ != nullptr ? extras_->thumbnail : none;
}

const AnimatedValue<float>& WallCell::busy_indicator() const {
  return extras_ != nullptr ? extras_->busyIndicator : IdleValue();
}

const AnimatedValue<float>& WallCell::progress_bar() const {
  return extras_ != nullptr ? extras_->progressBar : IdleValue();
}

const AnimatedValue<float>& WallCell::overlay() const {
  return extras_ != nullptr ? extras_->overlay : IdleValue();
}

// Does nothing when a layer exists. The new layer starts in state none, and the caller moves it on
// with SetState. The tree gets a raw pointer while layoutLayer_ keeps ownership.
void WallCell::CreateLayoutLayer() {
  if (layoutLayer_ != nullptr) return;
  auto layer = std::make_unique<VsLayoutLayer>(wall_->controller(), false);
  layer->SetItem(item_);
  layer->SetListener(this);
  layer->SetDisplayState(kStateNone);
  layer->SetMediaActivated(true);
  AddChild(layer.get());
  layoutLayer_ = std::move(layer);
  if (GetParent() == nullptr) wall_->AddChild(this);
  wall_->MarkActive(this);
}

void WallCell::DropLayoutLayer() {
  if (layoutLayer_ != nullptr) {
    // Done while the cell is still in the tree, since StopListening needs its window.
    StopListening();
    // The listener goes first so that the layer can't call back into the cell while it is
    // destroyed.
    layoutLayer_->SetListener(nullptr);
    layoutLayer_.reset();
  }
  if (extras_ != nullptr) extras_->thumbnail = nullptr;
  state_ = kStateNone;
  // Makes the next layout wait for a size again before the cell fades.
  firstUpdate_ = true;
  SetBounds(TSRect{});
  RemoveFromParent();
  DropIdleExtras();
}

// Hands ownership to the caller, who must delete the layer or pass it to AdoptLayoutLayer. The
// cell keeps its state_ and its place in the wall; null means there was no layer.
VsLayoutLayer* WallCell::DetachLayoutLayer() {
  if (layoutLayer_ == nullptr) return nullptr;
  layoutLayer_->RemoveFromParent();
  layoutLayer_->SetListener(nullptr);
  StopListening();
  return layoutLayer_.release();
}

void WallCell::AdoptLayoutLayer(VsLayoutLayer* layer) {
  // Resetting the pointer to the layer it already owns would delete that layer and keep using it.
  if (layer == layoutLayer_.get()) return;
  if (layoutLayer_ != nullptr) layoutLayer_->SetListener(nullptr);
  layoutLayer_.reset(layer);
  if (layer == nullptr) return;
  layer->SetPosition(TSPoint{0.0f, 0.0f});
  layer->SetListener(this);
  // The layer may still hang under another parent, so it is taken out before it joins this cell.
  layer->RemoveFromParent();
  AddChild(layer);
  if (GetParent() == nullptr) wall_->AddChild(this);
  wall_->MarkActive(this);
  // DetachLayoutLayer stopped the listening, so a layer that arrives while the mode is on needs
  // the listener back.
  if (IsInteractiveOn()) {
    if (Window* window = GetWindow()) window->AddEventListener(this, window->GetRootLayer(), true);
  }
}

void WallCell::SetGridPosition(int row, int column, bool last_row) {
  row_ = row;
  column_ = column;
  lastRow_ = last_row;
}

void WallCell::SetState(int state) {
  if (state == state_) return;
  // Disarming comes first and depends on the old state: leaving the selected state stops the
  // listener and switches interactive mode off.
  if (state_ == kStateSelected) DisarmInteractive();
  state_ = state;
  if (layoutLayer_ != nullptr) {
    layoutLayer_->SetDisplayState(state);
    if (!wall_->interactive()) wall_->ConfigureCellLayout(layoutLayer_.get(), state);
  }
  // Runs last because it reads the new state_ and may arm the cell at once if the layer already
  // shows the selected state.
  OnLayoutNeedsDisplay();
}

void WallCell::SetThumbnail(const BitmapPtr& bitmap) {
  if (bitmap != nullptr) {
    GetExtras().thumbnail = bitmap;
  } else if (extras_ != nullptr) {
    extras_->thumbnail = nullptr;
  }
  if (layoutLayer_ == nullptr) return;
  // A new picture promotes the cell only if the layer both wants and shows the placeholder. In a
  // later state, or during a change, the picture is just stored. A null picture sends the cell
  // back to the placeholder from whatever state it is in.
  if (bitmap != nullptr && !(layoutLayer_->display_state() == kStatePlaceholder &&
                             layoutLayer_->shown_display_state() == kStatePlaceholder)) {
    return;
  }
  SetState(bitmap != nullptr ? kStateThumbnail : kStatePlaceholder);
}

// SetState ignores an unchanged state, so this is how a cell is configured again when something
// other than its state has changed.
void WallCell::UpdateLayout() {
  if (layoutLayer_ != nullptr && !wall_->interactive()) {
    wall_->ConfigureCellLayout(layoutLayer_.get(), state_);
  }
}

void WallCell::ResetHighlight() {
  if (layoutLayer_ != nullptr) layoutLayer_->FinishAnimations();
  // Update will no longer wait for the layout's size, and opacity and highlight take their final
  // values without easing.
  firstUpdate_ = false;
  highlight_ = IsSelected() ? 1.0f : 0.0f;
  SetOpacity(1.0f);
  ApplyHighlight();
}

void WallCell::SetHighlighted(bool highlighted) {
  if (highlighted) {
    AnimatedValue<float>& overlay = GetExtras().overlay;
    // Jumps to clear before fading to 0.4, so a highlight starts from 0 even when an earlier fade
    // is still running.
    overlay.SetTarget(0.0f, false, 0.0f);
    overlay.SetTarget(0.4f, true, 0.7f);
  } else if (extras_ != nullptr) {
    // Without the part the overlay is already at rest at 0.
    extras_->overlay.SetTarget(0.0f, true, 0.3f);
  }
  RequestRedraw();
}

void WallCell::ApplyHighlight() {
  // Squaring makes the growth start gently: a highlight of 0.5 gives h2 = 0.25, so scale 1.1 and z
  // 0.0125, while 1 gives scale 1.4 and z 0.05.
  const float h2 = highlight_ * highlight_;
  const TSPoint p = GetPosition();
  SetPosition(p.x, p.y, 0.05f * h2);
  Transform3D m = Transform3D::Identity;
  if (highlight_ > FLT_EPSILON) m.Scale(0.4f * h2 + 1.0f, 0.4f * h2 + 1.0f, 1.0f);
  SetTransform(m);
}

// The wall holds the selection apart from state_, so a cell can be selected while its state is
// still a lesser one.
bool WallCell::IsSelected() const { return wall_->selected_cell() == this; }

// The mode belongs to the controller's manager, so this can be true because of another cell.
bool WallCell::IsInteractiveOn() const {
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  return mgr != nullptr && mgr->IsInteractive();
}

bool WallCell::IsLayoutInteractive() const {
  return layoutLayer_ != nullptr && layoutLayer_->IsLayoutInteractive();
}

void WallCell::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void WallCell::StopListening() {
  if (Window* window = GetWindow()) window->RemoveEventListener(this);
}

// Arming only prepares the cell: it listens to the window and the idle time starts at this frame.
// The mode itself is still off, and OnMouseDown can turn it on.
void WallCell::ArmInteractive() {
  if (interactive_armed() || !IsLayoutInteractive()) return;
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  if (mgr == nullptr) return;
  if (Window* window = GetWindow()) window->AddEventListener(this, window->GetRootLayer(), true);
  mgr->SetIdleSince(Window::GetFrameTime());
  wall_->AddArmedCell(this);
  GetExtras().interactiveArmed = true;
}

// Not guarded by the armed flag, so it switches the mode off even for a cell that was never armed.
// The cell stays on the wall's armed list until the mode is off. Without a manager only the
// listener is removed.
void WallCell::DisarmInteractive() {
  StopListening();
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  if (mgr == nullptr) return;
  mgr->SetInteractive(false);
  if (extras_ != nullptr) extras_->interactiveArmed = false;
  mgr->SetIdleSince(0.0);
  wall_->RemoveArmedCell(this);
}

void WallCell::OnInteractiveModeChanged(bool on) {
  if (wall_->IsHiddenInTree()) return;
  Window* window = GetWindow();
  if (on) {
    Layer* focused = window != nullptr ? window->GetState().focus : nullptr;
    // Focus already on this cell or inside it is left where it is, so a control within the layout
    // doesn't lose it.
    if (focused == nullptr || !(focused == this || focused->HasAncestor(this))) {
      Extras& extras = GetExtras();
      // Set before SetFocused, because GetFocusBehavior hands out extras.focus only while this
      // flag is true.
      extras.hasFocus = true;
      extras.focus.AttachToContainer();
      SetFocused(true);
    }
  } else if (has_focus()) {
    extras_->hasFocus = false;
    extras_->focus.DetachFromContainer();
    SetFocused(false);
  }
  if (InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr()) {
    mgr->SetIdleSince(0.0);
  }
}

bool WallCell::GetReflection(Reflection* out) {
  const BitmapPtr& picture = thumbnail();
  if (!lastRow_ || picture == nullptr) return false;
  const TSRect& bounds = GetBounds();
  const float top = 2.0f * (wall_->wall_height() - GetPosition().y) + 20.0f;
  const float height = (0.12f * wall_->camera().zoom() + 0.5f) * bounds.size.h;
  out->rect = TSRect{{bounds.origin.x, top}, {bounds.size.w, height}};
  const TSSize size = picture->size();
  out->tex.Set(0.0f, 0.0f, size.w, size.h);
  out->tex.FlipVertical();
  out->top = TSColor{0.3f, 0.3f, 0.3f, 0.3f};
  out->bottom = TSColor{0.0f, 0.0f, 0.0f, 0.0f};
  return true;
}

FocusBehavior* WallCell::GetFocusBehavior() {
  return has_focus() ? &extras_->focus : Layer2D::GetFocusBehavior();
}

void WallCell::Update(Window* window) {
  if (window == nullptr) return;
  const float dt = window->GetState().dt;
  bool fade = true;
  // Until the layout has a size there is nothing to fade in, so the opacity stays put. Once it has
  // one, the layout's own animations are finished and the fade begins in the same call.
  if (firstUpdate_) {
    fade = false;
    if (layoutLayer_ != nullptr) {
      const TSSize shown = layoutLayer_->GetBounds().size;
      if (shown.w >= FLT_EPSILON && shown.h >= FLT_EPSILON) {
        layoutLayer_->FinishAnimations();
        firstUpdate_ = false;
        fade = true;
      }
    }
  }
  if (fade && GetOpacity() != 1.0f) {
    const float opacity = GetOpacity() + 2.0f * dt;
    // The opacity rises by 2 per second, so from 0.03 the fade takes about half a second. Snapping
    // above 0.99 makes it exactly 1, which ends the fade and its redraws.
    SetOpacity(opacity > 0.99f ? 1.0f : opacity);
    window->SetNeedsRedraw();
  }
  const bool selected = IsSelected();
  if (ApproachValue(&highlight_, std::min(1.0f, 4.0f * dt), selected ? 1.0f : 0.0f,
                    kMinApproachStep)) {
    ApplyHighlight();
    window->SetNeedsRedraw();
  }
  if (selected && IsLayoutInteractive()) {
    if (InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr()) mgr->CheckIdle();
  }
  // Each running animation needs another frame, or it would stop halfway on screen.
  if (extras_ != nullptr && (extras_->busyIndicator.IsRunning() ||
                             extras_->progressBar.IsRunning() || extras_->overlay.IsRunning())) {
    window->SetNeedsRedraw();
  }
}

void WallCell::Layout() {
  if (layoutLayer_ == nullptr) return;
  SetBounds(TSRect{{0.0f, 0.0f}, layoutLayer_->GetBounds().size});
}

void WallCell::Draw(Window* window) {
  const TSRect& bounds = GetBounds();
  if (bounds.size.w < FLT_EPSILON || bounds.size.h < FLT_EPSILON) return;
  DrawFrame(window);
  DrawReflection(window);
  DrawProgress(window);
}

void WallCell::DrawFrame(Window* window) {
  // A copy, since DrawCellShadow takes the rectangle by pointer.
  TSRect bounds = GetBounds();
  const bool shadow_visible = wall_->camera().zoom() < 2.0f;
  switch (frameStyle_) {
    case kFrameShadowOrGlow: {
      FargroveFeedConfig* config = wall_->controller()->GetFeedConfig();
      // An item of kind 1 with a configured border colour glows in that colour, selected or not;
      // this case comes before the selection.
      if (item_ != nullptr && item_->kind_ == 1 && config != nullptr &&
          config->ad_placement().has_ad_border_color_rgba()) {
        const uint32_t rgba = static_cast<uint32_t>(config->ad_placement().ad_border_color_rgba());
        // Red is in the top byte and alpha in the lowest: 0xFF8000FF gives 1, about 0.5, 0 and 1.
        window->SetColor(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f,
                         static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(rgba & 0xFF) / 255.0f);
        DrawCellGlow(GetCellGlowImage(), window, bounds);
      } else if (IsSelected()) {
        window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        DrawCellGlow(GetCellGlowImage(), window, bounds);
      } else if (shadow_visible) {
        window->SetAlpha(1.0f);
        DrawCellShadow(GetCellShadowImage(), window, &bounds);
      }
      break;
    }
    case kFrameGlow:
      window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
      DrawCellGlow(GetCellGlowImage(), window, bounds);
      break;
    case kFrameShadow:
      if (shadow_visible) {
        window->SetAlpha(1.0f);
        DrawCellShadow(GetCellShadowImage(), window, &bounds);
      }
      break;
    default:
      break;
  }
}

void WallCell::DrawReflection(Window* window) {
  Reflection reflection;
  if (!GetReflection(&reflection)) return;
  window->SetAlpha(1.0f);
  const TSRect& r = reflection.rect;
  const float v_top = reflection.tex.c[0].v;
  const float v_bottom = reflection.tex.c[3].v;
  Quad quads[kReflectionStrips];
  TexQuad coords[kReflectionStrips];
  TSColor colours[kReflectionStrips];
  for (int i = 0; i < kReflectionStrips; ++i) {
    const float t0 = static_cast<float>(i) / kReflectionStrips;
    const float t1 = static_cast<float>(i + 1) / kReflectionStrips;
    // Each strip takes the colour at its middle, so the first has 0.3 x 31/32, about 0.29, and the
    // last about 0.009.
    colours[i] = LerpColor(reflection.top, reflection.bottom, (t0 + t1) * 0.5f);
    TexQuad& tex = coords[i];
    tex = reflection.tex;
    const float va = v_top + (v_bottom - v_top) * t0;
    const float vb = v_top + (v_bottom - v_top) * t1;
    tex.c[0].v = tex.c[1].v = vb;
    tex.c[2].v = tex.c[3].v = va;
    quads[i] = Quad::FromCorners(r.origin.x, r.origin.y + r.size.h * t0, r.origin.x + r.size.w,
                                 r.origin.y + r.size.h * t1);
  }
  // The strips share their bitmap: one call lets the window draw them at once.
  window->DrawBitmapTinted(extras_->thumbnail.get(), quads, coords, colours, kReflectionStrips);
}

void WallCell::DrawProgress(Window* window) {
  // Without the part both indicators are at rest at 0.
  if (state_ != kStateSelected || wall_->interactive() || extras_ == nullptr) return;
  const TSRect& bounds = GetBounds();
  const MiniProgressBarParts& mini = MiniParts();
  // The indicators lie 2 units below the cell, outside its bounds, and share this rectangle, so
  // they overlap while one fades into the other.
  const TSRect rect{{0.0f, bounds.origin.y + bounds.size.h + 2.0f},
                    {bounds.size.w, wall_->GetCellLayoutScale(true) * mini.right.size.h}};
  const float busy = extras_->busyIndicator.GetCurrent();
  if (busy > 0.05f) BusyParts().DrawBusy(window, rect, &extras_->busyPhase, busy);
  const float bar = extras_->progressBar.GetCurrent();
  if (bar > 0.05f) {
    // The cached parts are shared by the cells, so the progress is set on a copy.
    MiniProgressBarParts filled = mini;
    filled.progress = layoutLayer_ != nullptr ? layoutLayer_->progress() : 1.0f;
    filled.Draw(window, rect, bar);
  }
}

void WallCell::DrawAfterChildren(Window* window) {
  const TSRect& bounds = GetBounds();
  if (IsSelected() && layoutLayer_ != nullptr &&
      layoutLayer_->phase() == VsLayoutLayer::kPhaseFailed) {
    const UIPart& part = wall_->missing_image_part();
    if (part.bitmap != nullptr) {
      // The mark is drawn at half size with its centre on the corner: a part of 40 x 40 on a cell
      // of 200 x 100 covers 190 to 210 by 90 to 110.
      const TSRect rect{{bounds.size.w - 0.25f * part.size.w, bounds.size.h - 0.25f * part.size.h},
                        {0.5f * part.size.w, 0.5f * part.size.h}};
      window->DrawBitmap(Quad::FromRect(rect), part.bitmap.get(), part.tex);
    }
  }
  // A picture that failed is marked, unless the layout marks it itself.
  const BitmapPtr& picture = thumbnail();
  if (picture != nullptr && picture->state() == Bitmap::kStateFailed &&
      bounds.size.w >= FLT_EPSILON && bounds.size.h >= FLT_EPSILON &&
      (layoutLayer_ == nullptr || !layoutLayer_->HasFailedMedia())) {
    DrawNotFoundMark(window, bounds);
  }
  const float overlay = extras_ != nullptr ? extras_->overlay.GetCurrent() : 0.0f;
  if (overlay > FLT_EPSILON) {
    // Drawn last, so it darkens the layout and the marks as well.
    window->SetColor(0.0f, 0.0f, 0.0f, overlay);
    window->FillQuad(Quad::FromRect(bounds));
  }
}

bool WallCell::OnMouseDown(const WindowEvent&) {
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  // A press on an armed cell turns interactive mode on before the selection is passed to the wall.
  if (interactive_armed() && mgr != nullptr && !mgr->IsInteractive() && IsLayoutInteractive()) {
    mgr->SetInteractive(true);
  }
  wall_->SelectCell(this);
  return true;
}

void WallCell::OnMouseDrag(const WindowEvent& event) {
  if (IsInteractiveOn()) return;
  // The wall's: a cell is in the tree only while it holds a layout layer.
  Window* window = wall_->GetWindow();
  if (window == nullptr) return;
  const float pixels = std::fabs(event.dragDelta.x) * window->GetState().devicePixelRatio;
  // Only sideways movement counts, in device pixels: at a ratio of 2 a delta of 5 gives 10 and
  // starts the drag, while 4 gives 8 and doesn't.
  if (pixels > 9.0f) wall_->controller()->BeginItemDrag(item_, thumbnail());
}

void WallCell::OnMouseUp(const WindowEvent& event) {
  if (IsInteractiveOn()) return;
  // The wall opens its selected cell, which the press before this release has set through
  // SelectCell.
  if (event.clickCount == 2) wall_->OpenSelectedOnDoubleClick();
}

bool WallCell::OnKeyDown(const WindowEvent& event) {
  if (!IsLayoutInteractive()) return false;
  InteractiveModeMgr* mgr = wall_->controller()->GetInteractiveModeMgr();
  return mgr != nullptr && mgr->HandleKey(event);
}

bool WallCell::OnKeyUp(const WindowEvent&) { return IsInteractiveOn(); }

// The listener is registered with the window being left, so it goes before GetWindow changes.
void WallCell::WillMoveToWindow(Window*) { StopListening(); }

void WallCell::OnLayoutPhaseChanged(VsLayoutLayer* layer) {
  if (layer != layoutLayer_.get()) return;
  if (IsSelected()) wall_->OnSelectedLayoutChanged(this);
  // The wall's handler may have taken the layer away, so it is checked again before layer is used.
  if (layoutLayer_ == nullptr) return;
  if (layer->phase() == VsLayoutLayer::kPhaseLoadingMedia) {
    frameStyle_ = layer->window_frame_style();
  }
  OnLayoutNeedsDisplay();
  if (layer->phase() == VsLayoutLayer::kPhaseFailed) {
    // Each failure goes one step down. A full-screen layout that fails goes to 4 and stores
    // "selected"; a selected one goes to 2 and the property is removed. state_ itself is not
    // changed here.
    const int target = GetFallbackState(layer->display_state());
    if (item_ != nullptr) {
      if (target < kStateSelected) {
        item_->Remove(kStateProperty, PropertyGroup::kChangeInternal);
      } else {
        item_->Set(kStateProperty, GetStateName(target), PropertyGroup::kChangeInternal);
      }
    }
    layer->SetDisplayState(target);
    layer->Refresh(false);
  }
}

void WallCell::OnLayoutProgress(VsLayoutLayer* layer, float) {
  if (layer == layoutLayer_.get()) OnLayoutNeedsDisplay();
}

// Negative progress means the amount is unknown. For a selected cell, -1 shows the busy indicator,
// 0.4 the bar and 1 neither; an unselected cell shows none.
void WallCell::GetIndicatorTargets(bool selected, float p, float* busy, float* bar) {
  *busy = selected && p < 0.0f ? 1.0f : 0.0f;
  *bar = selected && p >= 0.0f && p != 1.0f ? 1.0f : 0.0f;
}

// The layer must also show the selected state, not just be asked for it, and its loading must be
// complete.
bool WallCell::ShouldArm(int state, int shown_state, float p) {
  return state == kStateSelected && shown_state == kStateSelected && p > 0.9999999f;
}

void WallCell::OnLayoutNeedsDisplay() {
  // State changes, phases and progress all lead here. Without a layer the progress counts as 1, so
  // both indicators fade out.
  const float p = layoutLayer_ != nullptr ? layoutLayer_->progress() : 1.0f;
  if (layoutLayer_ != nullptr && ShouldArm(state_, layoutLayer_->shown_display_state(), p)) {
    ArmInteractive();
  }
  float busy = 0.0f;
  float bar = 0.0f;
  GetIndicatorTargets(IsSelected(), p, &busy, &bar);
  // At rest at 0 without the part: a target of 0 changes nothing there.
  if (extras_ != nullptr || busy != 0.0f || bar != 0.0f) {
    Extras& extras = GetExtras();
    extras.busyIndicator.SetTarget(busy, true, kIndicatorSeconds);
    extras.progressBar.SetTarget(bar, true, kIndicatorSeconds);
  }
  RequestRedraw();
}

void WallCell::OnWindowEvent(const WindowEvent& event) {
  // AdoptLayoutLayer can add the listener to a cell that isn't armed, so the flag is checked here
  // as well.
  if (!interactive_armed()) return;
  if (event.type == WindowEvent::kMouseButton && event.down) {
    OnMouseDown(event);
  } else if (event.type == WindowEvent::kKey && event.down) {
    OnKeyDown(event);
  }
}

}  // namespace tesselo
