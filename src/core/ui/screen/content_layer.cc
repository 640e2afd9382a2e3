// Switching displays.
//
// States: idle -> (ShowDisplay with a window and a current display) leaving
// -> (ContinueTransition from the leaving display) animating -> (the
// progress reaches 1) idle. CancelTransition returns to idle from either:
// an animating switch is finished at once, a leaving one is cancelled at the
// leaving display.
//
// Invariants: outside idle, the leaving display is the one that was current
// when the switch began; while animating, the current display is the
// entering one and the pane takes every point. Feed changes and selections
// that arrive while animating are held as two flags and handed to the
// current display once, when the switch finishes.
#include "core/ui/screen/content_layer.h"

#include <limits>

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/stats_log.h"
#include "core/render/transform3d.h"
#include "core/render/window.h"
#include "core/ui/screen/slideshow_controller.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
constexpr char16 kTransparentPixel[] = u"resource:images/transparent-pixel.png";

ContentFeedPtr MakePlaceholderFeed() {
  ContentFeedPtr feed = ContentFeed::CreateEmpty();
  feed->Set(kFeedNavBarIconKey, kTransparentPixel, PropertyGroup::kChangeInitialize);
  return feed;
}

}  // namespace

ContentLayer::ContentLayer(UIController* controller)
    : uiController_(controller),
      wall_(controller, this),
      detail_(controller, this),
      focus_(controller->GetFocusMgr(), this),
      placeholderFeed_(MakePlaceholderFeed()) {
  AddChild(&wall_);
  AddChild(&detail_);
  AddChild(&transitionPane_);
  wall_.SetHidden(false);
  detail_.SetHidden(true);
  if (FeedController* feeds = controller->GetFeedController()) {
    feeds->feedEvent_.connect(this, &ContentLayer::OnFeedEvent);
  }
}

ContentLayer::~ContentLayer() = default;

ContentFeedPtr ContentLayer::CurrentFeed() const {
  FeedController* feeds = uiController_->GetFeedController();
  return feeds != nullptr ? feeds->GetFeed() : nullptr;
}

void ContentLayer::SetDefaultKeyLayer(ContentDisplayLayer* display) {
  if (Window* window = GetWindow()) {
    window->SetDefaultKeyLayer(display != nullptr ? display->GetLayer() : nullptr);
  }
}

void ContentLayer::ShowDisplay(ContentDisplayLayer* display) {
  if (!uiController_->IsWindowOpen()) return;
  if (GetWindow() == nullptr || currentDisplay_ == nullptr) {
    SetDisplay(display);
    return;
  }
  if (transitionState_ != kTransitionIdle) {
    if (display == enteringDisplay_) return;
    CancelTransition();
  }
  if (currentDisplay_ == display) return;
  transitionState_ = kTransitionLeaving;
  leavingDisplay_ = currentDisplay_;
  enteringDisplay_ = display;
  VsLayoutLayer* carried = leavingDisplay_->GetTransitionLayer();
  if (carried != nullptr && display != nullptr) display->PrepareTransitionLayer(carried);
  leavingDisplay_->BeginTransitionOut();
}

void ContentLayer::SetDisplay(ContentDisplayLayer* display) {
  if (!uiController_->IsWindowOpen()) return;
  CancelTransition();
  if (display == currentDisplay_) return;
  LogDisplaySwitch(currentDisplay_, display);
  if (currentDisplay_ != nullptr) {
    currentDisplay_->SetFeed(nullptr);
    currentDisplay_->GetLayer()->SetHidden(true);
  }
  currentDisplay_ = display;
  if (display != nullptr) {
    display->SetFeed(CurrentFeed());
    display->GetLayer()->SetHidden(false);
    display->GetLayer()->SetOpacity(1.0f);
  }
  SetDefaultKeyLayer(display);
  displayChanged.emit(currentDisplay_);
}

void ContentLayer::ContinueTransition(ContentDisplayLayer* display) {
  if (transitionState_ != kTransitionLeaving || display != leavingDisplay_) return;
  LogDisplaySwitch(currentDisplay_, enteringDisplay_);
  if (Window* window = GetWindow()) {
    window->SetDefaultKeyLayer(nullptr);
    window->SetFocus(nullptr);
  }
  transitionPane_.set_active(true);
  currentDisplay_ = enteringDisplay_;
  displayChanged.emit(currentDisplay_);

  // The carried layer's geometry comes from its layout; without one the
  // switch is a plain cross-fade at scale 1.
  carriedLayer_ = nullptr;
  startFrame_ = TSRect{};
  targetFrame_ = TSRect{};
  leavingDisplay_->TakeTransitionLayer(carriedLayer_, startFrame_);
  if (enteringDisplay_ != nullptr) {
    enteringDisplay_->SetFeed(CurrentFeed());
    enteringDisplay_->PlaceTransitionLayer(carriedLayer_, targetFrame_);
    enteringDisplay_->GetLayer()->SetHidden(false);
  }
  progress_.from = 0.0f;
  progress_.to = 1.0f;
  progress_.startTime = Window::GetFrameTime();
  progress_.duration = kTransitionSeconds;
  transitionState_ = kTransitionAnimating;
}

void ContentLayer::Update(Window* window) {
  if (progress_.duration == 0.0f) return;
  const float v = progress_.GetProgress();
  if (leavingDisplay_ != nullptr) leavingDisplay_->GetLayer()->SetOpacity(1.0f - v);
  if (enteringDisplay_ != nullptr) enteringDisplay_->GetLayer()->SetOpacity(v);
  if (progress_.duration == 0.0f) FinishTransition();
  if (window != nullptr) window->SetNeedsRedraw();
}

void ContentLayer::FinishTransition() {
  if (leavingDisplay_ != nullptr) {
    leavingDisplay_->SetFeed(nullptr);
    leavingDisplay_->GetLayer()->SetHidden(true);
  }
  if (enteringDisplay_ != nullptr && carriedLayer_ != nullptr) {
    enteringDisplay_->AdoptTransitionLayer(carriedLayer_);
  }
  transitionState_ = kTransitionIdle;
  leavingDisplay_ = nullptr;
  enteringDisplay_ = nullptr;
  carriedLayer_ = nullptr;
  transitionPane_.set_active(false);
  if (currentDisplay_ != nullptr) {
    SetDefaultKeyLayer(currentDisplay_);
    if (feedPending_) currentDisplay_->SetFeed(CurrentFeed());
    if (selectionPending_) {
      FeedController* feeds = uiController_->GetFeedController();
      currentDisplay_->ShowItem(feeds != nullptr ? feeds->GetSelectedItem() : nullptr);
    }
  }
  feedPending_ = false;
  selectionPending_ = false;
}

void ContentLayer::CancelTransition() {
  if (transitionState_ == kTransitionAnimating) {
    progress_.duration = 0.0f;
    FinishTransition();
  } else if (transitionState_ == kTransitionLeaving) {
    leavingDisplay_->CancelTransitionOut();
  }
  transitionState_ = kTransitionIdle;
  leavingDisplay_ = nullptr;
  enteringDisplay_ = nullptr;
}

void ContentLayer::LogDisplaySwitch(ContentDisplayLayer* from, ContentDisplayLayer* to) {
  if (SlideshowController* slideshow = uiController_->GetSlideshowController()) {
    slideshow->SetRunning(false);
  }
  StatsLog* log = uiController_->GetStatsLog();
  if (log == nullptr) return;
  if (from == &wall_ && to == &detail_) {
    log->LogAllItemsHidden();
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureFullscreen);
    log->LogViewModeChange(UserActivityLog_ViewModeChangeEvent_ViewMode_kViewWall,
                           UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen);
  } else if (from == &detail_ && to == &wall_) {
    log->LogViewModeChange(UserActivityLog_ViewModeChangeEvent_ViewMode_kViewFullScreen,
                           UserActivityLog_ViewModeChangeEvent_ViewMode_kViewWall);
  }
}

void ContentLayer::OnFeedEvent(FeedController* controller, FeedController::FeedEvent event) {
  switch (event) {
    case FeedController::kFeedChanged:
    case FeedController::kFeedRedirected:
      observedFeed_ = controller->GetFeed();
      [[fallthrough]];
    case FeedController::kFeedUpdated:
      if (transitionState_ == kTransitionAnimating) {
        feedPending_ = true;
      } else if (currentDisplay_ != nullptr) {
        currentDisplay_->SetFeed(controller->GetFeed());
      }
      break;
    case FeedController::kSelectedItemChanged:
      if (transitionState_ == kTransitionAnimating) {
        selectionPending_ = true;
      } else if (currentDisplay_ != nullptr) {
        if (transitionState_ == kTransitionLeaving) CancelTransition();
        currentDisplay_->ShowItem(controller->GetSelectedItem());
      }
      break;
  }
}

void ContentLayer::Layout() {
  Window* window = GetWindow();
  if (window == nullptr) return;
  const WindowState& state = window->GetState();
  const float scale = state.devicePixelRatio;
  if (!(scale > 0.0f)) return;
  const TSSize pixels{state.cameraBounds.size.w * scale, state.cameraBounds.size.h * scale};
  const Transform3D zoom = MakeZoomTransform(state.cameraBounds.origin, scale);
  transitionPane_.SetTransform(zoom);
  transitionPane_.SetBounds(TSRect{{0, 0}, pixels});
  detail_.SetTransform(zoom);
  detail_.SetBounds(TSRect{{0, 0}, pixels});
  if (wall_.GetOpacity() > kEpsilon) wall_.SetNeedsLayout();
  if (detail_.GetOpacity() > kEpsilon) detail_.SetNeedsLayout();
}

}  // namespace tesselo
