/*
 * Loads the selected item in a pending layer that is not drawn, swaps it in once its layout is
 * ready, and cross-fades it over the item before it. ShowItem starts a load through LoadItem,
 * OnLayoutPhaseChanged ends it through PromotePendingItem, and Update moves the fade, the frame
 * and the progress box on. A change of view passes current_ as a raw pointer: TakeTransitionLayer
 * gives up ownership and AdoptTransitionLayer takes it. Keys arrive by OnKeyDown or, in
 * interactive mode, by OnWindowEvent too, and handledKey_ keeps one event from acting twice.
 */
#include "core/ui/screen/detail_layer.h"

#include <cmath>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/transform3d.h"
#include "core/render/ui_part.h"
#include "core/render/window.h"
#include "core/ui/cell_frames.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/progress_bars.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/detail_controls_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/lower_nav_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/thumbstrip_layer.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

// Sideways drag, in pixels, that drags the item out.
constexpr float kDragPixels = 9.0f;
// The box sits this far left, and this far above the lower bar's top as
// placed for the detail view.
constexpr float kBoxLeft = 12.0f;
// GetBoxRect adds this and then takes off the box height, so the box starts 73 - 25 = 48 below the
// bar's position less its height.
constexpr float kBoxBarOffset = 73.0f;
// Gap between the bar and the box's left, right and top edges; a box 300 wide leaves a bar of 280.
constexpr float kBarInset = 10.0f;
// At or below this opacity the box is not drawn at all, nor are its parts made.
constexpr float kVisibleOpacity = 0.01f;

}  // namespace

DetailLayer::DetailLayer(UIController* controller, ContentLayer* owner)
    : ContentDisplayLayer(owner),
      uiController_(controller),
      focus_(controller->GetFocusMgr(), this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Between fades the value rests at 1, so a current layer is opaque unless a fade is running.
  crossFade_.SetTarget(1.0f, false, 0.0f);
  if (InteractiveModeMgr* mode = Mode()) {
    mode->changed.connect(this, &DetailLayer::OnInteractiveModeChanged);
  }
  SetHidden(true);
}

DetailLayer::~DetailLayer() {
  // The manager and the window are cut off first, so neither can call back while the layers are
  // being destroyed.
  if (InteractiveModeMgr* mode = Mode()) mode->changed.disconnect(this);
  Listen(false);
  EmptySlots();
  current_.reset();
  previous_.reset();
}

// ---- Reaching the rest of the window ----

HudLayer* DetailLayer::Hud() const {
  // The main layer can be missing, so callers must check for null. When there is a HUD, its lower
  // bar is used unchecked by Strip, Controls and GetBoxRect.
  MainLayer* main = uiController_->GetMainLayer();
  return main != nullptr ? &main->hud() : nullptr;
}

ThumbstripLayer* DetailLayer::Strip() const {
  HudLayer* hud = Hud();
  return hud != nullptr ? hud->GetLowerNav()->thumbstrip() : nullptr;
}

DetailControlsLayer* DetailLayer::Controls() const {
  HudLayer* hud = Hud();
  return hud != nullptr ? hud->GetLowerNav()->detail_controls() : nullptr;
}

SlideshowController* DetailLayer::Slideshow() const {
  return uiController_->GetSlideshowController();
}

InteractiveModeMgr* DetailLayer::Mode() const { return uiController_->GetInteractiveModeMgr(); }

void DetailLayer::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

// A null item is never selected, even when the selection is empty as well. Of several selected
// items only the first counts.
bool DetailLayer::IsSelected(const ContentItemPtr& item) const {
  return item != nullptr && item == uiController_->GetFirstSelectedItem();
}

// Repeated calls with the same value do nothing, so the view is registered at most once. Without a
// window, switching on leaves listening_ false and a later call can try again.
void DetailLayer::Listen(bool on) {
  if (on == listening_) return;
  Window* window = GetWindow();
  if (on) {
    if (window == nullptr) return;
    window->AddEventListener(this, this, true);
  } else if (window != nullptr) {
    window->RemoveEventListener(this);
  }
  listening_ = on;
  // The note of a handled key is only good for the registration it was made under. Left in place,
  // it could match the address of a later, unrelated event.
  handledKey_ = nullptr;
}

// Listen finds the window through GetWindow, so it has to run before the base class is told of the
// move. Listening does not resume here: only AdoptTransitionLayer and OnInteractiveModeChanged
// switch it on.
void DetailLayer::WillMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The registration belongs to the window being left.
  if (window != GetWindow()) Listen(false);
  Layer2D::WillMoveToWindow(window);
}

// ---- ContentDisplayLayer ----

void DetailLayer::RefreshView() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // During a transition the layer may be laid out for the other view, so it is left as it is.
  if (current_ != nullptr && contentLayer_->GetTransitionState() == ContentLayer::kTransitionIdle)
    PrepareLayoutLayer(current_.get());
}

void DetailLayer::SetFeed(const ContentFeedPtr& feed) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The strip is given the feed even when this view already has it, so this comes before the early
  // return below.
  if (ThumbstripLayer* strip = Strip()) strip->SetFeed(feed);
  if (current_ != nullptr && current_->IsLayoutInteractive()) {
    if (InteractiveModeMgr* mode = Mode()) mode->CheckIdle();
  }
  // The same feed again keeps the layers on screen. A different one, or null, drops current,
  // previous and pending before it is stored.
  if (feed == feed_) return;
  Clear();
  // Stored before ShowItem runs, because ShowItem loads nothing while feed_ is null.
  feed_ = feed;
  // Shown at once (SetDisplay) with an item already selected: that item
  // loads now, not at the next selection. A transition hands over the
  // selection's own layer instead.
  if (feed_ != nullptr && contentLayer_->GetTransitionState() == ContentLayer::kTransitionIdle) {
    if (const ContentItemPtr selected = uiController_->GetFirstSelectedItem()) {
      ShowItem(selected);
      return;
    }
  }
  RequestRedraw();
}

void DetailLayer::ShowItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (ThumbstripLayer* strip = Strip()) strip->ScrollToItem(item);
  // Without a feed only the strip scrolls. With one, a null item empties the view, and any other
  // is logged and loaded.
  if (feed_ != nullptr) {
    if (item == nullptr) {
      Clear();
    } else {
      if (StatsLog* log = uiController_->GetStatsLog()) {
        log->LogSlideChange();
        log->LogItemEvent(item,
                          UserActivityLog_ItemEvent_ItemEventType_kItemShowSelectedFullScreen);
      }
      LoadItem(item);
    }
  }
  RequestRedraw();
}

VsLayoutLayer* DetailLayer::GetTransitionLayer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // While a new selection is still loading, current_ holds the item before it, which must not be
  // handed over as the selected one.
  if (current_ == nullptr || !IsSelected(current_->item())) return nullptr;
  return current_.get();
}

void DetailLayer::BeginTransitionOut() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The wait ends in OnLayoutPhaseChanged, when the current layer reports that it is showing or
  // has failed.
  if (current_ != nullptr && current_->phase() <= VsLayoutLayer::kPhaseShowing) {
    continueWhenShown_ = true;
    return;
  }
  contentLayer_->ContinueTransition(this);
}

void DetailLayer::CancelTransitionOut() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Cleared so that a later phase notice does not carry on a departure that was called off. The
  // layout then goes back to this view's size and state.
  continueWhenShown_ = false;
  if (current_ != nullptr) PrepareLayoutLayer(current_.get());
}

// On return the caller owns the layer in the first argument, and frame tells where it stood. If
// the current item is not the selected one, both arguments stay untouched.
void DetailLayer::TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (current_ == nullptr || !IsSelected(current_->item())) return;
  current_->SetListener(nullptr);
  // The layer may be taken in the middle of a cross-fade and would otherwise stay half
  // transparent.
  current_->SetOpacity(1.0f);
  frame = current_->GetFrame();
  current_->RemoveFromParent();
  VsLayoutLayer* taken = current_.release();
  // Whatever the caller held before is destroyed, unless it is the very layer being handed over.
  if (layer != taken) delete layer;
  layer = taken;
  Listen(false);
  if (StatsLog* log = uiController_->GetStatsLog()) {
    if (ContentItemPtr selected = uiController_->GetFirstSelectedItem()) {
      log->LogItemEvent(selected, UserActivityLog_ItemEvent_ItemEventType_kItemDeselectFullScreen);
    }
  }
}

void DetailLayer::PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer != nullptr) frame = CenteredFrame(layer);
  if (HudLayer* hud = Hud()) hud->ShowToolbars();
  // The box starts afresh for the arriving item: no progress, no stall clock, and hidden at once
  // without a fade.
  progress_ = 0.0f;
  progressTime_ = 0.0;
  boxOpacity_.SetTarget(0.0f, false, 0.0f);
}

void DetailLayer::AdoptTransitionLayer(VsLayoutLayer*& layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer == nullptr) return;
  VsLayoutLayer* taken = layer;
  // The caller's pointer is nulled because ownership passes to current_; two owners would delete
  // the layer twice.
  layer = nullptr;
  // Resetting a unique_ptr to the pointer it already holds would delete the layer and keep a
  // dangling pointer.
  if (current_.get() != taken) current_.reset(taken);
  current_->SetListener(this);
  // Starts from where the transition left the layer, so that the next animated frame change moves
  // on from there without a jump.
  frame_.SetTarget(current_->GetFrame(), false, 0.0f);
  AddChild(current_.get());
  UpdateSlideshowAdvance();
  InteractiveModeMgr* mode = Mode();
  if (mode != nullptr && mode->IsInteractive()) Listen(true);
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->SetSlideChangeMode(
        UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeViewModeChange);
    log->LogSlideChange();
    log->LogItemEvent(current_->item(),
                      UserActivityLog_ItemEvent_ItemEventType_kItemShowSelectedFullScreen);
  }
}

// ---- Items ----

void DetailLayer::PrepareLayoutLayer(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer == nullptr) return;
  // Pending layers are prepared in the same way as the current one, so a layout is made for the
  // right size before it is seen.
  layer->SetLayoutSize(GetBounds().size);
  layer->SetScale(1.0f);
  layer->SetActive(true);
  layer->SetDisplayState(kFullScreenState);
}

TSRect DetailLayer::CenteredFrame(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const TSSize size = layer->GetSize();
  // Rounding keeps the layer on whole pixels: a width of 500 in bounds of 1001 from origin 0 gives
  // 250.5, which becomes 251.
  return TSRect{{std::round((bounds.size.w - size.w) / 2.0f + bounds.origin.x),
                 std::round((bounds.size.h - size.h) / 2.0f + bounds.origin.y)},
                size};
}

void DetailLayer::LoadItem(const ContentItemPtr& item) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (SlideshowController* slideshow = Slideshow()) slideshow->SetCanAdvance(false);
  LoadingSlot& pending = slots_[0];
  // Asking again for the item already pending keeps its layer and its start time, so the load and
  // the box delay do not start over.
  if (pending.item == item && pending.layer != nullptr) return;
  pending.item = item;
  pending.layer = std::make_unique<VsLayoutLayer>(uiController_, true);
  // The listener and the slot's item are set before SetItem, so that a notice sent while the item
  // is being set finds both in place.
  pending.layer->SetListener(this);
  pending.layer->SetItem(item);
  PrepareLayoutLayer(pending.layer.get());
  // Update measures the box delay from here; 0 means that no load is being timed.
  loadStartTime_ = Window::GetFrameTime();
  // Each load's busy bar sweeps from the left, whatever the last one drew.
  sweepStart_ = ProgressBarParts::kNewSweep;
}

void DetailLayer::PromotePendingItem() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InteractiveModeMgr* mode = Mode();
  // Layers are moved, not destroyed, which matters because this can run inside a notice from the
  // pending layer itself. A layer still fading out from an earlier swap is destroyed here.
  previous_ = std::move(current_);
  if (previous_ != nullptr) {
    // The outgoing layer only fades from now on, and its notices no longer concern the view.
    previous_->SetListener(nullptr);
    if (mode != nullptr) mode->SetIdleSince(0.0);
  }
  LoadingSlot& pending = slots_[0];
  current_ = std::move(pending.layer);
  pending.item.reset();
  bool interactive = false;
  if (current_ != nullptr) {
    const TSRect frame = CenteredFrame(current_.get());
    frame_.SetTarget(frame, false, 0.0f);
    current_->SetFrame(frame);
    current_->FinishAnimations();
    current_->ActivateMediaCells();
    AddChild(current_.get());
    interactive = current_->IsLayoutInteractive();
  }
  if (mode != nullptr && !mode->IsInteractive()) {
    Listen(false);
    // Interactive mode starts after a while without input.
    if (interactive) mode->SetIdleSince(Window::GetFrameTime());
  }
  // The last fade left the value at 1, so both ends go back to 0 first and the new fade runs the
  // whole way from 0 to 1.
  crossFade_.from = 0.0f;
  crossFade_.to = 0.0f;
  crossFade_.SetTarget(1.0f, true, kCrossFadeSeconds);
  // Update sets the opacity only on the next frame; until then the new layer must not show at full
  // strength over the old one.
  if (current_ != nullptr) current_->SetOpacity(0.0f);
  boxOpacity_.SetTarget(0.0f, true, kBoxFadeSeconds);
  loadStartTime_ = 0.0;
  progressTime_ = 0.0;
  UpdateSlideshowAdvance();
  RequestRedraw();
}

void DetailLayer::EmptySlots() {
  for (LoadingSlot& slot : slots_) {
    slot.item.reset();
    slot.layer.reset();
  }
}

void DetailLayer::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Ends a running fade at once, so that Update does not go on fading layers that are gone.
  crossFade_.SetTarget(1.0f, false, 0.0f);
  current_.reset();
  previous_.reset();
  EmptySlots();
}

void DetailLayer::UpdateSlideshowAdvance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SlideshowController* slideshow = Slideshow();
  if (slideshow == nullptr) return;
  // With no current layer the slideshow is held as well.
  slideshow->SetCanAdvance(current_ != nullptr && !current_->IsLoadingMedia() &&
                           !current_->HasInteractiveMedia());
}

// ---- Layout notices ----

void DetailLayer::OnLayoutPhaseChanged(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const VsLayoutLayer::Phase phase = layer->phase();
  // Notices from the current layer drive departures and its frame; those from the pending layer
  // decide whether it is swapped in.
  if (layer == current_.get()) {
    if (phase == VsLayoutLayer::kPhaseLoadingMedia) {
      contentLayer_->OnItemLayoutsKnown(layer);
    } else if (phase == VsLayoutLayer::kPhaseShowing || phase == VsLayoutLayer::kPhaseFailed) {
      // A departure waits for the display to start; a failed layout will
      // never show, so it goes too.
      if (continueWhenShown_) {
        // Cleared before the call, so that a further notice cannot continue the same transition
        // twice.
        continueWhenShown_ = false;
        contentLayer_->ContinueTransition(this);
      } else if (phase == VsLayoutLayer::kPhaseShowing) {
        frame_.SetTarget(CenteredFrame(layer), true,
                         static_cast<float>(layer->transition_duration()));
      }
    }
    return;
  }
  // A load whose item is no longer selected is ignored here, so it can never replace the item on
  // screen.
  if (layer != pending_layer() || !IsSelected(slots_[0].item)) return;
  if (phase == VsLayoutLayer::kPhaseIdle) {
    PromotePendingItem();
  } else if (phase == VsLayoutLayer::kPhaseFailed) {
    SlideshowController* slideshow = Slideshow();
    if (slideshow != nullptr && slideshow->IsRunning()) {
      slideshow->Advance();
    } else {
      // Left pending, the old item would stay and the box would keep
      // turning: the failure would look like loading. It is shown instead.
      PromotePendingItem();
    }
  }
}

void DetailLayer::OnLayoutProgress(VsLayoutLayer*, float) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RequestRedraw();
}

void DetailLayer::OnLayoutMediaLoaded(VsLayoutLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A layer that is neither current nor pending has no say in the slideshow.
  if (layer != current_.get() && layer != pending_layer()) return;
  if (layer->HasFailedMedia()) {
    SlideshowController* slideshow = Slideshow();
    if (slideshow != nullptr && slideshow->IsRunning()) slideshow->Advance();
    return;
  }
  UpdateSlideshowAdvance();
}

// ---- Frames ----

void DetailLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const double now = Window::GetFrameTime();
  if (VsLayoutLayer* pending = pending_layer()) {
    // A load begun at 10.0 brings up the box on the first update after 10.25, so quick loads never
    // show it.
    if (loadStartTime_ != 0.0 && now - loadStartTime_ > kBoxDelaySeconds) {
      boxOpacity_.SetTarget(1.0f, true, kBoxFadeSeconds);
    }
    // Any change in progress restarts the stall clock. With the last change at 12.0, a running
    // slideshow moves on after 22.0; without a running slideshow the view keeps waiting.
    if (progressTime_ == 0.0 || pending->progress() != progress_) {
      progress_ = pending->progress();
      progressTime_ = now;
      RequestRedraw();
    } else if (now - progressTime_ > kStallSeconds) {
      SlideshowController* slideshow = Slideshow();
      if (slideshow != nullptr && slideshow->IsRunning()) {
        // Zero makes the next update restart the clock, so one stall does not skip an item on
        // every frame.
        progressTime_ = 0.0;
        slideshow->Advance();
      }
    }
  }
  if (frame_.IsRunning() && current_ != nullptr) current_->SetFrame(frame_.GetCurrent());
  if (current_ != nullptr && current_->IsLayoutInteractive()) {
    if (InteractiveModeMgr* mode = Mode()) mode->CheckIdle();
  }
  if (crossFade_.IsRunning()) {
    const float v = crossFade_.GetCurrent();
    if (current_ != nullptr) current_->SetOpacity(v);
    if (previous_ != nullptr) previous_->SetOpacity(1.0f - v);
    // Checked again after reading the value, so that the update which finishes the fade also
    // releases the old layer.
    if (!crossFade_.IsRunning()) previous_.reset();
    RequestRedraw();
  } else if (previous_ != nullptr) {
    // The fade is no longer running but an old layer is left, so its end state is applied here.
    if (current_ != nullptr) current_->SetOpacity(1.0f);
    previous_.reset();
    RequestRedraw();
  }
  // A progress of -1 means the amount is unknown. The busy bar sweeps with time and needs a new
  // frame even when nothing else changes.
  if (window != nullptr && (boxOpacity_.IsRunning() || progress_ == -1.0f)) {
    window->SetNeedsRedraw();
  }
}

void DetailLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  if (window == nullptr) return;
  const WindowState& state = window->GetState();
  const float scale = state.devicePixelRatio;
  // Written this way round so that a NaN ratio is turned away too, along with zero and negative
  // ones.
  if (!(scale > 0.0f)) return;
  SetTransform(MakeZoomTransform(state.cameraBounds.origin, scale));
  // Camera bounds of 800 by 600 at a ratio of 2 give a view of 1600 by 1200 window pixels.
  SetBounds(TSRect{{0, 0}, {state.cameraBounds.size.w * scale, state.cameraBounds.size.h * scale}});
  // The layouts follow the view's size.
  if (contentLayer_->GetTransitionState() == ContentLayer::kTransitionIdle) {
    if (current_ != nullptr) PrepareLayoutLayer(current_.get());
    if (VsLayoutLayer* pending = pending_layer()) PrepareLayoutLayer(pending);
  }
}

TSRect DetailLayer::GetBoxRect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float y = 0.0f;
  if (HudLayer* hud = Hud()) {
    LowerNavLayer* lower = hud->GetLowerNav();
    // With the bar at y 700 and 100 high, the box starts at 700 - 100 + 73 - 25 = 648. Without a
    // HUD, y stays 0.
    y = lower->GetPosition().y - lower->GetBounds().size.h + kBoxBarOffset - kBoxHeight;
  }
  return TSRect{{kBoxLeft, y}, {kBoxWidth, kBoxHeight}};
}

void DetailLayer::DrawAfterChildren(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (current_ != nullptr && current_->phase() == VsLayoutLayer::kPhaseFailed) {
    const UIPart not_found(std::string("icon.notfound"));
    if (not_found.bitmap != nullptr) {
      const TSRect bounds = GetBounds();
      const TSRect icon{{std::round((bounds.size.w - not_found.size.w) / 2.0f),
                         std::round((bounds.size.h - not_found.size.h) / 2.0f)},
                        not_found.size};
      window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
      // The icon fades in along with the failed item that has just been swapped in.
      window->SetAlpha(crossFade_.GetCurrent());
      window->DrawBitmap(Quad::FromRect(icon), not_found.bitmap.get(), not_found.tex);
      window->SetAlpha(1.0f);
    }
  }
  const float o = boxOpacity_.GetCurrent();
  if (!(o > kVisibleOpacity)) return;
  if (bar_ == nullptr) bar_ = std::make_unique<MiniProgressBarParts>();
  if (busy_ == nullptr) busy_ = std::make_unique<ProgressBarParts>();
  // Both fills scale their own alpha with the box: at half opacity the view is dimmed by 0.2 and
  // the box filled at 0.375.
  window->SetColor(0.0f, 0.0f, 0.0f, 0.4f * o);
  window->FillQuad(Quad::FromRect(GetBounds()));
  const TSRect box = GetBoxRect();
  window->SetColor(0.0f, 0.0f, 0.0f, 0.75f * o);
  window->FillQuad(Quad::FromRect(box));
  window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  window->SetAlpha(o);
  // The shadow call gets a copy through its pointer, so the bar below is still placed by the
  // unchanged box.
  TSRect shadow = box;
  DrawCellShadow(GetCellShadowImage(), window, &shadow);
  const TSRect bar{{box.origin.x + kBarInset, box.origin.y + kBarInset},
                   {box.size.w - 2.0f * kBarInset, bar_->left.size.h}};
  if (progress_ == -1.0f) {
    busy_->DrawBusy(window, bar, &sweepStart_, o);
  } else {
    bar_->progress = progress_;
    bar_->Draw(window, bar, o);
  }
  window->SetAlpha(1.0f);
  window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// ---- Input ----

void DetailLayer::LogDeselect() {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogItemEvent(uiController_->GetFirstSelectedItem(),
                      UserActivityLog_ItemEvent_ItemEventType_kItemDeselectFullScreen);
  }
}

bool DetailLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InteractiveModeMgr* mode = Mode();
  // In an interactive layout the mode manager has first call on each key; only keys it declines
  // reach the shortcuts below.
  if (current_ != nullptr && current_->IsLayoutInteractive() && mode != nullptr &&
      mode->HandleKey(event)) {
    // Remembered only while listening, since only then does the window report the same event to
    // OnWindowEvent. The pointer is compared and never followed.
    handledKey_ = listening_ ? &event : nullptr;
    return true;
  }
  FeedController* feeds = uiController_->GetFeedController();
  StatsLog* log = uiController_->GetStatsLog();
  DetailControlsLayer* controls = Controls();
  HudLayer* hud = Hud();
  switch (event.character) {
    case kKeyUp:
    case kKeyLeft:
    case kKeyDown:
    case kKeyRight: {
      const bool back = event.character == kKeyUp || event.character == kKeyLeft;
      if (log != nullptr) {
        log->SetSlideChangeMode(
            UserActivityLog_SlideChangeEvent_SlideChangeMode_kSlideChangeArrowKey);
      }
      // Runs before the step, because it logs whatever is selected at the time of the call.
      LogDeselect();
      if (feeds != nullptr) {
        if (back) {
          feeds->SelectPreviousItem(false);
        } else {
          feeds->SelectNextItem(false);
        }
      }
      if (controls != nullptr) {
        (back ? controls->previous_button() : controls->next_button())->Click(false);
      }
      break;
    }
    case kKeyEscape:
      if ((event.modFlags & kModOption) != 0) {
        if (hud != nullptr) hud->SetToolbarsHiddenLocked(!hud->AreToolbarsLocked());
      } else {
        if (log != nullptr) {
          log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEscapeKey);
        }
        uiController_->ShowWall();
      }
      break;
    case kKeySpace:
      if (SlideshowController* slideshow = Slideshow()) slideshow->Toggle();
      if (controls != nullptr) controls->play_button()->Click(false);
      break;
    case kKeyReturn:
      if (log != nullptr) {
        log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeEnterKey);
      }
      uiController_->ShowWall();
      break;
    default:
      // An unknown key leaves the toolbars and handledKey_ alone and is reported as not handled.
      return false;
  }
  if (hud != nullptr) hud->ShowToolbars();
  handledKey_ = listening_ ? &event : nullptr;
  return true;
}

void DetailLayer::OnWindowEvent(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The window reports what this view handled itself as well.
  if (&event == handledKey_) {
    // One note covers one event, so it is dropped as soon as it has matched.
    handledKey_ = nullptr;
    return;
  }
  handledKey_ = nullptr;
  if (event.type == WindowEvent::kKey && event.down) OnKeyDown(event);
}

void DetailLayer::OnInteractiveModeChanged(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // While another view is shown, the change is ignored. AdoptTransitionLayer checks the mode again
  // when this view takes over a layer.
  if (!uiController_->IsDetailShown()) return;
  if (InteractiveModeMgr* mode = Mode()) mode->SetIdleSince(0.0);
  Listen(on);
}

bool DetailLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (event.clickCount == 2) {
    if (StatsLog* log = uiController_->GetStatsLog()) {
      log->SetViewChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeDoubleClick);
    }
    uiController_->ShowWall();
  }
  return true;
}

void DetailLayer::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (current_ == nullptr) return;
  Window* window = GetWindow();
  const float scale = window != nullptr ? window->GetState().devicePixelRatio : 1.0f;
  // The distance is scaled to window pixels first: at a ratio of 2, a delta of 4 gives 8 and does
  // nothing, while 5 gives 10 and starts the drag. The sign does not matter.
  if (std::fabs(event.dragDelta.x * scale) > kDragPixels) {
    uiController_->BeginItemDrag(current_->item(), nullptr);
  }
}

bool DetailLayer::OnScrollWheel(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ThumbstripLayer* strip = Strip();
  // Without a strip the event counts as not handled.
  return strip != nullptr && strip->OnScrollWheel(event);
}

}  // namespace tesselo
